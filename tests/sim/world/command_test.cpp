// The command vocabulary: every variant's JSON form, reading errors, the list and
// turn forms, copying.

#include "sim/world/command.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sim/json_cases.hpp"

namespace corvane {
namespace {

using testing::ReadCase;

// The names in index order, written out independently of the code.
constexpr std::string_view kNames[] = {
    "SetOwner",         "SetProduction",    "QueueConstruction", "CancelConstruction",   "SetTemplate",
    "RecruitDivision",  "MoveDivision",     "StopDivision",      "DeclareWar",           "SetAi",
    "CreateArmy",       "DisbandArmy",      "AssignToArmy",      "AssignCommander",      "SetArmyOrder",
    "SetResearchAllocation", "SetResearchProject", "AssignScientist", "SpecializeInstitutes", "SetLineModel",
    "SetConsumerShare", "SetAlliance",      "SetHumanControl",   "SetArmyHuman",         "CreateFleet",
    "MoveFleet",        "SetFleetMission",  "DisbandFleet",      "OfferPeace",           "AnswerPeace",
    "ProposePact",      "AnswerPact",       "CancelPact",        "ProposeAlliance",      "AnswerAlliance",
    "LeaveAlliance",    "SetGuarantee",     "SetTrade",          "SetBattleOutcome",     "SetTactic",
    "MergeFleet"};

// Builds the full message for an unrecognised command name: the name in backticks, then every
// entry of kNames in index order, each in backticks and separated by commas. For Move it starts
// "unknown variant `Move`, expected one of `SetOwner`, `SetProduction`" and ends with
// `MergeFleet`.
std::string unknown(std::string_view name) {
    std::string out = "unknown variant `" + std::string(name) + "`, expected one of ";
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        out += (i ? ", `" : "`") + std::string(kNames[i]) + "`";
    }
    return out;
}

// command_names must match kNames entry for entry, so a variant's index in Command is its position
// in kNames, and reordering either list fails here.
TEST(CommandRecord, NamesAndFieldCounts) {
    // The assert stops the test before the loop could index past the end of command_names.
    ASSERT_EQ(command_names.size(), std::size(kNames));
    for (std::size_t i = 0; i < std::size(kNames); ++i) EXPECT_EQ(command_names[i], kNames[i]) << i;

    // The element counts of the array form, by variant.
    const std::vector<std::pair<std::size_t, std::vector<std::string_view>>> counts = {
        {1, {"CreateArmy", "LeaveAlliance"}},
        {4, {"SetTemplate", "SetTrade", "SetBattleOutcome"}},
        {2, {"SetOwner", "CancelConstruction", "StopDivision", "DeclareWar", "SetAi", "DisbandArmy",
             "SetResearchAllocation", "SetConsumerShare", "SetAlliance", "SetHumanControl", "DisbandFleet",
             "ProposePact", "CancelPact", "ProposeAlliance"}},
    };
    // The immediately invoked template lambda expands over indices 0 to 40 and stores
    // json::field_count for each Command alternative. variant_alternative_t compiles only if
    // Command has at least 41 alternatives, and 41 is also the length of kNames and of the seen
    // array in the next test.
    std::size_t fields[41];
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((fields[I] = json::field_count<std::variant_alternative_t<I, Command>>()), ...);
    }(std::make_index_sequence<41>{});
    // Each variant is expected to have three fields unless a group in counts lists it. CreateArmy
    // gets 1, SetTrade gets 4 and SetOwner gets 2, while MoveDivision, which no group lists, keeps
    // 3.
    for (std::size_t i = 0; i < 41; ++i) {
        std::size_t want = 3;
        for (const auto& [n, names] : counts) {
            for (const std::string_view name : names) {
                if (name == kNames[i]) want = n;
            }
        }
        EXPECT_EQ(fields[i], want) << kNames[i];
    }
}

// Pairs a command value with the exact text it must be written as.
struct Row {
    Command command;
    std::string_view text;
};

