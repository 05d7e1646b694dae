// Eras, newspapers, news items and illustrations: defaults and the JSON form.

#include "sim/content/presentation.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"

namespace corvane::content {
namespace {

NewsDef item(std::string id, std::string event) {
    NewsDef n;
    n.id = std::move(id);
    n.event = std::move(event);
    return n;
}

TEST(Presentation, DefaultImageIsFlags) {
    EXPECT_EQ(default_image(), "flags");
    EXPECT_EQ(NewsDef{}.image, "flags");
    EXPECT_EQ(NewsDef{}.fallback, "flags");
}

TEST(Presentation, JsonFormKeepsDeclarationOrder) {
    NewsDef news;
    news.id = "rout";
    news.event = "battle_won";
    news.importance_player = 3;
    news.player_only = true;
    news.min = {{"destroyed", 2}, {"a", -1}};
    news.image = "illustration:battle";
    news.headlines = {"Disaster at {province}"};
    EXPECT_EQ(json::to_string(news),
              R"({"id":"rout","event":"battle_won","importance":0,"importance_player":3,"player_only":true,)"
              R"("min":{"a":-1,"destroyed":2},"image":"illustration:battle","fallback":"flags",)"
              R"("headlines":["Disaster at {province}"],"sublines":[]})");
    EXPECT_EQ(json::to_string(item("calm", "home_front")),
              R"({"id":"calm","event":"home_front","importance":0,"importance_player":null,"player_only":false,)"
              R"("min":{},"image":"flags","fallback":"flags","headlines":[],"sublines":[]})");

    EraDef era{"crt", "Electronic age", 1960, "crt", "h.ttf", "b.ttf", 20, {{"text", "#80ff94"}, {"panel", "#08120a"}}};
    EXPECT_EQ(json::to_string(era),
              R"({"id":"crt","name":"Electronic age","start":1960,"decor":"crt","heading_font":"h.ttf",)"
              R"("body_font":"b.ttf","body_size":20,"colors":{"panel":"#08120a","text":"#80ff94"}})");
    EXPECT_EQ(json::to_string(Newspapers{}), R"({"names":[],"world":""})");
    EXPECT_EQ(json::to_string(IllustrationDef{"war_crt", "res://w.jpg", {"war"}, {"crt"}, "c", "l"}),
              R"({"id":"war_crt","file":"res://w.jpg","tags":["war"],"eras":["crt"],"credit":"c","license":"l"})");
}

TEST(Presentation, JsonReadFillsDefaults) {
    const auto news = json::from_string<NewsDef>(R"({"id":"x","event":"y"})");
    ASSERT_TRUE(news.ok());
    EXPECT_EQ(*news, item("x", "y"));
    NewsDef set = item("x", "y");
    set.importance = 2;
    set.importance_player = 3;
    set.player_only = true;
    set.min = {{"k", -5}};
    set.image = "map";
    set.fallback = "tech";
    set.sublines = {"s"};
    const auto full = json::from_string<NewsDef>(json::to_string(set));
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(*full, set);
}

}  // namespace
}  // namespace corvane::content
