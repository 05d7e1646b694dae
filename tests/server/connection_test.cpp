// The player's connection thread against small WebSocket servers run by the
// tests on 127.0.0.1: the shapes of the event lists, frames both ways, refused
// and malformed addresses, the connect limit, dropping, and TLS with a
// self-signed certificate made here.
//
// Trusting that certificate through SSL_CERT_FILE, which OpenSSL reads once,
// when the process opens its first link, takes a process of its own: the test
// writes the certificate and its key to temporary files and runs this program
// again for the suite TrustedCertificate, with SSL_CERT_FILE naming the
// certificate. Elsewhere that suite is skipped.

#include "server/connection.hpp"

#include "server/asio.hpp"

#include <boost/beast/http.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "net/protocol.hpp"

namespace corvane::serve {
namespace {

using namespace std::chrono_literals;
using connection::Closed;
using connection::Connected;
using connection::Event;
using net::lobby::Down;
using net::lobby::Up;
namespace websocket = beast::websocket;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

/// How long a test waits for anything before it fails.
constexpr auto patience = 10s;

// ---------------------------------------------------------------------------
// What the servers see, and what the client reports

/// Lines noted by a server's thread, awaited by the test's.
class Notes {
public:
    // Notifies after the lock is released, so a waiter that wakes does not block on it at once.
    void add(std::string line) {
        {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
        }
        changed_.notify_all();
    }
    /// The lines once there are at least `count` of them, or all there are after `patience`.
    std::vector<std::string> wait(std::size_t count) {
        std::unique_lock lock(mutex_);
        // Returns a copy of all lines, which may be fewer than `count` if patience ran out;
        // callers index with at() or compare the whole list.
        changed_.wait_for(lock, patience, [&] { return lines_.size() >= count; });
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// One line per event for failure messages, with each message shown as its JSON.
std::string describe(const Event& event) {
    if (std::holds_alternative<Connected>(event)) return "Connected";
    if (const auto* closed = std::get_if<Closed>(&event)) return "Closed(" + closed->reason + ")";
    return "Message " + json::to_string(std::get<connection::Message>(event).value);
}

std::vector<std::string> describe(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(describe(e));
    return out;
}

/// Polls until `done` holds for the events seen so far, or `patience` has passed.
std::vector<Event> poll_until(Connection& c, const std::function<bool(const std::vector<Event>&)>& done) {
    std::vector<Event> seen;
    const auto until = Clock::now() + patience;
    while (!done(seen) && Clock::now() < until) {
        for (Event& e : c.poll()) seen.push_back(std::move(e));
        // Checked again before sleeping, so the call returns as soon as the last batch satisfies
        // `done`.
        if (!done(seen)) std::this_thread::sleep_for(2ms);
    }
    return seen;
}

// True once the last event is Closed, which the tests expect to end every list.
bool has_closed(const std::vector<Event>& events) {
    return !events.empty() && std::holds_alternative<Closed>(events.back());
}

std::vector<Event> until_closed(Connection& c) { return poll_until(c, has_closed); }

std::vector<Event> until_count(Connection& c, std::size_t n) {
    // Stops at `n` events or at Closed, whichever comes first, so a link that closes early does
    // not hold the test for the full patience.
    return poll_until(c, [n](const std::vector<Event>& e) { return e.size() >= n || has_closed(e); });
}

std::string text_of(const beast::flat_buffer& buffer) { return beast::buffers_to_string(buffer.data()); }

Down chat(std::string text) { return net::lobby::down::Chat{"server", std::move(text)}; }

// The wire form of a Down as a string, ready for a server script to write as one frame.
std::string frame_of(const Down& down) {
    const std::vector<std::uint8_t> frame = net::protocol::encode(down);
    return std::string(frame.begin(), frame.end());
}

// ---------------------------------------------------------------------------
// Servers

/// A listener on 127.0.0.1 (a port of the system's choice) whose thread
/// accepts up to `connections` connections, one after the other, and runs
/// `script` on each with blocking calls. A failure of the script is noted as
/// "error: ...". Dropping the server shuts its sockets down, which ends any
/// call still waiting, and joins its thread.
class Server {
public:
    using Script = std::function<void(tcp::socket&, Notes&)>;

    explicit Server(Script script, int connections = 1)
        : acceptor_(loop_, {asio::ip::make_address("127.0.0.1"), 0}) {
        port = acceptor_.local_endpoint().port();
        thread_ = std::thread([this, script = std::move(script), connections] {
            // Connections are served one after another on this single thread; a second client
            // waits until the script for the first has returned.
            for (int i = 0; i < connections; ++i) {
                tcp::socket socket(loop_);
                beast::error_code error;
                acceptor_.accept(socket, error);
                // An accept error, including the one caused by the destructor shutting the
                // acceptor down, ends the thread.
                if (error) return;
                {
                    std::lock_guard lock(mutex_);
                    // Checked under the lock the destructor holds, so a socket accepted after the
                    // drop began is never served, and the descriptor the destructor shuts down is
                    // always the one in use.
                    if (stopping_) return;
                    serving_ = socket.native_handle();
                }
                try {
                    // The script runs without the lock, so the destructor can shut its socket down
                    // while it blocks.
                    script(socket, notes);
                } catch (const std::exception& e) {
                    // A failure thrown by the script becomes a note, so the test sees an
                    // unexpected line instead of the exception escaping the thread and ending the
                    // program.
                    notes.add(std::string("error: ") + e.what());
                }
                std::lock_guard lock(mutex_);
                serving_ = -1;
            }
        });
    }
    ~Server() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
            if (serving_ >= 0) ::shutdown(serving_, SHUT_RDWR);
        }
        thread_.join();
    }