/// One row per variant (optional fields set), then the optional fields empty.
std::vector<Row> rows() {
    return {
        {cmd::SetOwner{ProvinceId{412}, CountryId{3}}, R"({"SetOwner":{"province":412,"country":3}})"},
        {cmd::SetProduction{CountryId{1}, EquipmentId{2}, 30}, R"({"SetProduction":{"country":1,"equipment":2,"factories":30}})"},
        {cmd::QueueConstruction{CountryId{1}, StateId{40}, ConstructionId{3}},
         R"({"QueueConstruction":{"country":1,"state":40,"kind":3}})"},
        {cmd::CancelConstruction{CountryId{1}, 0}, R"({"CancelConstruction":{"country":1,"index":0}})"},
        {cmd::SetTemplate{CountryId{2}, 1, "Guards \"Old\" \\ \t\x01 Ærø", {9, 0, 255}},
         R"({"SetTemplate":{"country":2,"index":1,"name":"Guards \"Old\" \\ \t\u0001 Ærø","battalions":[9,0,255]}})"},
        {cmd::RecruitDivision{CountryId{2}, 0, ProvinceId{17}}, R"({"RecruitDivision":{"country":2,"template":0,"province":17}})"},
        {cmd::MoveDivision{CountryId{3}, DivisionId{17}, ProvinceId{412}},
         R"({"MoveDivision":{"country":3,"division":17,"target":412}})"},
        {cmd::StopDivision{CountryId{3}, DivisionId{17}}, R"({"StopDivision":{"country":3,"division":17}})"},
        {cmd::DeclareWar{CountryId{0}, CountryId{21}}, R"({"DeclareWar":{"country":0,"target":21}})"},
        {cmd::SetAi{CountryId{4}, true}, R"({"SetAi":{"country":4,"enabled":true}})"},
        {cmd::CreateArmy{CountryId{65535}}, R"({"CreateArmy":{"country":65535}})"},
        {cmd::DisbandArmy{CountryId{1}, ArmyId{4294967295}}, R"({"DisbandArmy":{"country":1,"army":4294967295}})"},
        {cmd::AssignToArmy{CountryId{1}, ArmyId{2}, {DivisionId{5}, DivisionId{6}}},
         R"({"AssignToArmy":{"country":1,"army":2,"divisions":[5,6]}})"},
        {cmd::AssignCommander{CountryId{1}, ArmyId{2}, CommanderId{9}},
         R"({"AssignCommander":{"country":1,"army":2,"commander":9}})"},
        {cmd::SetArmyOrder{CountryId{1}, ArmyId{2}, ArmyOrder{orders::Hold{{ProvinceId{12}, ProvinceId{13}}}}},
         R"({"SetArmyOrder":{"country":1,"army":2,"order":{"Hold":{"provinces":[12,13]}}}})"},
        {cmd::SetResearchAllocation{CountryId{1}, {500, 250, 250}},
         R"({"SetResearchAllocation":{"country":1,"allocation":[500,250,250]}})"},
        {cmd::SetResearchProject{CountryId{1}, 2, TechId{33}},
         R"({"SetResearchProject":{"country":1,"field":2,"technology":33}})"},
        {cmd::AssignScientist{CountryId{1}, 7, std::uint16_t{3}}, R"({"AssignScientist":{"country":1,"scientist":7,"field":3}})"},
        {cmd::SpecializeInstitutes{CountryId{1}, StateId{8}, std::uint16_t{0}},
         R"({"SpecializeInstitutes":{"country":1,"state":8,"field":0}})"},
        {cmd::SetLineModel{CountryId{1}, EquipmentId{4}, 255}, R"({"SetLineModel":{"country":1,"equipment":4,"model":255}})"},
        {cmd::SetConsumerShare{CountryId{1}, 350}, R"({"SetConsumerShare":{"country":1,"share":350}})"},
        {cmd::SetAlliance{CountryId{1}, std::uint16_t{2}}, R"({"SetAlliance":{"country":1,"alliance":2}})"},
        {cmd::SetHumanControl{CountryId{1}, HumanControl{true, false, true}},
         R"({"SetHumanControl":{"country":1,"control":{"economy":true,"research":false,"military":true}}})"},
        {cmd::SetArmyHuman{CountryId{1}, ArmyId{2}, false}, R"({"SetArmyHuman":{"country":1,"army":2,"human":false}})"},
        {cmd::CreateFleet{CountryId{1}, ProvinceId{30}, {2, 0, 4}}, R"({"CreateFleet":{"country":1,"port":30,"ships":[2,0,4]}})"},
        {cmd::MoveFleet{CountryId{1}, FleetId{3}, ProvinceId{1200}}, R"({"MoveFleet":{"country":1,"fleet":3,"target":1200}})"},
        {cmd::SetFleetMission{CountryId{1}, FleetId{3}, Mission{MissionKind::Blockade, ProvinceId{1201}}},
         R"({"SetFleetMission":{"country":1,"fleet":3,"mission":{"kind":"Blockade","area":1201}}})"},
        {cmd::DisbandFleet{CountryId{1}, FleetId{3}}, R"({"DisbandFleet":{"country":1,"fleet":3}})"},
        {cmd::OfferPeace{CountryId{1}, CountryId{2}, PeaceTerms::KeepHeld},
         R"({"OfferPeace":{"country":1,"target":2,"terms":"KeepHeld"}})"},
        {cmd::AnswerPeace{CountryId{2}, CountryId{1}, true}, R"({"AnswerPeace":{"country":2,"from":1,"accept":true}})"},
        {cmd::ProposePact{CountryId{1}, CountryId{2}}, R"({"ProposePact":{"country":1,"target":2}})"},
        {cmd::AnswerPact{CountryId{2}, CountryId{1}, false}, R"({"AnswerPact":{"country":2,"from":1,"accept":false}})"},
        {cmd::CancelPact{CountryId{1}, CountryId{2}}, R"({"CancelPact":{"country":1,"target":2}})"},
        {cmd::ProposeAlliance{CountryId{1}, CountryId{2}}, R"({"ProposeAlliance":{"country":1,"target":2}})"},
        {cmd::AnswerAlliance{CountryId{2}, CountryId{1}, true}, R"({"AnswerAlliance":{"country":2,"from":1,"accept":true}})"},
        {cmd::LeaveAlliance{CountryId{0}}, R"({"LeaveAlliance":{"country":0}})"},
        {cmd::SetGuarantee{CountryId{1}, CountryId{5}, true}, R"({"SetGuarantee":{"country":1,"target":5,"on":true}})"},
        {cmd::SetTrade{CountryId{1}, CountryId{2}, ResourceId{3}, 18446744073709551615ULL},
         R"({"SetTrade":{"country":1,"exporter":2,"resource":3,"amount":18446744073709551615}})"},
        {cmd::SetBattleOutcome{CountryId{1}, ProvinceId{77}, {{DivisionId{4}, 600, 0}, {DivisionId{9}, 1000, 250}}, true},
         R"({"SetBattleOutcome":{"country":1,"province":77,"divisions":[[4,600,0],[9,1000,250]],"attackers_won":true}})"},
        {cmd::SetTactic{CountryId{1}, ProvinceId{77}, Tactic::Counterattack},
         R"({"SetTactic":{"country":1,"province":77,"tactic":"Counterattack"}})"},
        {cmd::MergeFleet{CountryId{1}, FleetId{3}, FleetId{4}}, R"({"MergeFleet":{"country":1,"fleet":3,"into":4}})"},
        // Optional fields empty, empty lists, an empty name.
        {cmd::SetTemplate{CountryId{2}, std::nullopt, "", {}},
         R"({"SetTemplate":{"country":2,"index":null,"name":"","battalions":[]}})"},
        {cmd::AssignToArmy{CountryId{1}, std::nullopt, {}}, R"({"AssignToArmy":{"country":1,"army":null,"divisions":[]}})"},
        {cmd::AssignCommander{CountryId{1}, ArmyId{2}, std::nullopt},
         R"({"AssignCommander":{"country":1,"army":2,"commander":null}})"},
        {cmd::SetArmyOrder{CountryId{1}, ArmyId{2}, std::nullopt}, R"({"SetArmyOrder":{"country":1,"army":2,"order":null}})"},
        {cmd::SetResearchProject{CountryId{1}, 2, std::nullopt},
         R"({"SetResearchProject":{"country":1,"field":2,"technology":null}})"},
        {cmd::AssignScientist{CountryId{1}, 7, std::nullopt}, R"({"AssignScientist":{"country":1,"scientist":7,"field":null}})"},
        {cmd::SpecializeInstitutes{CountryId{1}, StateId{8}, std::nullopt},
         R"({"SpecializeInstitutes":{"country":1,"state":8,"field":null}})"},
        {cmd::SetAlliance{CountryId{1}, std::nullopt}, R"({"SetAlliance":{"country":1,"alliance":null}})"},
        {cmd::SetFleetMission{CountryId{1}, FleetId{3}, std::nullopt},
         R"({"SetFleetMission":{"country":1,"fleet":3,"mission":null}})"},
        {cmd::SetBattleOutcome{CountryId{1}, ProvinceId{77}, {}, false},
         R"({"SetBattleOutcome":{"country":1,"province":77,"divisions":[],"attackers_won":false}})"},
        {cmd::SetResearchAllocation{CountryId{1}, {}}, R"({"SetResearchAllocation":{"country":1,"allocation":[]}})"},
    };
}

