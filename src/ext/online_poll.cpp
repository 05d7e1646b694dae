// Polling the session's link: each event of the connection becomes the
// session's reaction and the event Dictionaries the scripts read.
//
// The link opening is answered with the greeting; the lobby's messages fill
// the session's lobby state; a room's pack files are built into its content
// and checked against the server's fingerprint; the host's welcome starts the
// game client on the room's world, and every later game message goes to that
// client. Building a content and loading a world run here, synchronously, in
// the frame whose poll meets the message.

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "ext/online.hpp"
#include "ext/translations.hpp"
#include "ext/views.hpp"
#include "net/library.hpp"
#include "net/limits.hpp"
#include "net/rules.hpp"

namespace corvane::ext {

using engine::Dictionary;
namespace lobby = net::lobby;
namespace down = net::lobby::down;
namespace server_msg = net::server_msg;

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

/// The message of every failure to enter a room's world; the detail says why.
constexpr std::string_view cannot_load = "Your game cannot load this world (another version or other content packs)";

Dictionary cannot_load_event(std::string detail) {
    Dictionary event = online::event("error");
    event.set("message", cannot_load);
    event.set("detail", std::move(detail));
    return event;
}

/// Handles one lobby message of the server within one poll.
class Reaction {
public:
    Reaction(Online& session, Polled& polled) : session_(session), polled_(polled) {}

    void operator()(down::Hello& hello) {
        // The protocol number was the server's to check against the greeting.
        session_.server = std::move(hello.server);
        Dictionary event = online::event("hello");
        event.set("server", session_.server);
        add(std::move(event));
    }

    void operator()(down::Library& library) {
        session_.library = std::move(library.value);
        add(online::event("library"));
    }

    void operator()(down::Rooms& rooms) {
        session_.rooms = std::move(rooms.value);
        add(online::event("rooms"));
    }

    void operator()(down::Room& room) {
        session_.room = std::move(room.value);
        add(online::event("room"));
    }

    void operator()(down::RoomContent& content) { enter_content(content); }

    void operator()(down::Members& members) {
        session_.members = std::move(members.value);
        add(online::event("members"));
    }

    void operator()(down::Chat& chat) {
        Dictionary event = online::event("chat");
        event.set("from", std::move(chat.from));
        event.set("text", std::move(chat.text));
        add(std::move(event));
    }

    void operator()(down::Error& error) {
        Dictionary event = online::event("error");
        event.set("message", std::move(error.message));
        add(std::move(event));
    }

    void operator()(down::Left&) {
        // The room's content, the lists, the matchmaking status and the world stay.
        session_.client.reset();
        session_.members.clear();
        session_.room.reset();
        add(online::event("left"));
    }

    void operator()(down::Queue& queue) {
        session_.queue = std::move(queue.value);
        add(online::event("queue"));
    }

    void operator()(down::Game& game) { std::visit([this](auto& msg) { game_message(msg); }, game.value); }

    // The crash reporter's business; the session has nothing to do with it.
    void operator()(down::Thanks&) {}

private:
    void add(Dictionary event) { polled_.events.push_back(std::move(event)); }

    /// Builds the room's content from the base pack and the received packs;
    /// content that does not build, or builds to another fingerprint than the
    /// server's, makes the player leave the room.
    void enter_content(const down::RoomContent& content) {
        auto loaded = net::library::load_room_content(content.packs);
        std::optional<std::string> refused;
        if (!loaded.ok()) {
            refused = std::move(loaded).error();
        } else if ((*loaded)->fingerprint != content.fingerprint) {
            refused = "fingerprint differs";
        }
        if (refused) {
            session_.room_content.reset();
            session_.send(lobby::up::LeaveRoom{});
            add(cannot_load_event(std::move(*refused)));
            return;
        }
        session_.room_content = std::move(loaded).value();
        Dictionary locales = online::collect_translations(content.packs);
        if (locales.empty()) return;
        Dictionary event = online::event("translations");
        event.set("locales", std::move(locales));
        add(std::move(event));
    }

    /// Joins the room's world, on the room's content or, when none came, on
    /// the base content. A later welcome (a rebuilt room) replaces the client
    /// and the world again; a welcome that cannot be joined keeps both.
    void game_message(server_msg::Welcome& welcome) {
        std::shared_ptr<const content::Content> content =
            session_.room_content ? session_.room_content : content::Content::base();
        auto joined = net::Client::join(std::move(welcome), std::move(content));
        if (!joined.ok()) {
            session_.send(lobby::up::LeaveRoom{});
            add(cannot_load_event(joined.error().display()));
            return;
        }
        auto [client, world] = std::move(joined).value();
        session_.client = std::move(client);
        polled_.world = std::move(world);
        add(online::event("world"));
    }

    /// Reported whether or not a client is there to record it.
    void game_message(server_msg::Refused& refused) {
        Dictionary event = online::event("refused");
        event.set("reason", refused.reason);
        add(std::move(event));
        if (session_.client) session_.client->receive(std::move(refused));
    }

    /// The clock, the country and the rights: noted by the client and
    /// reported with the player's country after the change.
    template <class M>
        requires(std::is_same_v<M, server_msg::Time> || std::is_same_v<M, server_msg::Country> ||
                 std::is_same_v<M, server_msg::Roles>)
    void game_message(M& msg) {
        if (!session_.client) return;
        session_.client->receive(std::move(msg));
        const char* kind = std::is_same_v<M, server_msg::Time>      ? "time"
                           : std::is_same_v<M, server_msg::Country> ? "country"
                                                                     : "roles";
        Dictionary event = online::event(kind);
        event.set("country", views::or_none(session_.client->country));
        add(std::move(event));
    }

    /// Turns and snapshots wait in the client for the frame clock to replay them.
    template <class M>
        requires(std::is_same_v<M, server_msg::Turn> || std::is_same_v<M, server_msg::Snapshot>)
    void game_message(M& msg) {
        if (session_.client) session_.client->receive(std::move(msg));
    }

    Online& session_;
    Polled& polled_;
};

}  // namespace

Polled Online::poll() {
    Polled polled;
    for (serve::connection::Event& event : connection.poll()) {
        std::visit(Overloaded{
                       [&](serve::connection::Connected&) {
                           send(online::greeting(name, token));
                           polled.events.push_back(online::event("connected"));
                       },
                       [&](serve::connection::Message& message) {
                           std::visit(Reaction(*this, polled), message.value);
                       },
                       [&](serve::connection::Closed& closed) {
                           Dictionary out = online::event("closed");
                           out.set("reason", std::move(closed.reason));
                           polled.events.push_back(std::move(out));
                           polled.closed = true;
                       },
                   },
                   event);
    }
    flush();
    return polled;
}

namespace online {

Dictionary event(std::string_view kind) {
    Dictionary out;
    out.set("kind", kind);
    return out;
}

lobby::up::Hello greeting(std::string name, std::string token) {
    return lobby::up::Hello{.protocol = net::PROTOCOL_VERSION,
                            .version = std::string(net::PROGRAM_VERSION),
                            .name = std::move(name),
                            .token = std::move(token),
                            .content = net::Library::base_fingerprint(),
                            .rules = net::protocol::rules_value()};
}

}  // namespace online
}  // namespace corvane::ext