    std::string url(std::string_view scheme = "ws", std::string_view host = "127.0.0.1",
                    std::string_view path = "") const {
        return std::string(scheme) + "://" + std::string(host) + ":" + std::to_string(port) + std::string(path);
    }

    std::uint16_t port = 0;
    Notes notes;

private:
    asio::io_context loop_;
    tcp::acceptor acceptor_;
    std::mutex mutex_;
    // Set once by the destructor; connections accepted after it are not served.
    bool stopping_ = false;
    int serving_ = -1;  // the descriptor of the connection being served
    std::thread thread_;
};

using PlainWs = websocket::stream<tcp::socket&>;

/// Reads the opening request, notes its target, Host and header names, and accepts it.
template <class Ws>
void accept_noting(Ws& ws, Notes& notes) {
    beast::flat_buffer buffer;
    http::request<http::empty_body> request;
    // The HTTP request is read by hand before accepting, so that its target and header names can
    // be noted in the order they were received.
    http::read(ws.next_layer(), buffer, request);
    std::string fields;
    // Header names, each followed by ';', in the order the client sent them, for example
    // "Host;Upgrade;".
    for (const auto& field : request) fields += std::string(field.name_string()) + ";";
    notes.add("request " + std::string(request.target()) + " host " + std::string(request[http::field::host]) +
              " fields " + fields);
    ws.accept(request);
}

/// Reads messages until the client ends the link, noting each message and then how it ended.
template <class Ws>
void note_until_end(Ws& ws, Notes& notes) {
    for (;;) {
        beast::flat_buffer buffer;
        beast::error_code error;
        ws.read(buffer, error);
        // A close frame from the client ends the read with `closed`; its code is noted, 1000 for a
        // normal close.
        if (error == websocket::error::closed) {
            notes.add("close " + std::to_string(ws.reason().code));
            return;
        }
        // Any other error, such as the TCP connection ending without a close frame, is noted as
        // "ended: " followed by its message.
        if (error) {
            notes.add("ended: " + error.message());
            return;
        }
        notes.add(std::string(ws.got_binary() ? "binary " : "text ") + text_of(buffer));
    }
}

/// A server whose script gets the accepted WebSocket stream and the notes.
std::unique_ptr<Server> ws_server(std::function<void(PlainWs&, Notes&)> script) {
    // The script gets the stream only after the handshake was accepted and noted, so the first
    // note is always the request line.
    return std::make_unique<Server>([script = std::move(script)](tcp::socket& socket, Notes& notes) {
        PlainWs ws(socket);
        accept_noting(ws, notes);
        script(ws, notes);
    });
}

class ConnectionTest : public ::testing::Test {
protected:
    // Each test waits for the connection threads it started, so no thread outlives its test into
    // the next one.
    void TearDown() override { join_connection_threads(); }
};

// ---------------------------------------------------------------------------
// Addresses

TEST(ConnectionAddress, TakesWebSocketAddressesApart) {
    struct Case {
        std::string_view url;
        connection::Address address;
    };
    // The scheme is read without regard to case and decides TLS and the default port, 80 or 443.
    // The host keeps its case, and an empty port falls back to the default. A missing path becomes
    // "/" and keeps any query, and IPv6 hosts lose their brackets.
    const Case cases[] = {
        {"ws://example.org", {false, "example.org", 80, "/"}},
        {"wss://example.org", {true, "example.org", 443, "/"}},
        {"WSS://Lobby.Example.org:8443/play", {true, "Lobby.Example.org", 8443, "/play"}},
        {"ws://127.0.0.1:9000/a/b?room=3", {false, "127.0.0.1", 9000, "/a/b?room=3"}},
        {"ws://host?x=1", {false, "host", 80, "/?x=1"}},
        {"ws://[::1]:7000/", {false, "::1", 7000, "/"}},
        {"wss://[2001:db8::7]", {true, "2001:db8::7", 443, "/"}},
        {"ws://host:/", {false, "host", 80, "/"}},
        {"ws://host:65535", {false, "host", 65535, "/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto parsed = connection::parse_address(c.url);
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        EXPECT_EQ(*parsed, c.address);
    }
}

TEST(ConnectionAddress, RefusesAnythingElseSayingWhatIsWrong) {
    // Each refusal names the first problem found and repeats the scheme, host or port text it
    // objects to; an IPv6 address without brackets reads as an empty host before the first colon.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"http://example.org/", "URL scheme is not ws or wss: http"},
        {"https://example.org/", "URL scheme is not ws or wss: https"},
        {"example.org:80", "URL has no scheme"},
        {"", "URL has no scheme"},
        {"ws://", "URL has no host"},
        {"ws://:80/", "URL has no host"},
        {"ws://user:secret@example.org/", "URL has user information"},
        {"ws://example.org/#top", "URL has a fragment"},
        {"ws://exa mple.org/", "URL contains a space or control character"},
        {"ws://example.org/\n", "URL contains a space or control character"},
        {"ws://ex%61mple.org/", "URL has a bad host: ex%61mple.org"},
        {"ws://::1/", "URL has no host"},
        {"ws://example.org:80:81/", "URL has a bad port: 80:81"},
        {"ws://[::1/", "URL has a bad IPv6 address"},
        {"ws://[::g]/", "URL has a bad IPv6 address"},
        {"ws://[::1]x/", "URL has a bad IPv6 address"},
        {"ws://example.org:0/", "URL has a bad port: 0"},
        {"ws://example.org:65536/", "URL has a bad port: 65536"},
        {"ws://example.org:99999999999999999999/", "URL has a bad port: 99999999999999999999"},
        {"ws://example.org:8o/", "URL has a bad port: 8o"},
    };
    for (const auto& [url, text] : cases) {
        SCOPED_TRACE(url);
        auto parsed = connection::parse_address(url);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error(), text);
    }
}

// ---------------------------------------------------------------------------
// Links that never open

TEST_F(ConnectionTest, AnAddressThatIsNotAWebSocketOneGivesOneClosed) {
    // None of these parses, so the only event is Closed carrying the parser's own message.
    for (std::string_view url : {"http://127.0.0.1/", "ws//127.0.0.1", "ws://127.0.0.1:http/"}) {
        SCOPED_TRACE(url);
        Connection c = Connection::open(url);
        const std::vector<Event> events = until_closed(c);
        ASSERT_EQ(events.size(), 1u) << testing::PrintToString(describe(events));
        EXPECT_EQ(events[0], Event(Closed{connection::parse_address(url).error()}));
    }
}

TEST_F(ConnectionTest, ARefusedPortGivesOneClosedWithTheConnectionError) {
    std::uint16_t port = 0;
    {
        // Binding a port and closing it again gives a port that is very likely free, so the
        // connect below is refused.
        asio::io_context loop;
        tcp::acceptor probe(loop, {asio::ip::make_address("127.0.0.1"), 0});
        port = probe.local_endpoint().port();
    }
    Connection c = Connection::open("ws://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_TRUE(c.poll().empty());  // nothing yet, and no waiting for it
    const std::vector<Event> events = until_closed(c);
    ASSERT_EQ(events.size(), 1u) << testing::PrintToString(describe(events));
    // The reason is the system's own text for ECONNREFUSED.
    EXPECT_EQ(events[0], Event(Closed{std::system_category().message(ECONNREFUSED)}));

    // Ended: sending is accepted and has no effect, and there is nothing more to poll.
    c.send(net::lobby::up::ListRooms{});
    // Three polls, 5 ms apart, find nothing after the link has ended.
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(c.poll().empty());
    }
}

/// Accepts up to `connections` TCP connections, notes each, and never says a word.
std::unique_ptr<Server> silent_server(int connections) {
    return std::make_unique<Server>(
        [](tcp::socket& socket, Notes& notes) {
            notes.add("accepted");
            // Waits for the client to give up; whatever it sent is ignored.
            std::array<char, 512> bytes;
            beast::error_code error;
            while (!error) socket.read_some(asio::buffer(bytes), error);
            notes.add("gone");
        },
        connections);
}

TEST_F(ConnectionTest, AServerThatNeverAnswersTheHandshakeTimesOut) {
    // Two connections, one per scheme; for wss the silent server never answers the TLS handshake
    // either, so both run into the same limit.
    auto server = silent_server(2);
    for (std::string_view scheme : {"ws", "wss"}) {
        SCOPED_TRACE(scheme);
        // A limit of 300 ms on the whole opening, passed as the second argument.
        Connection c = Connection::open(server->url(scheme), 300ms);
        const std::vector<Event> events = until_closed(c);
        ASSERT_EQ(events.size(), 1u) << testing::PrintToString(describe(events));
        EXPECT_EQ(events[0], Event(Closed{"connection timed out"}));
    }
}

TEST_F(ConnectionTest, DroppingWhileConnectingReturnsAtOnceAndTheThreadEndsAtTheLimit) {
    auto server = silent_server(1);
    const auto opened = Clock::now();
    // Held in an optional so that the link can be dropped at a measured moment with reset.
    std::optional<Connection> c = Connection::open(server->url(), 2s);
    // The TCP connection is accepted before the drop, so the thread is inside its handshake when
    // the link goes.
    ASSERT_EQ(server->notes.wait(1), std::vector<std::string>{"accepted"});
    c->send(net::lobby::up::ListRooms{});
    const auto dropping = Clock::now();
    c.reset();
    // The drop itself does not wait for the handshake; the bound is far below the limit.
    EXPECT_LT(Clock::now() - dropping, 1s);
    // The thread gives up at its limit and closes the socket, never having sent a frame.
    EXPECT_EQ(server->notes.wait(2), (std::vector<std::string>{"accepted", "gone"}));
    // With a 2 s limit, "gone" comes no earlier than 1.9 s after the open, which shows the thread
    // kept waiting after the drop.
    EXPECT_GE(Clock::now() - opened, 1900ms);
    // Joins here so that this test's thread has ended before the server is dropped at the end of
    // the scope.
    join_connection_threads();
}

// ---------------------------------------------------------------------------
// Open links

TEST_F(ConnectionTest, AMessageOfTheServerArrivesDecodedAfterConnected) {
    auto server = ws_server([](PlainWs& ws, Notes& notes) {
        // The server sends one binary frame first, then reads until the client ends.
        ws.binary(true);
        ws.write(asio::buffer(frame_of(chat("welcome"))));
        note_until_end(ws, notes);
    });
    // The path and query become the target of the opening request.
    Connection c = Connection::open(server->url("ws", "127.0.0.1", "/lobby?v=11"));
    const std::vector<Event> events = until_count(c, 2);
    EXPECT_EQ(events, (std::vector<Event>{Connected{}, connection::Message{chat("welcome")}}))
        << testing::PrintToString(describe(events));
    // A plain opening request: the RFC's own headers and nothing else.
    EXPECT_EQ(server->notes.wait(1).at(0), "request /lobby?v=11 host 127.0.0.1:" + std::to_string(server->port) +
                                               " fields Host;Upgrade;Connection;Sec-WebSocket-Key;Sec-WebSocket-Version;");
}

TEST_F(ConnectionTest, TheServerEndingTheLinkGivesClosedWithAnEmptyReason) {
    struct Case {
        const char* name;
        std::optional<websocket::close_reason> close;  // none: the TCP connection just ends
    };
    // Three close frames with different codes and reasons, and one bare TCP end; all must give the
    // same empty reason.
    const Case cases[] = {
        {"normal close", websocket::close_reason(websocket::close_code::normal)},
        {"close with code and reason", websocket::close_reason(websocket::close_code::policy_error, "go away")},
        {"close with a private code", websocket::close_reason(static_cast<websocket::close_code>(4001), "bye")},
        {"end of stream", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto server = ws_server([&test](PlainWs& ws, Notes& notes) {
            ws.binary(true);
            ws.write(asio::buffer(frame_of(chat("one"))));
            if (test.close) {
                ws.close(*test.close);
            } else {
                // Shutting both directions ends the TCP stream without any close frame.
                ws.next_layer().shutdown(tcp::socket::shutdown_both);
            }
            notes.add("done");
        });
        Connection c = Connection::open(server->url());
        const std::vector<Event> events = until_closed(c);
        EXPECT_EQ(events, (std::vector<Event>{Connected{}, connection::Message{chat("one")}, Closed{""}}))
            << testing::PrintToString(describe(events));
        // A short pause, then an empty poll, shows that Closed was the last event and nothing
        // follows it.
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(c.poll().empty());
    }
}

TEST_F(ConnectionTest, ABinaryMessageThatIsNotADownEndsTheLink) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each payload fails to decode as a Down in its own way; a first byte of zero marks a
    // compressed frame, as the test of large frames below shows.
    const Case cases[] = {
        {"not JSON", "nonsense"},
        {"another message", R"({"Chat":{"text":"an Up, not a Down"}})"},
        {"damaged compressed frame", std::string("\0\x78\x01garbage", 10)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string& bytes = test.bytes;
        auto server = ws_server([&bytes](PlainWs& ws, Notes& notes) {
            ws.binary(true);
            ws.write(asio::buffer(bytes));
            // Whatever follows is never reported (and may find the link gone).
            beast::error_code ignored;
            // Sent after the bad frame to show the client stops at the first failure; its error is
            // ignored because the link may already be gone.
            ws.write(asio::buffer(frame_of(chat("late"))), ignored);
            note_until_end(ws, notes);
        });
        Connection c = Connection::open(server->url());
        const std::vector<Event> events = until_closed(c);
        ASSERT_EQ(events.size(), 2u) << testing::PrintToString(describe(events));
        EXPECT_EQ(events[0], Event(Connected{}));
        const std::string& reason = std::get<Closed>(events[1]).reason;
        const std::span<const std::uint8_t> frame(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        // The reason is a fixed prefix plus the decoder's own error text for the same bytes, so
        // the test follows the decoder's wording.
        EXPECT_EQ(reason, "bad message from server: " + net::protocol::decode<Down>(frame).error().display());
        EXPECT_GT(reason.size(), std::string_view("bad message from server: ").size());
        // The second note starts with "ended: ", meaning the client dropped the TCP connection
        // without a close frame.
        EXPECT_EQ(server->notes.wait(2).at(1).rfind("ended: ", 0), 0u);  // dropped without a close
        EXPECT_TRUE(c.poll().empty());
    }
}

TEST_F(ConnectionTest, TextPingAndPongCauseNoEventAndTheLinkStaysOpen) {
    auto server = ws_server([](PlainWs& ws, Notes& notes) {
        // A text frame is sent, then ping and pong control frames; none of them may produce an
        // event.
        ws.text(true);
        ws.write(asio::buffer(frame_of(chat("as text"))));
        ws.ping("are you there");
        ws.pong("unasked");
        ws.binary(true);
        ws.write(asio::buffer(frame_of(chat("binary"))));
        note_until_end(ws, notes);
    });
    Connection c = Connection::open(server->url());
    const std::vector<Event> events = until_count(c, 2);
    EXPECT_EQ(events, (std::vector<Event>{Connected{}, connection::Message{chat("binary")}}))
        << testing::PrintToString(describe(events));
    c.send(net::lobby::up::ListRooms{});
    // The link is still usable: the client's frame reaches the server as the second note, after
    // the request line.
    EXPECT_EQ(server->notes.wait(2).at(1), "binary \"ListRooms\"");
    EXPECT_TRUE(c.poll().empty());
}

TEST_F(ConnectionTest, FramesSentBeforeConnectedArriveInOrderAndLargeOnesCompressed) {
    // Shared by the script and the test, and holding only the first three frames, kept apart from
    // `notes`.
    auto frames = std::make_shared<Notes>();
    auto server = ws_server([frames](PlainWs& ws, Notes& notes) {
        for (int i = 0; i < 3; ++i) {
            beast::flat_buffer buffer;
            ws.read(buffer);
            frames->add(text_of(buffer));
        }
        note_until_end(ws, notes);
    });
    const Up first = net::lobby::up::Chat{"first"};
    // 6000 characters make the JSON longer than 4096 bytes, as the ASSERT below checks, so this
    // frame goes out compressed.
    const Up large = net::lobby::up::Chat{std::string(6000, 'x')};
    const Up last = net::lobby::up::ListRooms{};
    ASSERT_GT(json::to_string(large).size(), 4096u);

    Connection c = Connection::open(server->url());
    // All three are queued before Connected arrives and must still go out in order once the link
    // opens.
    c.send(first);
    c.send(large);
    c.send(last);
    EXPECT_EQ(until_count(c, 1), std::vector<Event>{Connected{}});

    const std::vector<std::string> got = frames->wait(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], json::to_string(first));
    EXPECT_EQ(got[2], json::to_string(last));
    const std::string& packed = got[1];
    ASSERT_FALSE(packed.empty());
    // The compressed frame starts with a zero byte and shrinks below 1000 bytes; decoding it under
    // the Up inflate limit must give back the same message.
    EXPECT_EQ(packed[0], '\0');
    EXPECT_LT(packed.size(), 1000u);
    auto decoded = net::protocol::decode<Up>(
        std::span(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size()), net::limits::up_inflate);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, large);
}

TEST_F(ConnectionTest, DroppingAnOpenConnectionWritesWhatWasQueuedThenACloseAndReturnsAtOnce) {
    auto server = ws_server([](PlainWs& ws, Notes& notes) {
        note_until_end(ws, notes);
    });
    {
        Connection c = Connection::open(server->url());
        ASSERT_EQ(until_count(c, 1), std::vector<Event>{Connected{}});
        for (int i = 1; i <= 3; ++i) c.send(net::lobby::up::Chat{"line " + std::to_string(i)});
        const auto dropping = Clock::now();
        // The link is moved twice and only the last holder is dropped, which shows that moved-from
        // links own nothing and the drop happens once.
        Connection gone = std::move(c);
        { Connection end = std::move(gone); }
        EXPECT_LT(Clock::now() - dropping, 1s);
    }
    // Five notes: the request line, the three chats in order, and a normal close with code 1000.
    const std::vector<std::string> notes = server->notes.wait(5);
    // The first note contains the port, so it is compared with itself.
    EXPECT_EQ(notes, (std::vector<std::string>{notes.at(0), R"(binary {"Chat":{"text":"line 1"}})",
                                               R"(binary {"Chat":{"text":"line 2"}})",
                                               R"(binary {"Chat":{"text":"line 3"}})", "close 1000"}));
}

// ---------------------------------------------------------------------------
// TLS

/// A key and a self-signed certificate for "localhost", in PEM.
struct Credentials {
    std::string key;
    std::string certificate;
};

// Runs a PEM writer against a memory BIO and returns what it wrote, or an empty string if the
// writer did not return 1; the BIO is freed either way.
std::string pem(const std::function<int(BIO*)>& write) {
    BIO* bio = BIO_new(BIO_s_mem());
    std::string text;
    if (write(bio) == 1) {
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        text.assign(data, static_cast<std::size_t>(size));
    }
    BIO_free(bio);
    return text;
}

void add_extension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Subject and issuer are the same certificate, because it signs itself; no configuration
    // database is used.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    ASSERT_NE(extension, nullptr);
    // Appended at the end of the extension list; the certificate keeps its own copy, so the one
    // made here is freed.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

Credentials make_credentials() {
    // A P-256 elliptic-curve key, small and quick to generate.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // A version value of 2 means an X.509 v3 certificate, which the extensions below require.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from an hour ago until a day from now, so small clock differences do not make it
    // invalid.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    // Marked as a CA with keyCertSign so that, when named in SSL_CERT_FILE, it can serve as its
    // own trust anchor.
    add_extension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(certificate, NID_key_usage, "critical,digitalSignature,keyCertSign");
    add_extension(certificate, NID_subject_alt_name, "DNS:localhost");
    // Signed with its own key, which makes it self-signed.
    X509_sign(certificate, key, EVP_sha256());
    Credentials made{
        pem([&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); }),
        pem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate); })};
    X509_free(certificate);
    EVP_PKEY_free(key);
    return made;
}

