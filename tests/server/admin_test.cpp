/*
 * Drives the admin HTTP endpoint both through a live AdminServer on a local port and through
 * admin::respond called directly. It checks which request lines reach which page, with what status
 * and content type, and that every answer carries exactly the same small set of headers. The
 * fixture builds metrics with two rooms and a history of 30 samples grown from them. Tests compare
 * the served JSON with those same inputs, rebuilt or serialized again, rather than with literal
 * values. Other tests drive the server's limits from the client side: heads that are cut off or
 * never end, silent and slow clients, a queue beyond the connection limit, a writer whose client
 * never reads, and accept failing once the process has no descriptors left. Timing checks are
 * loose windows around the configured limits.
 */
#include "server/admin.hpp"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "server/admin_fixture.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::AdminServer;
using testing::Client;
using testing::Reply;

// The body of every plain-text 404; a missing room's JSON document answers with its own error
// document instead.
constexpr std::string_view not_found = "not found\n";

// Reads /admin/room/<id>.json back into typed values; reflect names the two keys in the byte order
// the document is checked to use.
struct RoomDocument {
    std::vector<serve::RoomSample> history;
    net::lobby::RoomStats room;
    static constexpr std::string_view expecting = "struct RoomDocument";
    template <class V>
    void reflect(V& v) {
        v("history", history);
        v("room", room);
    }
};

// Reads only the global series of /admin/history.json back into typed values.
struct HistoryDocument {
    std::vector<serve::GlobalSample> global;
    static constexpr std::string_view expecting = "struct HistoryDocument";
    template <class V>
    void reflect(V& v) {
        v("global", global);
    }
};

// Renders a page with admin::respond on empty metrics and history, with no socket; the tests
// compare these bodies with what the live server sends with its data loaded, so equality shows the
// page does not depend on the data.
std::string page(std::string_view name) {
    serve::SharedMetrics metrics;
    serve::SharedHistory history;
    const admin::Response r = admin::respond("GET /admin/" + std::string(name) + " HTTP/1.1\r\n\r\n", metrics, history);
    return std::string(r.body());
}

/// The head every answer carries: its length equal to the body's.
void expect_head(const Reply& reply, std::string_view type, const std::string& what) {
    EXPECT_EQ(reply.header("Content-Type"), type) << what;
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body.size())) << what;
    EXPECT_EQ(reply.header("Cache-Control"), "no-store") << what;
    EXPECT_EQ(reply.header("Connection"), "close") << what;
    // The header text may hold exactly the four lines. Their fixed part is 78 characters, plus the
    // type and the digits of the length: for text/plain with the 10-byte not-found body that is 78
    // + 10 + 2 = 90, and any extra header would go over it.
    EXPECT_EQ(reply.headers.size(),
              std::string("Content-Type: \r\nContent-Length: \r\nCache-Control: no-store\r\nConnection: close\r\n")
                      .size() +
                  type.size() + std::to_string(reply.body.size()).size())
        << what << ": no other header";
}

// Serves two rooms, ids 7 and 12 in that order, with a history of 30 samples grown from them at
// the fixed time `now`; each test gets its own server.
class Admin : public ::testing::Test {
protected:
    static constexpr std::uint64_t now = 1'700'000'000;
    serve::Metrics metrics = testing::server_metrics({testing::war_room(7, "Kuzey"), testing::war_room(12, "Güney")});
    // `metrics` is declared first, so it is built before the server is given it; grown_history is
    // called again with the same arguments wherever expected values are needed.
    AdminServer server{metrics, testing::grown_history(metrics, 30, now)};
};

