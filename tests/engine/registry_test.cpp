/*
 * Checks how the demo extension moves through initialization levels and what the ClassDB records
 * hold once its classes are registered. `load` runs the library's entry, which only fills the
 * Initialization record. Each `initialize(level)` then registers the classes hooked to that level,
 * and `deinitialize` removes them again, derived classes before their bases. `initialize_levels`
 * starts at the library's minimum level and `shutdown` undoes it. The remaining tests read class
 * and method records, feed the driver classes the engine refuses, and drive ClassDB's registration
 * rules directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/demo.hpp"
#include "engine/driver.hpp"

namespace corvane::engine {
namespace {

using Names = std::vector<std::string>;

// ---------------------------------------------------------------- entry and levels

TEST(Entry, FillsTheInitializationRecord) {
    Driver driver;
    ASSERT_TRUE(driver.load(&demo::entry));
    // Scene is the minimum level passed to the demo's ExtensionLibrary constructor.
    EXPECT_EQ(driver.initialization().minimum_level, InitLevel::Scene);
    EXPECT_NE(driver.initialization().initialize, nullptr);
    EXPECT_NE(driver.initialization().deinitialize, nullptr);
    EXPECT_EQ(driver.classes().extension_classes(), Names{}) << "nothing happens at load";
}

TEST(Entry, RefusesAnEngineWithoutItsInterface) {
    Initialization init;
    // An engine that answers nullptr for every interface name makes the entry return false; a null
    // library handle is enough here.
    EXPECT_FALSE(demo::entry([](const char*) -> InterfaceFunction { return nullptr; }, nullptr, &init));
}

// Each class appears only when its own level is initialized: Reporter with Core, nothing more with
// Servers, Counter and Echo in hook order with Scene, and nothing more with Editor.
TEST(Levels, EachLevelInRisingOrder) {
    Driver driver;
    ASSERT_TRUE(driver.load(&demo::entry));
    driver.initialize(InitLevel::Core);
    EXPECT_EQ(driver.classes().extension_classes(), Names{"Reporter"});
    driver.initialize(InitLevel::Servers);
    EXPECT_EQ(driver.classes().extension_classes(), Names{"Reporter"});
    driver.initialize(InitLevel::Scene);
    EXPECT_EQ(driver.classes().extension_classes(), (Names{"Reporter", "Counter", "Echo"}));
    driver.initialize(InitLevel::Editor);
    EXPECT_EQ(driver.classes().extension_classes(), (Names{"Reporter", "Counter", "Echo"}));

    // Falling order: the Scene classes go (Echo before the Core class it derives
    // from), the Core class only with its own level.
    driver.deinitialize(InitLevel::Editor);
    // Deinitializing Editor removes nothing; Scene then removes Counter and Echo.
    driver.deinitialize(InitLevel::Scene);
    EXPECT_EQ(driver.classes().extension_classes(), Names{"Reporter"});
    driver.deinitialize(InitLevel::Servers);
    EXPECT_EQ(driver.classes().extension_classes(), Names{"Reporter"});
    // Only Core removes Reporter, and the whole falling sequence logs nothing.
    driver.deinitialize(InitLevel::Core);
    EXPECT_EQ(driver.classes().extension_classes(), Names{});
    EXPECT_EQ(driver.errors(), Names{});
}

TEST(Levels, FirstCallAtSceneRunsCoreFirst) {
    Driver driver;
    ASSERT_TRUE(driver.load(&demo::entry));
    // Reporter is registered before the Scene classes, even though Core was never initialized on
    // its own, so that Echo's base already exists.
    driver.initialize_levels();  // Scene, then Editor: the library's minimum is Scene
    // Echo derives from the Core class Reporter: registering it first would be refused.
    EXPECT_EQ(driver.classes().extension_classes(), (Names{"Reporter", "Counter", "Echo"}));
    EXPECT_EQ(driver.errors(), Names{});

    // The Core class ran on the Scene level's behalf, so it leaves with it,
    // after the Scene classes, and without an error for a derived class left behind.
    driver.shutdown();
    EXPECT_EQ(driver.classes().extension_classes(), Names{});
    EXPECT_EQ(driver.errors(), Names{});
}

TEST(Levels, ReloadAfterShutdownRegistersAgain) {
    {
        Driver first;
        ASSERT_TRUE(first.load(&demo::entry));
        first.initialize_levels();
    }
    // `demo::entry` keeps one static ExtensionLibrary across both drivers; the second driver,
    // initialized straight at Scene, still registers all three classes, Reporter included, without
    // errors.
    Driver second;
    ASSERT_TRUE(second.load(&demo::entry));
    second.initialize(InitLevel::Scene);
    EXPECT_EQ(second.classes().extension_classes(), (Names{"Reporter", "Counter", "Echo"}));
    EXPECT_EQ(second.errors(), Names{});
}

// Counts teardown callbacks across both drivers of the test below; the test resets it to 0 first.
int teardowns = 0;

bool entry_with_teardown(GetProcAddress get_proc_address, LibraryHandle library, Initialization* initialization) {
    // A separate static library with the same classes, whose third constructor argument is the
    // teardown callback.
    static ExtensionLibrary extension(InitLevel::Scene, demo::kDemoClasses, [] { ++teardowns; });
    return extension.entry(get_proc_address, library, initialization);
}

// Teardown runs once the lowest level that was initialized is deinitialized: Core when Core was
// initialized explicitly, Scene when the library started at Scene.
TEST(Levels, TeardownRunsOnceTheLastLevelIsDeinitialized) {
    teardowns = 0;
    {
        Driver driver;
        ASSERT_TRUE(driver.load(&entry_with_teardown));
        driver.initialize(InitLevel::Core);
        driver.initialize(InitLevel::Scene);
        driver.initialize(InitLevel::Editor);
        driver.deinitialize(InitLevel::Editor);
        driver.deinitialize(InitLevel::Scene);
        EXPECT_EQ(teardowns, 0) << "the Core level is still initialized";
        driver.deinitialize(InitLevel::Core);
        // Deinitializing Core, the last level still up, runs teardown once.
        EXPECT_EQ(teardowns, 1);
    }
    // Started at the Scene level, the library is torn down with it.
    Driver driver;
    ASSERT_TRUE(driver.load(&entry_with_teardown));
    driver.initialize_levels();
    driver.shutdown();
    // The count is cumulative: one teardown from each driver.
    EXPECT_EQ(teardowns, 2);
    EXPECT_EQ(driver.errors(), Names{});
}

// ---------------------------------------------------------------- records

TEST(Records, ClassesWithBaseLevelAndCallbacks) {
    Driver driver;
    ASSERT_TRUE(driver.load(&demo::entry));
    driver.initialize_levels();
    struct Expected {
        const char* name;
        const char* base;
        InitLevel level;
    };
    // The base names come from CORVANE_CLASS and the levels from each class_hook.
    for (const Expected& e : {Expected{"Reporter", "RefCounted", InitLevel::Core},
                              Expected{"Counter", "Node", InitLevel::Scene},
                              Expected{"Echo", "Reporter", InitLevel::Scene}}) {
        const ClassDB::Entry* c = driver.classes().find_class(e.name);
        ASSERT_NE(c, nullptr) << e.name;
        EXPECT_EQ(c->record.base, e.base);
        EXPECT_EQ(c->record.level, e.level);
        // Every registered class carries both a create and a recreate callback.
        EXPECT_NE(c->record.create, nullptr);
        EXPECT_NE(c->record.recreate, nullptr);
    }
}

TEST(Records, MethodsInOrderWithNamesTypesAndFlags) {
    Driver driver;
    ASSERT_TRUE(driver.load(&demo::entry));
    driver.initialize_levels();

    // name, "param: type, ...", result, flags
    struct Expected {
        const char* name;
        const char* params;
        const char* result;
        uint32_t flags;
    };
    // The methods come in bind order. Flags are 5 for the const member functions and 1 for the
    // others.
    const Expected counter[] = {
        {"value", "", "int", 5},
        {"add", "amount: int", "void", 1},
        {"fog", "", "bool", 5},
        {"set_fog", "on: bool", "void", 1},
        {"entry", "index: int", "int", 5},
        {"add_then_fail", "amount: int", "void", 1},
        {"summary", "name: String, items: PackedInt32Array", "Dictionary", 5},
        {"picture", "width: int, height: int", "Image", 5},
    };
    const std::vector<MethodRecord>& methods = driver.classes().find_class("Counter")->methods;
    ASSERT_EQ(methods.size(), std::size(counter));
    for (size_t i = 0; i < methods.size(); ++i) {
        const MethodRecord& m = methods[i];
        std::string params;
        // Joins the parameters as "name: type" separated by ", ", which gives the empty string for
        // no parameters.
        for (const ParamInfo& p : m.params) params += (params.empty() ? "" : ", ") + p.name + ": " + p.type.name();
        EXPECT_EQ(m.class_name, "Counter");
        EXPECT_EQ(m.name, counter[i].name);
        EXPECT_EQ(params, counter[i].params) << m.name;
        // A method without a return value reports "void", and a `Ref<Image>` result reports
        // "Image".
        EXPECT_EQ(m.result.name(), counter[i].result) << m.name;
        EXPECT_EQ(m.flags, counter[i].flags) << m.name;
    }

    const MethodRecord* send = driver.method("Reporter", "send");
    ASSERT_NE(send, nullptr);
    // The whole ParamInfo values are compared, names and types together.
    EXPECT_EQ(send->params, (std::vector<ParamInfo>{{"url", {VariantType::String, {}}},
                                                    {"report", {VariantType::String, {}}}}));
    EXPECT_EQ(send->flags, 1u);
    // Echo's table holds only its own 18 echo methods; Reporter's are not copied into it.
    EXPECT_EQ(driver.classes().find_class("Echo")->methods.size(), 18u);
    // Methods of a base class are found through the derived class.
    EXPECT_EQ(driver.method("Echo", "poll"), driver.method("Reporter", "poll"));
    // Counter does not derive from Reporter, so `poll` is not found through it.
    EXPECT_EQ(driver.method("Counter", "poll"), nullptr);
}

// A class whose method table the engine refuses is not registered at all.
class Broken : public Node {
    CORVANE_CLASS(Broken, Node)

public:
    int64_t one() const { return 1; }
    static void bind_methods(ClassBinder<Broken>& b) {
        b.method<&Broken::one>("one");
        b.method<&Broken::one>("one");
    }
};

// A class whose base the engine does not know.
class Orphan : public demo::Counter {
    CORVANE_CLASS(Orphan, demo::Counter)

public:
    static void bind_methods(ClassBinder<Orphan>&) {}
};

bool broken_entry(GetProcAddress get_proc_address, LibraryHandle library, Initialization* initialization) {
    static constexpr ClassHook classes[] = {class_hook<Broken>(InitLevel::Scene), class_hook<Orphan>(InitLevel::Scene)};
    static ExtensionLibrary extension(InitLevel::Scene, classes);
    return extension.entry(get_proc_address, library, initialization);
}

TEST(Records, RefusedClassesLeaveNothingBehind) {
    Driver driver;
    ASSERT_TRUE(driver.load(&broken_entry));
    driver.initialize_levels();
    EXPECT_EQ(driver.classes().extension_classes(), Names{});
    // For each class in hook order, the cause comes first and the class refusal follows it.
    EXPECT_EQ(driver.errors(), (Names{
                                   "method Broken.one is already registered",
                                   "could not register class Broken",
                                   "class Orphan has an unknown base class Counter",
                                   "could not register class Orphan",
                               }));
}

TEST(ClassDB, RefusesDuplicatesAndUnknownNames) {
    // A fresh ClassDB already knows the engine class Node, so registering Node again is refused.
    ClassDB db;
    std::string error;
    auto create = []() -> Object* { return new Node(); };
    // The record's fields are name, base, level, create and recreate; recreate is null here.
    EXPECT_FALSE(db.register_class({"Node", "Object", InitLevel::Scene, create, nullptr}, error));
    EXPECT_EQ(error, "class Node is already registered");
    // An unknown base is refused; A is then accepted with Node as its base, and B with A.
    EXPECT_FALSE(db.register_class({"A", "Missing", InitLevel::Scene, create, nullptr}, error));
    EXPECT_TRUE(db.register_class({"A", "Node", InitLevel::Scene, create, nullptr}, error));
    EXPECT_TRUE(db.register_class({"B", "A", InitLevel::Scene, create, nullptr}, error));

    MethodRecord m;
    m.class_name = "Node";
    m.name = "f";
    m.call = [](const MethodRecord&, Object*, std::span<const Variant>, CallError&) { return Variant(); };
    m.ptrcall = [](const MethodRecord&, Object*, const void* const*, void*) { return true; };
    EXPECT_FALSE(db.register_method(m, error)) << "engine classes take no extension methods";
    m.class_name = "A";
    EXPECT_TRUE(db.register_method(m, error));
    // The same method on the same class a second time is refused.
    EXPECT_FALSE(db.register_method(m, error));

    // A class with a registered derived class cannot be removed, and engine classes cannot be
    // removed at all, so B has to go before A.
    EXPECT_FALSE(db.unregister_class("A", error));
    EXPECT_EQ(error, "class A still has the derived class B");
    EXPECT_FALSE(db.unregister_class("Node", error));
    EXPECT_TRUE(db.unregister_class("B", error));
    EXPECT_TRUE(db.unregister_class("A", error));
    EXPECT_EQ(db.find_class("A"), nullptr);
}

}  // namespace
}  // namespace corvane::engine