using SecureWs = websocket::stream<asio::ssl::stream<tcp::socket&>>;

/// A wss server: TLS with `credentials`, then the handshake, then one `Down`;
/// notes how the TLS handshake ended.
std::unique_ptr<Server> tls_server(const Credentials& credentials) {
    // Held by a shared_ptr so that the copyable script keeps the TLS context alive for as long as
    // the server runs.
    auto tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    tls->use_certificate_chain(asio::buffer(credentials.certificate));
    tls->use_private_key(asio::buffer(credentials.key), asio::ssl::context::pem);
    return std::make_unique<Server>([tls](tcp::socket& socket, Notes& notes) {
        SecureWs ws(socket, *tls);
        beast::error_code error;
        ws.next_layer().handshake(asio::ssl::stream_base::server, error);
        // Noted either way, so a test can tell a failed TLS handshake from a failed WebSocket one.
        notes.add(error ? "tls failed" : "tls done");
        if (error) return;
        ws.accept();
        ws.binary(true);
        ws.write(asio::buffer(frame_of(chat("secure"))));
        note_until_end(ws, notes);
    });
}

TEST_F(ConnectionTest, ACertificateTheSystemDoesNotTrustGivesClosedWithTheVerificationError) {
    auto server = tls_server(make_credentials());
    // localhost is the name the certificate carries, so only trust can fail here, not the host
    // check.
    Connection c = Connection::open(server->url("wss", "localhost"));
    const std::vector<Event> events = until_closed(c);
    ASSERT_EQ(events.size(), 1u) << testing::PrintToString(describe(events));
    const std::string& reason = std::get<Closed>(events[0]).reason;
    // Only part of OpenSSL's verification text is matched; this process has no SSL_CERT_FILE
    // naming the certificate.
    EXPECT_NE(reason.find("certificate verify failed"), std::string::npos) << reason;
    EXPECT_NE(reason.find("self-signed certificate"), std::string::npos) << reason;
}