// Accepted: one optional plus, any number of leading zeros, then decimal digits whose value fits
// in 32 bits. Refused: empty text, a sign alone, two pluses, a minus, spaces, trailing letters,
// and 4294967296 or more.
TEST(RoomId, Grammar) {
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> id;
    };
    for (const Case c : {Case{"7", 7}, Case{"+7", 7}, Case{"007", 7}, Case{"0", 0}, Case{"4294967295", 4294967295u},
                         Case{"+00004294967295", 4294967295u}, Case{"", std::nullopt}, Case{"+", std::nullopt},
                         Case{"++7", std::nullopt}, Case{"-7", std::nullopt}, Case{"7x", std::nullopt},
                         Case{" 7", std::nullopt}, Case{"4294967296", std::nullopt},
                         Case{"99999999999999999999999", std::nullopt}}) {
        // The text is quoted in the failure message so that the empty case and the space-led case
        // can be told apart.
        EXPECT_EQ(admin::room_id(c.text), c.id) << '"' << c.text << '"';
    }
}

TEST_F(Admin, Routes) {
    // Both pages are rendered with no rooms, so `game` is the room page for any id; the cases
    // below expect the same body for ids 7, 8 and 4294967295, whether or not the room exists.
    const std::string overview = page("");
    const std::string game = page("room/1");
    ASSERT_TRUE(overview.starts_with("<!doctype html>"));
    ASSERT_NE(overview, game);
    EXPECT_NE(game.find("← tüm oyunlar"), std::string::npos);

    struct Case {
        std::string request;
        std::string_view status;
        std::string_view type;
        std::string body;  // empty: the body is checked below
    };
    const std::string html = "text/html; charset=utf-8";
    const std::string text = "text/plain";
    const std::string json_type = "application/json";
    // Only GET with the exact lowercase /admin prefix is routed, and a query string is cut off
    // before routing. The HTML page for a room takes any id the grammar accepts, while its JSON
    // form also needs the room to exist. The byte cases show that \xC0\xA0 and \xFF are not
    // treated as white space and stay inside the words.
    const std::vector<Case> cases = {
        {"GET /admin HTTP/1.1\r\n\r\n", "200 OK", html, overview},
        {"GET /admin/ HTTP/1.1\r\n\r\n", "200 OK", html, overview},
        {"GET /admin/index.html HTTP/1.1\r\n\r\n", "404 Not Found", text, std::string(not_found)},
        {"HEAD /admin HTTP/1.1\r\n\r\n", "404 Not Found", text, std::string(not_found)},
        {"POST /admin/status.json HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", "404 Not Found", text,
         std::string(not_found)},
        {"get /admin HTTP/1.1\r\n\r\n", "404 Not Found", text, std::string(not_found)},
        {"GET /Admin HTTP/1.1\r\n\r\n", "404 Not Found", text, std::string(not_found)},
        {"GET /admin/app.js HTTP/1.1\r\n\r\n", "200 OK", "text/javascript; charset=utf-8", page("app.js")},
        {"GET /admin/app.css HTTP/1.1\r\n\r\n", "200 OK", "text/css; charset=utf-8", page("app.css")},
        {"GET /admin/status.json?x=1 HTTP/1.1\r\n\r\n", "200 OK", json_type, json::to_string(metrics)},
        {"GET /admin/status.json HTTP/1.1\r\n\r\n", "200 OK", json_type, json::to_string(metrics)},
        {"GET /admin/metrics?a?b HTTP/1.1\r\n\r\n", "200 OK", "text/plain; version=0.0.4", admin::prometheus(metrics)},
        // The head is split at any Unicode white space; other bytes stay in the words.
        {"GET\t/admin\r\n\r\n", "200 OK", html, overview},
        {"GET\xC2\xA0/admin/status.json\r\n\r\n", "200 OK", json_type, json::to_string(metrics)},
        {"GET\xE3\x80\x80/admin\r\n\r\n", "200 OK", html, overview},
        {"GET\xC0\xA0/admin\r\n\r\n", "404 Not Found", text, std::string(not_found)},
        {"GET /admin\xFF HTTP/1.1\r\n\r\n", "404 Not Found", text, std::string(not_found)},
        {"GET\r\n\r\n", "404 Not Found", text, std::string(not_found)},
        {"GET /admin/room/7 HTTP/1.1\r\n\r\n", "200 OK", html, game},
        {"GET /admin/room/8 HTTP/1.1\r\n\r\n", "200 OK", html, game},
        {"GET /admin/room/+7 HTTP/1.1\r\n\r\n", "200 OK", html, game},
        {"GET /admin/room/4294967295 HTTP/1.1\r\n\r\n", "200 OK", html, game},
        {"GET /admin/room/-7 HTTP/1.1\r\n\r\n", "404 Not Found", text, std::string(not_found)},
        {"GET /admin/room/ HTTP/1.1\r\n\r\n", "404 Not Found", text, std::string(not_found)},
        {"GET /admin/room/7x HTTP/1.1\r\n\r\n", "404 Not Found", text, std::string(not_found)},
        {"GET /admin/room/7/ HTTP/1.1\r\n\r\n", "404 Not Found", text, std::string(not_found)},
        {"GET /admin/room/4294967296 HTTP/1.1\r\n\r\n", "404 Not Found", text, std::string(not_found)},
        {"GET /admin/room/.json HTTP/1.1\r\n\r\n", "404 Not Found", text, std::string(not_found)},
        {"GET /admin/room/7.json.json HTTP/1.1\r\n\r\n", "404 Not Found", text, std::string(not_found)},
        {"GET /admin/room/4294967296.json HTTP/1.1\r\n\r\n", "404 Not Found", text, std::string(not_found)},
        {"GET /admin/room/8.json HTTP/1.1\r\n\r\n", "404 Not Found", json_type, R"({"error":"no such game"})"},
        {"GET /admin/room/7.json HTTP/1.1\r\n\r\n", "200 OK", json_type, ""},
        {"GET /admin/room/+12.json?t=1 HTTP/1.1\r\n\r\n", "200 OK", json_type, ""},
        {"GET /admin/history.json HTTP/1.1\r\n\r\n", "200 OK", json_type, ""},
    };
    for (const Case& c : cases) {
        // The request line up to its first CR names the case in failure messages.
        const std::string what = c.request.substr(0, c.request.find('\r'));
        const Reply reply = testing::fetch(server.port(), c.request);
        EXPECT_EQ(reply.status, c.status) << what;
        expect_head(reply, c.type, what);
        // JSON bodies whose content depends on the sample data are left empty here and checked by
        // the tests below.
        if (!c.body.empty()) {
            EXPECT_EQ(reply.body, c.body) << what;
        }
    }
}

