// Every method of the game class, called by name as a script calls it, with the
// arguments a careless or hostile script may pass: the extremes of each
// parameter's type, values of the wrong type, long texts and long lists. Each
// call must come back (a refusal, a failure the engine reports or an answer),
// and after each method the game still plays a day and its save loads again.
// The table reads the registry, so a method registered later is covered too
// (the LAN methods excepted: see lan_test.cpp).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ext/game_fixture.hpp"
#include "sim/game/simulation.hpp"

namespace corvane::ext {
namespace {

namespace fs = std::filesystem;
using engine::Array;
using engine::Dictionary;
using engine::MethodRecord;
using engine::PackedInt32Array;
using engine::PackedInt64Array;
using engine::PackedStringArray;
using engine::Variant;
using engine::VariantType;

// Small sizes: what is tested is that a list or text is bounded, not the machine.
constexpr std::size_t long_size = std::size_t{1} << 16;

constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int32_t i32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t i32_max = std::numeric_limits<std::int32_t>::max();

/// A TCP port on 127.0.0.1 that nothing listens on: bound by the system, then closed.
int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 9;  // the discard port; nothing listens there in a test
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 9;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

/// The texts every String parameter gets; `prefix` comes first in each (a
/// folder for paths, so that nothing lands outside the test's own folder).
std::vector<Variant> texts(const std::string& prefix) {
    return {
        Variant(prefix),
        Variant(prefix + std::string("slot\0.bak", 9)),
        Variant(prefix + std::string(1, '\0')),
        Variant(prefix + "\xff\xfe\xc0"),
        Variant(prefix + std::string(long_size, 'x')),
        Variant(prefix + "sub/folder/name.json"),
    };
}

/// The values of one parameter's own type, from the extremes inwards.
std::vector<Variant> values_of(VariantType type, const std::string& text_prefix, bool connects, int port) {
    switch (type) {
        case VariantType::Bool:
            return {true, false};
        case VariantType::Int:
            return {i64_min, std::int64_t{-1}, std::int64_t{0}, std::int64_t{4294967297}, i64_max};
        case VariantType::Float:
            return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity(), -1e300, 1e300, -0.0,
                    std::numeric_limits<double>::denorm_min()};
        case VariantType::String: {
            if (!connects) return texts(text_prefix);
            // A method that opens connections sees only this machine, at a port where
            // nothing listens, besides malformed addresses.
            const std::string loopback = "ws://127.0.0.1:" + std::to_string(port);
            return {Variant(""), Variant(loopback + "/"), Variant(loopback + std::string("/\0x", 3)),
                    Variant(loopback + "/" + std::string(long_size, 'x')), Variant("ws://"),
                    Variant("\xff\xfe"), Variant("127.0.0.1:" + std::to_string(port))};
        }
        case VariantType::PackedInt64Array: {
            PackedInt64Array many(long_size);
            for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::int64_t>(i % 97);
            return {PackedInt64Array{}, PackedInt64Array{i64_min, i64_max, -1, 0, 0, 4294967296}, many};
        }
        case VariantType::PackedInt32Array:
            return {PackedInt32Array{}, PackedInt32Array{i32_min, i32_max, -1, 0},
                    PackedInt32Array(long_size, i32_max)};
        case VariantType::PackedStringArray:
            return {PackedStringArray{}, PackedStringArray(long_size, std::string(64, 'x'))};
        case VariantType::Array: {
            const Dictionary extreme{{"id", i64_max}, {"strength", i64_min}, {"organization", 1e300}};
            Array many;
            for (std::size_t i = 0; i < long_size; ++i) {
                many.push_back(Dictionary{{"id", static_cast<std::int64_t>(i % 97)}, {"strength", 1}});
            }
            return {Array{}, Array{Variant(), i64_min, "text", extreme, Dictionary{{"base.toml", "x = ["}}, Array{}},
                    many};
        }
        case VariantType::Dictionary:
            return {Dictionary{}, Dictionary{{i64_max, Variant()}, {"", PackedInt64Array{i64_min}}}};
        default:
            return {};
    }
}

/// One value of every type, each refused or converted by the binding for a
/// parameter of another type.
std::vector<Variant> any_type() {
    return {Variant(), Variant(true), Variant(std::int64_t{3}), Variant(1.5), Variant("7"), Variant(Array{1}),
            Variant(Dictionary{{"id", 1}}), Variant(PackedInt64Array{1}), Variant(PackedInt32Array{1}),
            Variant(PackedStringArray{"x"})};
}

/// The plain value of a type: what the other parameters get while one is tried.
Variant plain(VariantType type, const std::string& text_prefix) {
    switch (type) {
        case VariantType::Bool: return false;
        case VariantType::Int: return std::int64_t{0};
        case VariantType::Float: return 0.0;
        case VariantType::String: return Variant(text_prefix + "plain.json");
        case VariantType::PackedInt64Array: return PackedInt64Array{};
        case VariantType::PackedInt32Array: return PackedInt32Array{};
        case VariantType::PackedStringArray: return PackedStringArray{};
        case VariantType::Array: return Array{};
        case VariantType::Dictionary: return Dictionary{};
        default: return Variant();
    }
}

class HostileArguments : public fixture::EngineTest {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("corvane_ext_hostile_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // A method that reads a relative name reads it here.
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(dir_);
        fixture::EngineTest::TearDown();
    }

