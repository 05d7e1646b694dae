#pragma once
// The engine as the game class's tests drive it: the library loaded through its
// entry with every level initialized, objects made by class name and methods
// called by name with Variant arguments, as a script would.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/driver.hpp"
#include "ext/extension.hpp"
#include "ext/game.hpp"

namespace corvane::engine {

/// Failure messages show a Variant in its text form with its type.
inline void PrintTo(const Variant& v, std::ostream* os) { *os << to_text(v) << " (" << type_name(v.type()) << ")"; }

}  // namespace corvane::engine

namespace corvane::ext::fixture {

using engine::Variant;

/// An online session without a game client that sends nothing; fakes override
/// what their tests watch.
class StubSession : public OnlineSession {
public:
    void send(net::lobby::Up) override {}
    engine::Dictionary info() const override { return engine::Dictionary{{"online", true}}; }
    Polled poll() override { return {}; }
    bool has_client() const override { return false; }
    void pick_country(std::optional<CountryId>) override {}
    Result<std::vector<TickReport>, std::string> client_update(Simulation&, std::uint32_t) override {
        return std::vector<TickReport>{};
    }
    std::uint32_t client_resyncs() const override { return 0; }
    void client_command(Command) override {}
    void fail(std::string_view) override {}
    void flush() override {}
};

/// A test suite with one engine for all its tests. Building a game object
/// takes about half a second, so read-only tests share `shared()`.
class EngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        driver_ = std::make_unique<engine::Driver>();
        ASSERT_TRUE(driver_->load(&corvane_library_init));
        driver_->initialize_levels();
    }

    static void TearDownTestSuite() {
        shared_ = Variant();
        driver_->shutdown();
        driver_.reset();
    }

    void TearDown() override {
        EXPECT_EQ(driver_->take_errors(), std::vector<std::string>{}) << "error prints of the test";
    }

    static engine::Driver& driver() { return *driver_; }

    /// A new game object (a default game); the engine frees it at shutdown.
    static Variant make_game() {
        Variant v = driver_->instantiate("CorvaneGame");
        EXPECT_NE(v.as_object(), nullptr);
        return v;
    }

    /// The default game object that read-only tests share.
    static const Variant& shared() {
        if (shared_.is_nil()) shared_ = make_game();
        return shared_;
    }

    /// The C++ object behind a game Variant.
    static CorvaneGame& game(const Variant& v) { return *static_cast<CorvaneGame*>(v.as_object()); }

    /// Calls a method that must succeed and returns its value.
    static Variant call(const Variant& target, std::string_view method, const std::vector<Variant>& args = {}) {
        const engine::Driver::CallResult r = driver_->call(target, method, args);
        EXPECT_TRUE(r.ok()) << method << " failed: " << testing_errors();
        return r.value;
    }

    /// The error prints so far, joined, for failure messages.
    static std::string testing_errors() {
        std::string out;
        for (const std::string& e : driver_->errors()) out += e + "\n";
        return out;
    }

private:
    static inline std::unique_ptr<engine::Driver> driver_;
    static inline Variant shared_;
};

}  // namespace corvane::ext::fixture