TEST_F(Admin, DocumentsListKeysInByteOrder) {
    // history.json must list its object keys in byte order and must read back to exactly the 30
    // global samples the fixture was built with.
    const Reply history = testing::get(server.port(), "/admin/history.json");
    EXPECT_TRUE(testing::keys_sorted(history.body));
    const auto global = json::from_string<HistoryDocument>(history.body);
    ASSERT_TRUE(global.ok()) << global.error().message;
    // Rebuilt with the fixture's arguments, which relies on grown_history giving the same samples
    // for the same inputs.
    const serve::History expected = testing::grown_history(metrics, 30, now);
    ASSERT_EQ(global.value().global.size(), 30u);
    EXPECT_TRUE(std::equal(expected.global.begin(), expected.global.end(), global.value().global.begin()));

    // Ids 7 and 12 are the fixture's rooms in that order, hence rooms[0] and rooms[1] below.
    for (const std::uint32_t id : {7u, 12u}) {
        const Reply room = testing::get(server.port(), "/admin/room/" + std::to_string(id) + ".json");
        // The prefix pins both the key order and the first values of the fixture's rooms; the
        // second check finds the point where history ends and room begins.
        EXPECT_TRUE(room.body.starts_with(R"({"history":[{"absent":1,"battles":2,"desyncs":0,)")) << room.body;
        EXPECT_NE(room.body.find(R"(],"room":{"absent":1,"battles":2,"countries":[{"at_war":1,"color":"#c8102e",)"),
                  std::string::npos);
        EXPECT_TRUE(testing::keys_sorted(room.body));
        const auto document = json::from_string<RoomDocument>(room.body);
        ASSERT_TRUE(document.ok()) << document.error().message;
        EXPECT_EQ(document.value().room, metrics.rooms[id == 7 ? 0 : 1]);
        // The series for this id in the rebuilt history is the expected room history, sample for
        // sample.
        const auto& series = expected.rooms.at(id);
        ASSERT_EQ(document.value().history.size(), series.size());
        EXPECT_TRUE(std::equal(series.begin(), series.end(), document.value().history.begin()));
    }

    // The status document keeps the declaration order: not sorted.
    EXPECT_FALSE(testing::keys_sorted(testing::get(server.port(), "/admin/status.json").body));
}

TEST_F(Admin, NewRoomHasAnEmptyHistory) {
    // A copy of the fixture's metrics with a third room, 30, for which the history holds no
    // series.
    serve::Metrics grown = metrics;
    grown.rooms.push_back(testing::war_room(30, "Yeni"));
    // Only the metrics are replaced, so the history still has nothing for room 30 and its document
    // lists an empty history.
    server.metrics().replace(grown);
    const Reply reply = testing::get(server.port(), "/admin/room/30.json");
    EXPECT_EQ(reply.status, "200 OK");
    EXPECT_TRUE(reply.body.starts_with(R"({"history":[],"room":{"absent":1,)")) << reply.body;

    // Served from the record as it stands at the request.
    server.metrics().replace(serve::Metrics{});
    // With the room gone from the record, the same request now gets the JSON error document.
    EXPECT_EQ(testing::get(server.port(), "/admin/room/30.json").body, R"({"error":"no such game"})");
    EXPECT_EQ(testing::get(server.port(), "/admin/status.json").body, json::to_string(serve::Metrics{}));
}

TEST_F(Admin, HeadEndsAtTheBufferOrTheEndOfTheStream) {
    // A head longer than the buffer is judged on its first 8192 bytes.
    const Reply big = testing::fetch(server.port(), "GET /admin/status.json HTTP/1.1\r\nX: " + std::string(9000, 'a'));
    EXPECT_EQ(big.status, "200 OK");
    // Here the 8192 'a's fill the buffer before "admin" arrives, so the target the server sees is
    // not under /admin, and the answer is 404.
    const Reply cut = testing::fetch(server.port(), "GET /" + std::string(8192, 'a') + "admin HTTP/1.1\r\n\r\n");
    EXPECT_EQ(cut.status, "404 Not Found");

    // A client that ends its sending side is answered with what it sent.
    Client client(server.port());
    // There is no line end at all; the head ends only because the sending side is shut.
    client.send("GET /admin/metrics");
    ::shutdown(client.fd(), SHUT_WR);
    const auto start = Clock::now();
    const auto reply = testing::parse_reply(client.read_all());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, "200 OK");
    // The bound shows that the answer follows the end of the stream and does not wait for a read
    // wait to run out.
    EXPECT_LT(Clock::now() - start, 2s);
}