/// The environment variable that names the key file for the suite TrustedCertificate.
constexpr const char* key_variable = "CORVANE_TEST_TLS_KEY";

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A new file holding `text`, in the temporary directory, under a name of its own.
std::string temporary_file(const std::string& text) {
    // mkstemp replaces the six X's with a unique name and creates the file, so two runs never
    // share one.
    std::string path = (std::filesystem::temp_directory_path() / "corvane-connection-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    // An empty path signals failure, and the caller asserts on it.
    if (fd < 0) return {};
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) {
        // A partly written file is removed so that no stray copy of the key is left behind.
        std::filesystem::remove(path);
        return {};
    }
    return path;
}

/// Runs the suite TrustedCertificate of this program with `variables` added to
/// its environment; its exit status, or -1 when it did not end in time.
int run_child_suite(const std::vector<std::string>& variables) {
    std::vector<std::string> environment = variables;
    // Copies the parent's environment after the given variables, leaving out any SSL_CERT_FILE and
    // every GTEST_ setting, so the child's filter and trust come only from here.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("SSL_CERT_FILE=") && !entry.starts_with("GTEST_")) environment.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    // /proc/self/exe names this very program, so the child runs the same test binary.
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=TrustedCertificate.*";
    char* argv[] = {program.data(), filter.data(), nullptr};

    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    // Waits up to six times patience, a minute, polling every 10 ms without blocking; a child
    // still running after that is killed and reaped.
    const auto until = Clock::now() + 6 * patience;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    // A child ended by a signal counts as -1, like a timeout; Google Test exits with 0 only when
    // no test failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ConnectionTest, ACertificateTrustedThroughSslCertFileServesItsNameOnly) {
    const Credentials credentials = make_credentials();
    // Both files hold PEM text; an empty path means writing failed.
    const std::string certificate = temporary_file(credentials.certificate);
    const std::string key = temporary_file(credentials.key);
    ASSERT_FALSE(certificate.empty());
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(run_child_suite({"SSL_CERT_FILE=" + certificate, std::string(key_variable) + "=" + key}), 0);
    // The files are removed after the child has ended, whether or not its suite passed.
    std::filesystem::remove(certificate);
    std::filesystem::remove(key);
}

