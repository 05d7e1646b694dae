#include "server/lan.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/json.hpp"
#include "net/limits.hpp"

namespace corvane::serve {
namespace {

/// The largest datagram read whole; a longer one arrives cut to this size.
constexpr std::size_t datagram_room = 2048;

/// Entries heard more than this many whole seconds ago are forgotten.
constexpr std::chrono::seconds keep_for{3};

sockaddr_in ipv4_address(std::uint32_t host_order_address, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(host_order_address);
    return to;
}

std::string system_error_text(int error) { return std::system_category().message(error); }

std::string dotted(Ipv4 a) {
    return std::to_string(a[0]) + '.' + std::to_string(a[1]) + '.' + std::to_string(a[2]) + '.' +
           std::to_string(a[3]);
}

}  // namespace

void Beacon::announce(int socket, const Announcement& announcement) {
    std::string datagram(LAN_MAGIC);
    json::append(datagram, announcement);
    for (const std::uint32_t address : {INADDR_BROADCAST, INADDR_LOOPBACK}) {
        const sockaddr_in to = ipv4_address(address, LAN_PORT);
        // A failure (no route for the broadcast, say) is left to the next announcement.
        (void)::sendto(socket, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof to);
    }
}

Result<Scanner, std::string> Scanner::make() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Err{system_error_text(errno)};
    const auto fail = [fd] {
        const int error = errno;
        ::close(fd);
        return Err{system_error_text(error)};
    };
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return fail();
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0) return fail();
    const sockaddr_in any = ipv4_address(INADDR_ANY, LAN_PORT);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return fail();
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail();
    return Scanner(fd);
}

Scanner::Scanner(Scanner&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)), seen_(std::move(other.seen_)) {}

Scanner& Scanner::operator=(Scanner&& other) noexcept {
    if (this != &other) {
        if (socket_ >= 0) ::close(socket_);
        socket_ = std::exchange(other.socket_, -1);
        seen_ = std::move(other.seen_);
    }
    return *this;
}

Scanner::~Scanner() {
    if (socket_ >= 0) ::close(socket_);
}

std::vector<Found> Scanner::poll() {
    if (socket_ >= 0) {
        std::array<char, datagram_room> buffer{};
        // A bounded number per scan: a flood costs the caller no more than
        // that, and what is left waits in the socket's queue.
        for (std::size_t read = 0; read < net::limits::lan_datagrams_per_scan; ++read) {
            sockaddr_in from{};
            socklen_t from_size = sizeof from;
            const ssize_t n = ::recvfrom(socket_, buffer.data(), buffer.size(), 0,
                                         reinterpret_cast<sockaddr*>(&from), &from_size);
            // Any error ends the reading, normally because nothing more is waiting.
            if (n < 0) break;
            if (from.sin_family != AF_INET) continue;
            const std::uint32_t address = ntohl(from.sin_addr.s_addr);
            const Ipv4 sender{static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
                              static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
            heard(sender, std::string_view(buffer.data(), static_cast<std::size_t>(n)), Clock::now());
        }
    }
    expire(Clock::now());
    return list();
}

void Scanner::heard(Ipv4 sender, std::string_view bytes, Clock::time_point now) {
    if (bytes.size() < LAN_MAGIC.size() || bytes.substr(0, LAN_MAGIC.size()) != LAN_MAGIC) return;
    auto read = json::from_string<Announcement>(bytes.substr(LAN_MAGIC.size()));
    if (!read) return;
    Announcement& announcement = read.value();

    const std::string port = std::to_string(announcement.port);
    std::string url = "ws://" + dotted(sender) + ':' + port;
    const std::string port_end = ':' + port;
    if (sender[0] == 127) {
        // The same game heard under a network address is listed there only.
        for (const auto& [known, entry] : seen_) {
            if (known.ends_with(port_end) && known.find("127.0.0.1") == std::string::npos) return;
        }
    } else {
        seen_.erase("ws://127.0.0.1" + port_end);
    }
    if (const auto known = seen_.find(url); known != seen_.end()) {
        known->second = Seen{now, std::move(announcement)};
        return;
    }
    if (seen_.size() >= net::limits::lan_games) {
        // A full table makes room by forgetting the game heard longest ago
        // (the first in URL order among equals).
        seen_.erase(std::min_element(seen_.begin(), seen_.end(),
                                     [](const auto& a, const auto& b) { return a.second.at < b.second.at; }));
    }
    seen_.emplace(std::move(url), Seen{now, std::move(announcement)});
}

void Scanner::expire(Clock::time_point now) {
    std::erase_if(seen_, [now](const auto& item) {
        return std::chrono::duration_cast<std::chrono::seconds>(now - item.second.at) > keep_for;
    });
}

std::vector<Found> Scanner::list() const {
    std::vector<Found> found;
    found.reserve(seen_.size());
    for (const auto& [url, entry] : seen_) {
        const Announcement& a = entry.announcement;
        found.push_back(Found{a.name, url, a.protocol, a.port, a.rooms, a.players});
    }
    return found;
}

}  // namespace corvane::serve