// The two read limits with their real figures, side by side on one server.
TEST_F(Admin, SilentAndTricklingClients) {
    // Both clients run at once and are timed from one start, to show that the two limits act
    // separately on one server.
    const auto start = Clock::now();
    auto silent = std::async(std::launch::async, [&] {
        Client client(server.port());
        // The silent client sends nothing and only reads, for up to 15 seconds.
        const std::string raw = client.read_all(15s);
        return std::pair(raw, Clock::now() - start);
    });
    auto trickle = std::async(std::launch::async, [&] {
        // One byte every 4 seconds never lets a read wait run out; the head's
        // limit of 10 seconds in all ends it.
        Client client(server.port());
        const std::string request = "GET /admin/status.json HTTP/1.1\r\n\r\n";
        for (const char c : request) {
            client.send(std::string_view(&c, 1));
            // Bytes go out at about 0, 4 and 8 seconds. The head's 10-second limit then answers
            // during the third 4-second wait, so only "GET" was sent.
            if (client.readable(4s)) break;
        }
        const std::string raw = client.read_all(5s);
        return std::pair(raw, Clock::now() - start);
    });

    const auto [silent_raw, silent_time] = silent.get();
    const auto silent_reply = testing::parse_reply(silent_raw);
    ASSERT_TRUE(silent_reply);
    EXPECT_EQ(silent_reply->status, "404 Not Found");
    EXPECT_EQ(silent_reply->body, not_found);
    // The window of 4.9 to 9 seconds brackets one read wait running out with nothing read.
    EXPECT_GE(silent_time, 4900ms);
    EXPECT_LT(silent_time, 9s);

    const auto [trickle_raw, trickle_time] = trickle.get();
    const auto trickle_reply = testing::parse_reply(trickle_raw);
    ASSERT_TRUE(trickle_reply);
    // "GET" arrived, the target did not.
    EXPECT_EQ(trickle_reply->status, "404 Not Found");
    // The answer takes at least the head's total limit of 10 seconds, with a little slack for
    // timing.
    EXPECT_GE(trickle_time, 9900ms);
    EXPECT_LT(trickle_time, 13s);
}