/// The written values of a variant's fields, in order: the array form.
struct ValueTexts {
    // Holds the text of each field as json::to_string writes it, appended in the order reflect
    // visits the fields.
    std::vector<std::string> values;
    // Called once per field with its key name, which is ignored, the member, and any further
    // arguments, which are also ignored.
    template <class M, class... O>
    void operator()(std::string_view, M& member, const O&...) {
        values.push_back(json::to_string(member));
    }
};

// Each row's command must be written as the row text, pass expect_round_trip and read back equal.
// Its array form is then built from its own fields and probed with one element short, one element
// extra and a null payload.
TEST(CommandRecord, EveryVariantWritesAndReadsBack) {
    bool seen[41] = {};
    for (const Row& row : rows()) {
        const std::string_view name = command_name(row.command);
        seen[row.command.index()] = true;
        EXPECT_EQ(json::to_string(row.command), row.text) << name;
        testing::expect_round_trip<Command>(row.text);
        EXPECT_EQ(testing::read_ok<Command>(row.text), row.command) << name;

        // The array form: exactly the fields in order; one fewer fails naming the count.
        ValueTexts collect;
        // The lambda takes the alternative by value, so reflect walks a copy, and collect gathers
        // the text of its fields in order.
        std::visit([&](auto alt) { alt.reflect(collect); }, row.command);
        std::string array;
        // For the MoveDivision row this joins 3, 17 and 412 into 3,17,412, and with head the array
        // form becomes {"MoveDivision":[3,17,412]}.
        for (const std::string& v : collect.values) array += (array.empty() ? "" : ",") + v;
        const std::string head = "{\"" + std::string(name) + "\":[";
        EXPECT_EQ(testing::read_ok<Command>(head + array + "]}"), row.command) << name;
        // Dropping the last field must fail by length. For MoveDivision n is 3, the short text is
        // 3,17 and the message reads invalid length 2 with 3 elements. For CreateArmy the short
        // array is empty and the message uses the singular element. The message is compared
        // without the position ending that ReadCase texts carry.
        const std::size_t n = collect.values.size();
        std::string shorter;
        for (std::size_t i = 0; i + 1 < n; ++i) shorter += (i ? "," : "") + collect.values[i];
        // This also runs for the rows with empty optionals, so a trailing null such as
        // AssignCommander's commander cannot be left out of the array form, even though the object
        // form may omit that key.
        auto r = json::from_string<Command>(head + shorter + "]}");
        ASSERT_FALSE(r.ok()) << name;
        EXPECT_EQ(r.error().message, "invalid length " + std::to_string(n - 1) +
                                         ", expected struct variant Command::" + std::string(name) + " with " +
                                         std::to_string(n) + (n == 1 ? " element" : " elements"));
        // One element past the last field fails as trailing characters, not by length.
        r = json::from_string<Command>(head + array + ",0]}");
        ASSERT_FALSE(r.ok()) << name;
        EXPECT_EQ(r.error().message, "trailing characters") << name;
        // A value of the wrong kind names the variant.
        r = json::from_string<Command>("{\"" + std::string(name) + "\":null}");
        ASSERT_FALSE(r.ok()) << name;
        EXPECT_EQ(r.error().message,
                  "invalid type: null, expected struct variant Command::" + std::string(name));
    }
    // Any index left false means no row covers that variant, and the failure message names it from
    // kNames.
    for (std::size_t i = 0; i < 41; ++i) EXPECT_TRUE(seen[i]) << kNames[i];
}

