#include "net/game_msg.hpp"

#include <gtest/gtest.h>

namespace corvane::net {
namespace {

TEST(GameMsg, Checkpoints) {
    EXPECT_TRUE(is_checkpoint(23));
    EXPECT_TRUE(is_checkpoint(-298033));
}

}  // namespace
}  // namespace corvane::net
namespace corvane::net {
TEST(GameMsg, Compiles) {
    auto s = json::from_string<ServerMsg>(R"({"Turn":{"tick":-298056,"advance":false,"commands":[[0,{"SetAi":{"country":3,"enabled":false}}]]}})");
    ASSERT_TRUE(s.ok()) << s.error().display();
    EXPECT_EQ(json::to_string(*s), R"({"Turn":{"tick":-298056,"advance":false,"commands":[[0,{"SetAi":{"country":3,"enabled":false}}]]}})");
    auto c = json::from_string<ClientMsg>(R"("Resync")");
    ASSERT_TRUE(c.ok());
}
}