TEST(AdminLimits, ConnectionsBeyondTheLimitWaitInTheQueue) {
    // A one-second read wait keeps the test short; every client stays silent, so each is answered
    // 404 once its own wait ends.
    serve::Limits limits;
    limits.admin_read_wait = 1s;
    AdminServer server(serve::Metrics{}, serve::History{}, limits);
    std::vector<std::unique_ptr<Client>> clients;
    const auto start = Clock::now();
    // All 70 connect up front and send nothing.
    for (int i = 0; i < 70; ++i) clients.push_back(std::make_unique<Client>(server.port()));

    std::vector<std::future<std::pair<std::string, Clock::duration>>> answers;
    for (auto& client : clients) {
        // Each reader runs on its own thread so that all 70 waits overlap; the reference to the
        // unique_ptr stays valid because `clients` outlives every get below.
        answers.push_back(std::async(std::launch::async, [&client, start] {
            std::string raw = client->read_all(10s);
            return std::pair(std::move(raw), Clock::now() - start);
        }));
    }
    int early = 0;
    int late = 0;
    for (auto& answer : answers) {
        const auto [raw, elapsed] = answer.get();
        const auto reply = testing::parse_reply(raw);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->body, not_found);
        (elapsed < 1500ms ? early : late) += 1;
        // No client, early or late, is answered before its own read wait runs out.
        EXPECT_GE(elapsed, 900ms);
    }
    // The first 64 are answered after one read wait; the last six are
    // accepted only once some of those are done, and wait their own.
    EXPECT_EQ(early, 64);
    EXPECT_EQ(late, 6);
}

TEST(AdminLimits, AnAnswerNotTakenInTimeIsDropped) {
    // A status document far larger than the socket buffers.
    serve::Metrics huge = testing::server_metrics({testing::war_room(1, std::string(32 << 20, 'x'))});
    serve::Limits limits;
    // One connection at a time, and one second to write an answer.
    limits.admin_connections = 1;
    limits.admin_write_time = 1s;
    AdminServer server(huge, serve::History{}, limits);

    // This client sends a request and then does not read, so the server's write blocks.
    Client stalled(server.port(), 4096);
    stalled.send("GET /admin/status.json HTTP/1.1\r\n\r\n");
    // Gives the server time to accept the stalled client and start writing before the second
    // request arrives.
    std::this_thread::sleep_for(200ms);
    // The one connection slot frees once the stalled answer runs out of time.
    const auto start = Clock::now();
    const Reply reply = testing::get(server.port(), "/admin/room/1");
    EXPECT_EQ(reply.status, "200 OK");
    // The second request waits out the stalled answer's write time; about 200 ms of it already
    // passed during the sleep, so 500 ms is a lower bound with room to spare.
    EXPECT_GE(Clock::now() - start, 500ms);
    EXPECT_LT(Clock::now() - start, 5s);

    const std::string taken = stalled.read_all(10s);
    // The stalled client then receives only part of the document, which shows the answer was cut
    // off rather than finished.
    EXPECT_LT(taken.size(), json::to_string(huge).size());
}