// In object form keys may come in any order, whitespace may include tabs, carriage returns and
// newlines, and unknown keys are skipped with any nested value. AssignCommander's commander may be
// left out of the object, but the array form must give it as null, as the length case below shows.
TEST(CommandRecord, ReadingCases) {
    const Command moved = cmd::MoveDivision{CountryId{3}, DivisionId{17}, ProvinceId{412}};
    EXPECT_EQ(testing::read_ok<Command>(R"({"MoveDivision":{"target":412,"division":17,"country":3,"note":1}})"), moved);
    EXPECT_EQ(testing::read_ok<Command>(R"({"MoveDivision":[3,17,412]})"), moved);
    EXPECT_EQ(testing::read_ok<Command>(" {\n\"MoveDivision\" :\t{ \"country\" : 3 , \"division\":17,\r\"target\":412 } } "),
              moved);
    EXPECT_EQ(testing::read_ok<Command>(R"({"MoveDivision":{"x":{"a":[1,{"b":null}]},"country":3,"y":[[]],"division":17,"target":412}})"),
              moved);
    EXPECT_EQ(testing::read_ok<Command>(R"({"CreateArmy":{"country":4}})"), (Command{cmd::CreateArmy{CountryId{4}}}));
    EXPECT_EQ(testing::read_ok<Command>(R"({"CreateArmy":[4]})"), (Command{cmd::CreateArmy{CountryId{4}}}));
    EXPECT_EQ(testing::read_ok<Command>(R"({"AssignCommander":{"country":1,"army":2}})"),
              (Command{cmd::AssignCommander{CountryId{1}, ArmyId{2}, std::nullopt}}));
    EXPECT_EQ(testing::read_ok<Command>(R"({"AssignCommander":[1,2,null]})"),
              (Command{cmd::AssignCommander{CountryId{1}, ArmyId{2}, std::nullopt}}));
    EXPECT_EQ(testing::read_ok<Command>(R"({"SetOwner":[5,1]})"), (Command{cmd::SetOwner{ProvinceId{5}, CountryId{1}}}));
    // Unit-like values read from the bare name or from {"Name":null}.
    const Command hold = cmd::SetTactic{CountryId{1}, ProvinceId{2}, Tactic::Hold};
    EXPECT_EQ(testing::read_ok<Command>(R"({"SetTactic":[1,2,"Hold"]})"), hold);
    EXPECT_EQ(testing::read_ok<Command>(R"({"SetTactic":[1,2,{"Hold":null}]})"), hold);
    EXPECT_EQ(testing::read_ok<Command>(R"({"OfferPeace":[1,2,{"KeepHeld":null}]})"),
              (Command{cmd::OfferPeace{CountryId{1}, CountryId{2}, PeaceTerms::KeepHeld}}));
    EXPECT_EQ(testing::read_ok<Command>(R"({"SetFleetMission":[1,3,[{"Patrol":null},9]]})"),
              (Command{cmd::SetFleetMission{CountryId{1}, FleetId{3}, Mission{MissionKind::Patrol, ProvinceId{9}}}}));
    EXPECT_EQ(testing::read_ok<Command>(R"({"SetArmyOrder":[1,2,{"Advance":[318]}]})"),
              (Command{cmd::SetArmyOrder{CountryId{1}, ArmyId{2}, ArmyOrder{orders::Advance{ProvinceId{318}}}}}));

    // The three expected messages reuse unknown with their positions. The trailing space in
    // "MoveDivision " shows that names are matched exactly, with no trimming or case folding.
    const std::string move = unknown("Move") + " at line 1 column 6";
    const std::string lower = unknown("moveDivision") + " at line 1 column 15";
    const std::string spaced = unknown("MoveDivision ") + " at line 1 column 16";
    // Numbers are checked against each field's width and kind. 65536 and -1 fail for a u16. 1.0
    // and 1e3 fail as floating point even though their values are whole, with 1e3 shown as 1000.0.
    // One more than the u64 maximum is reported as a float. Enum names are case-sensitive, and a
    // command array, a bare number or null at the top level fails with expected value at column 1.
    const ReadCase cases[] = {
        {R"({"MoveDivision":{"division":17,"country":3}})", "missing field `target` at line 1 column 43"},
        {R"({"MoveDivision":[3,17]})", "invalid length 2, expected struct variant Command::MoveDivision with 3 elements at line 1 column 22"},
        {R"({"MoveDivision":{"country":3,"country":3,"division":17,"target":412}})",
         "duplicate field `country` at line 1 column 38"},
        {R"("MoveDivision")", "invalid type: unit variant, expected struct variant at line 1 column 14"},
        {R"("Move")", move},
        {R"({"moveDivision":[3,17,412]})", lower},
        {R"({"MoveDivision ":[3,17,412]})", spaced},
        {R"({"CreateArmy":{}})", "missing field `country` at line 1 column 16"},
        {R"({"CreateArmy":null})", "invalid type: null, expected struct variant Command::CreateArmy at line 1 column 18"},
        {R"({"CreateArmy":5})", "invalid type: integer `5`, expected struct variant Command::CreateArmy at line 1 column 15"},
        {R"({"CreateArmy":"x"})", "invalid type: string \"x\", expected struct variant Command::CreateArmy at line 1 column 17"},
        {R"({"CreateArmy":true})", "invalid type: boolean `true`, expected struct variant Command::CreateArmy at line 1 column 18"},
        {R"({"AssignCommander":[1,2]})", "invalid length 2, expected struct variant Command::AssignCommander with 3 elements at line 1 column 24"},
        {R"({"CreateArmy":[1]} )", ""},
        {R"({"CreateArmy":[1]},)", "trailing characters at line 1 column 19"},
        {R"({"CreateArmy":[1],"LeaveAlliance":[1]})", "expected value at line 1 column 17"},
        {R"({})", "expected value at line 1 column 2"},
        {R"(null)", "expected value at line 1 column 1"},
        {R"(17)", "expected value at line 1 column 1"},
        {R"([{"CreateArmy":[1]}])", "expected value at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"CreateArmy":[1])", "EOF while parsing an object at line 1 column 17"},
        // Widths and kinds of field values.
        {R"({"CreateArmy":[65536]})", "invalid value: integer `65536`, expected u16 at line 1 column 20"},
        {R"({"CreateArmy":[-1]})", "invalid value: integer `-1`, expected u16 at line 1 column 17"},
        {R"({"CreateArmy":[1.0]})", "invalid type: floating point `1.0`, expected u16 at line 1 column 18"},
        {R"({"CreateArmy":[1e3]})", "invalid type: floating point `1000.0`, expected u16 at line 1 column 18"},
        {R"({"CreateArmy":["1"]})", "invalid type: string \"1\", expected u16 at line 1 column 18"},
        {R"({"SetLineModel":[1,2,256]})", "invalid value: integer `256`, expected u8 at line 1 column 24"},
        {R"({"SetTemplate":[1,null,"x",[1,256]]})", "invalid value: integer `256`, expected u8 at line 1 column 33"},
        {R"({"SetTemplate":[1,null,5,[]]})", "invalid type: integer `5`, expected a string at line 1 column 24"},
        {R"({"SetTrade":[1,2,3,18446744073709551616]})", "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 39"},
        {R"({"SetTrade":[1,2,3,-5]})", "invalid value: integer `-5`, expected u64 at line 1 column 21"},
        {R"({"SetAi":[1,1]})", "invalid type: integer `1`, expected a boolean at line 1 column 13"},
        {R"({"SetAi":[1,null]})", "invalid type: null, expected a boolean at line 1 column 16"},
        {R"({"AssignToArmy":[1,null,null]})", "invalid type: null, expected a sequence at line 1 column 28"},
        {R"({"SetTactic":[1,2,"hold"]})", "unknown variant `hold`, expected one of `Standard`, `Assault`, `Flank`, `Barrage`, `Hold`, `Elastic`, `Counterattack` at line 1 column 24"},
        {R"({"SetTactic":[1,2,{"Hold":1}]})", "invalid type: integer `1`, expected unit at line 1 column 27"},
        {R"({"OfferPeace":[1,2,"white"]})", "unknown variant `white`, expected `White` or `KeepHeld` at line 1 column 26"},
        {R"({"SetFleetMission":[1,3,{"kind":"patrol","area":9}]})", "unknown variant `patrol`, expected `Patrol` or `Blockade` at line 1 column 40"},
        {R"({"SetFleetMission":[1,3,{"kind":"Patrol"}]})", "missing field `area` at line 1 column 41"},
        {R"({"SetFleetMission":[1,3,["Patrol"]]})", "invalid length 1, expected struct Mission with 2 elements at line 1 column 34"},
        {R"({"SetHumanControl":[1,null]})", "invalid type: null, expected struct HumanControl at line 1 column 26"},
        {R"({"SetArmyOrder":[1,2,"Hold"]})", "invalid type: unit variant, expected struct variant at line 1 column 27"},
        {R"({"SetBattleOutcome":[1,2,[[4,600]],true]})", "invalid length 2, expected a tuple of size 3 at line 1 column 33"},
        {R"({"SetBattleOutcome":[1,2,[[4,600,0,1]],true]})", "trailing characters at line 1 column 36"},
        {R"({"SetBattleOutcome":[1,2,[{"division":4}],true]})", "invalid type: map, expected a tuple of size 3 at line 1 column 26"},
    };
    testing::expect_reads<Command>(cases);
}

