#pragma once
// LAN announcements and discovery.
//
// A game server with announcements on sends, once a second, one UDP datagram
// describing itself to the local network and to its own machine: the magic
// "CORVANE1" followed by the compact JSON of an `Announcement`. A `Scanner`
// listens on the announcement port and lists the games heard in the last few
// seconds; a game heard both over the network and over the loopback interface
// is listed once, under its network address.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace corvane::serve {

/// The UDP port announcements go to.
inline constexpr std::uint16_t LAN_PORT = 47800;
/// The bytes every announcement datagram begins with.
inline constexpr std::string_view LAN_MAGIC = "CORVANE1";

/// What one server says about itself.
struct Announcement {
    std::uint32_t protocol = 0;  // the server's protocol number
    std::string name;
    std::uint16_t port = 0;      // the TCP port of the server's WebSocket listener
    std::uint32_t rooms = 0;     // the rooms the lobby lists
    std::uint32_t players = 0;   // the players plus the spectators of those rooms

    static constexpr std::string_view expecting = "struct Announcement";
    template <class V>
    void reflect(V& v) {
        v("protocol", protocol);
        v("name", name);
        v("port", port);
        v("rooms", rooms);
        v("players", players);
    }
    bool operator==(const Announcement&) const = default;
};

/// One game as the scanner lists it.
struct Found {
    std::string name;
    std::string url;  // "ws://{address}:{port}": the sender's IPv4 address, the announced port
    std::uint32_t protocol = 0;
    std::uint16_t port = 0;
    std::uint32_t rooms = 0;
    std::uint32_t players = 0;
    bool operator==(const Found&) const = default;
};

/// An IPv4 address, most significant octet first.
using Ipv4 = std::array<std::uint8_t, 4>;

/// The sending side of announcements.
struct Beacon {
    /// Sends one announcement datagram from `socket` (a UDP socket descriptor
    /// allowed to broadcast) to 255.255.255.255 and then to 127.0.0.1, port
    /// 47800. A failed send does not stop the other and is not reported.
    static void announce(int socket, const Announcement& announcement);
};

/// The listening side: a non-blocking UDP socket on port 47800 and the games heard lately.
class Scanner {
public:
    using Clock = std::chrono::steady_clock;

    /// Opens the socket: IPv4 UDP with address and port reuse allowed, bound to
    /// 0.0.0.0 port 47800, non-blocking. Fails with the system's error text.
    static Result<Scanner, std::string> make();

    /// A scanner without a socket: it knows only what `heard` is given.
    Scanner() = default;

    Scanner(Scanner&& other) noexcept;
    Scanner& operator=(Scanner&& other) noexcept;
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;
    ~Scanner();

    /// Handles the datagrams waiting on the socket, at most
    /// `net::limits::lan_datagrams_per_scan` (the rest wait for the next call),
    /// forgets the games not heard for more than 3 whole seconds and lists the
    /// others in URL order. Never waits.
    std::vector<Found> poll();

    /// Handles one datagram from `sender` received at `now`: an announcement is
    /// remembered under its URL; anything else is ignored. At most
    /// `net::limits::lan_games` games are kept: a new one then takes the place
    /// of the one heard longest ago.
    void heard(Ipv4 sender, std::string_view bytes, Clock::time_point now);

    /// Forgets the games whose age at `now`, in whole seconds, is above 3.
    void expire(Clock::time_point now);

    /// The games remembered, in URL order.
    std::vector<Found> list() const;

private:
    struct Seen {
        Clock::time_point at;  // when the game was last heard
        Announcement announcement;
    };

    explicit Scanner(int socket) : socket_(socket) {}

    int socket_ = -1;
    std::map<std::string, Seen> seen_;  // by URL, ascending
};

}  // namespace corvane::serve