TEST(AdminLimits, TransientAcceptErrors) {
    // Errors tied to one connection or to a passing lack of resources, including running out of
    // descriptors, let accepting go on.
    for (const int e : {ECONNABORTED, EPROTO, ENETDOWN, ENOPROTOOPT, EHOSTDOWN, ENONET, EHOSTUNREACH, EOPNOTSUPP,
                        ENETUNREACH, EMFILE, ENFILE, ENOBUFS, ENOMEM}) {
        EXPECT_TRUE(admin::transient_accept_error(e)) << e;
    }
    // Errors that mean the listening socket or the call itself is wrong, and zero, are not
    // transient.
    for (const int e : {EBADF, EINVAL, ENOTSOCK, EFAULT, EPERM, 0}) EXPECT_FALSE(admin::transient_accept_error(e)) << e;
}

/// The descriptors the process holds.
std::size_t open_descriptors() {
    using std::filesystem::directory_iterator;
    // Counts the entries of /proc/self/fd, which exists only on Linux; the test only compares
    // counts and never relies on an absolute value.
    return static_cast<std::size_t>(std::distance(directory_iterator("/proc/self/fd"), directory_iterator{}));
}

TEST(AdminOutOfDescriptors, AcceptingGoesOn) {
    AdminServer server(testing::server_metrics({}), serve::History{});
    // One answer first, and its connection closed on the server's side too:
    // the server's thread is then idle in its accept, and opens and closes
    // nothing while the descriptors are used up below.
    const std::size_t idle = open_descriptors();
    ASSERT_EQ(testing::get(server.port(), "/admin/status.json").status, "200 OK");
    // Waits up to about 10 seconds for the server to close its side of that connection, so that
    // later counts are not disturbed by it.
    for (int i = 0; i < 1000 && open_descriptors() > idle; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_LE(open_descriptors(), idle);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The client socket is opened before the descriptors are used up; connect and send need no new
    // descriptor afterwards.
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);

    // Use up every descriptor the process may open (a few hundred at most)
    // before connecting, so that the server's accept fails with EMFILE.
    rlimit low = saved;
    // Caps the soft limit at 512, so the dup loop below ends after at most a few hundred calls
    // whatever the saved limit was.
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> hoard;
    // dup until it fails; with every descriptor taken, the server's accept in this same process
    // must fail too.
    for (int fd; (fd = ::dup(sock)) >= 0;) hoard.push_back(fd);
    // The loop must have stopped on EMFILE and not on another error for the rest of the test to
    // mean anything.
    EXPECT_EQ(errno, EMFILE);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.port());
    // The connection completes on the kernel's side while the server's accept cannot take it.
    const bool connected = ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const std::string_view request = "GET /admin/status.json HTTP/1.1\r\n\r\n";
    const bool sent = ::send(sock, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    std::this_thread::sleep_for(400ms);
    pollfd p{sock, POLLIN, 0};
    // After 400 ms there must be no answer, because the server could not accept while the
    // descriptors were used up.
    const bool answered_early = ::poll(&p, 1, 0) > 0;
    // Descriptors and the limit are restored before any ASSERT below, because a failed assertion
    // returns from the test and would leave the process without descriptors.
    for (const int fd : hoard) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    ASSERT_TRUE(connected);
    ASSERT_TRUE(sent);
    EXPECT_FALSE(answered_early);
    std::string raw;
    char chunk[4096];
    // Once descriptors are free again, accepting must resume and answer. Each poll waits up to 5
    // seconds for more bytes, and a read of zero ends the loop when the server closes.
    for (int i = 0; i < 1000 && ::poll(&p, 1, 5000) > 0; ++i) {
        const ssize_t n = ::recv(sock, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        raw.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(sock);
    const auto reply = testing::parse_reply(raw);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, "200 OK");
}

}  // namespace
}  // namespace corvane