/// Runs only as the child of the test above: SSL_CERT_FILE names the
/// certificate, `key_variable` its key; neither file is written here.
class TrustedCertificate : public ConnectionTest {
protected:
    void SetUp() override {
        const char* key = std::getenv(key_variable);
        const char* certificate = std::getenv("SSL_CERT_FILE");
        // In an ordinary run neither variable is set, so the suite is skipped.
        if (key == nullptr || certificate == nullptr) GTEST_SKIP() << "run by another test, in a process of its own";
        // Both are read back from the files rather than made anew, so the server presents exactly
        // the certificate the child trusts.
        credentials = {read_file(key), read_file(certificate)};
    }
    Credentials credentials;
};

TEST_F(TrustedCertificate, OpensTheLinkForItsHostName) {
    auto server = tls_server(credentials);
    // localhost matches the certificate's only name, so the link opens and the server's one
    // message arrives.
    Connection c = Connection::open(server->url("wss", "localhost"));
    const std::vector<Event> events = until_count(c, 2);
    EXPECT_EQ(events, (std::vector<Event>{Connected{}, connection::Message{chat("secure")}}))
        << testing::PrintToString(describe(events));
}

TEST_F(TrustedCertificate, FailsTheHostCheckForAnAddressItDoesNotName) {
    auto server = tls_server(credentials);
    Connection c = Connection::open(server->url("wss", "127.0.0.1"));
    const std::vector<Event> events = until_closed(c);
    ASSERT_EQ(events.size(), 1u) << testing::PrintToString(describe(events));
    const std::string& reason = std::get<Closed>(events[0]).reason;
    EXPECT_NE(reason.find("certificate verify failed"), std::string::npos) << reason;
    EXPECT_NE(reason.find("IP address mismatch"), std::string::npos) << reason;
}

}  // namespace
}  // namespace corvane::serve