// A command list is a plain JSON array of command objects, and a turn is an array of [player,
// command] pairs whose first element is read as a u32.
TEST(CommandRecord, ListsAndTurns) {
    const std::vector<Command> pending = {cmd::CreateArmy{CountryId{1}},
                                          cmd::SetTemplate{CountryId{2}, std::nullopt, "A", {1, 2}}};
    const std::string list_text =
        R"([{"CreateArmy":{"country":1}},{"SetTemplate":{"country":2,"index":null,"name":"A","battalions":[1,2]}}])";
    EXPECT_EQ(json::to_string(pending), list_text);
    testing::expect_round_trip<std::vector<Command>>(list_text);
    EXPECT_EQ(testing::read_ok<std::vector<Command>>(list_text), pending);
    // An empty list is written as [] and reads back empty even with whitespace inside the
    // brackets.
    EXPECT_EQ(json::to_string(std::vector<Command>{}), "[]");
    EXPECT_TRUE(testing::read_ok<std::vector<Command>>(" [ ] ").empty());

    const std::vector<PlayerCommand> turn = {{0, cmd::SetAlliance{CountryId{0}, std::uint16_t{1}}},
                                             {3, cmd::StopDivision{CountryId{2}, DivisionId{8}}}};
    const std::string turn_text =
        R"([[0,{"SetAlliance":{"country":0,"alliance":1}}],[3,{"StopDivision":{"country":2,"division":8}}]])";
    EXPECT_EQ(json::to_string(turn), turn_text);
    testing::expect_round_trip<std::vector<PlayerCommand>>(turn_text);
    EXPECT_EQ(testing::read_ok<std::vector<PlayerCommand>>(turn_text)[0].first, 0u);  // issued by the host

    // Copies are independent, element by element.
    std::vector<Command> copy = pending;
    // Growing the copy's battalions and name and then writing the original again shows that each
    // copied command owns its own string and vector. The turn copy likewise leaves the original's
    // division 8 untouched.
    std::get<cmd::SetTemplate>(copy[1]).battalions.push_back(7);
    std::get<cmd::SetTemplate>(copy[1]).name += "B";
    EXPECT_EQ(json::to_string(pending), list_text);
    std::vector<PlayerCommand> turn_copy = turn;
    std::get<cmd::StopDivision>(turn_copy[1].second).division = DivisionId{9};
    EXPECT_EQ(json::to_string(turn), turn_text);

    // An error inside a list reports a position within the second element, and a lone command
    // object or a null fails because a sequence is expected.
    const ReadCase list_cases[] = {
        {R"([{"CreateArmy":[1]},{"CreateArmy":[]}])", "invalid length 0, expected struct variant Command::CreateArmy with 1 element at line 1 column 36"},
        {R"({"CreateArmy":[1]})", "invalid type: map, expected a sequence at line 1 column 0"},
        {"null", "invalid type: null, expected a sequence at line 1 column 4"},
    };
    testing::expect_reads<std::vector<Command>>(list_cases);
    // Each pair needs exactly two elements, and a third fails as trailing characters. The largest
    // u32 player is accepted, so in that case it is the bare command name in the second pair that
    // fails. A command object on its own is not taken as a pair.
    const ReadCase turn_cases[] = {
        {R"([[1]])", "invalid length 1, expected a tuple of size 2 at line 1 column 4"},
        {R"([[1,{"CreateArmy":[1]},2]])", "trailing characters at line 1 column 24"},
        {R"([[-1,{"CreateArmy":[1]}]])", "invalid value: integer `-1`, expected u32 at line 1 column 4"},
        {R"([[4294967295,{"CreateArmy":[1]}],[0,"CreateArmy"]])", "invalid type: unit variant, expected struct variant at line 1 column 48"},
        {R"([{"CreateArmy":[1]}])", "invalid type: map, expected a tuple of size 2 at line 1 column 1"},
    };
    testing::expect_reads<std::vector<PlayerCommand>>(turn_cases);
}

}  // namespace
}  // namespace corvane