    fs::path dir_;
    fs::path previous_;
};

TEST_F(HostileArguments, EveryMethodComesBackAndTheGameStillPlaysAndSaves) {
    const engine::ClassDB::Entry* entry = driver().classes().find_class("CorvaneGame");
    ASSERT_NE(entry, nullptr);
    const int port = closed_port();
    const std::string folder = dir_.string() + "/";
    const std::string check = folder + "check.json";
    // A small generated map keeps the many ticks some calls run cheap; its save is
    // where every method starts from.
    const Variant g = make_game();
    game(g).sim = std::make_unique<Simulation>(
        Simulation::make(MapGenParams{7, 320, 160, 0.42f, 60, 12, 6, std::nullopt}));
    const std::string start = folder + "start.json";
    ASSERT_EQ(call(g, "save_game", {start}), Variant(""));

    for (const MethodRecord& m : entry->methods) {
        // The LAN methods announce a server to the network or listen on the
        // discovery port: their script values are tried inside a network
        // namespace of their own (lan_test.cpp).
        if (m.name.rfind("lan_", 0) == 0) continue;
        SCOPED_TRACE(m.name);
        ASSERT_EQ(call(g, "load_game", {start}), Variant(""));
        const bool connects = m.name.rfind("net_", 0) == 0;
        const bool path = m.name == "save_game" || m.name == "load_game";
        // Texts that name files start inside the test's folder.
        const std::string prefix = path ? folder : std::string();

        std::vector<Variant> base;
        for (const engine::ParamInfo& p : m.params) base.push_back(plain(p.type.type, prefix));
        for (std::size_t i = 0; i < m.params.size(); ++i) {
            std::vector<Variant> tries = values_of(m.params[i].type.type, prefix, connects, port);
            for (Variant& wrong : any_type()) {
                if (wrong.type() != m.params[i].type.type) tries.push_back(std::move(wrong));
            }
            for (const Variant& value : tries) {
                std::vector<Variant> args = base;
                args[i] = value;
                // A refusal by the binding and a failure the engine reports both count as
                // coming back; only what follows must still work.
                driver().call(g, m.name, args);
                driver().take_errors();
            }
        }
        // A session a call opened would hold the world still; close it, as a player would.
        if (connects) {
            driver().call(g, "net_disconnect", {});
            driver().take_errors();
        }

        CorvaneGame& object = game(g);
        const std::int64_t before = object.sim->state.date.hours;
        call(g, "advance", {1.0, false, 2, -1});  // 24 hours at speed 2
        EXPECT_EQ(object.sim->state.date.hours - before, 24) << "a day after " << m.name;
        EXPECT_EQ(call(g, "save_game", {check}), Variant(""));
        EXPECT_EQ(call(g, "load_game", {check}), Variant(""));
        EXPECT_EQ(object.sim->state.date.hours - before, 24);
        EXPECT_EQ(driver().take_errors(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace corvane::ext
