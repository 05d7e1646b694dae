/*
 * Exercises method calls on the demo extension's objects through a Driver: the fixture loads the
 * demo entry, initializes its levels and creates a Counter, and each test calls methods by name
 * with Variant arguments or through `ptrcall` with typed pointers. Every test then checks the
 * `CallResult` (its value, or its error kind and expected count) and the driver's error log.
 * `take_errors` returns the logged lines and empties the log, while `errors` only reads it, so a
 * test can check that a run of calls logged nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/demo.hpp"
#include "engine/driver.hpp"

namespace corvane::engine {
namespace {

using Names = std::vector<std::string>;

// Every test gets its own Driver with the demo library loaded and all its levels initialized, plus
// a fresh Counter whose value starts at 0.
class Calls : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure inside SetUp ends the test before its body runs, so no test runs against
        // a driver that failed to load.
        ASSERT_TRUE(driver.load(&demo::entry));
        driver.initialize_levels();
        // `instantiate` gives back a Variant holding the new object, or Nil for a class name it
        // does not know, as UnknownMethodOrMissingObject shows.
        counter = driver.instantiate("Counter");
        ASSERT_EQ(counter.type(), VariantType::Object);
    }
    // Reads the Counter's value through an ordinary by-name call, so that tests can see whether an
    // earlier body ran.
    int64_t value() { return *driver.call(counter, "value").value.get_if<int64_t>(); }

    Driver driver;
    Variant counter;
};

TEST_F(Calls, ByNameWithResults) {
    // Two adds, 5 then -2, leave 3.
    EXPECT_TRUE(driver.call(counter, "add", {5}).ok());
    EXPECT_TRUE(driver.call(counter, "add", {-2}).ok());
    EXPECT_EQ(driver.call(counter, "value").value, Variant(3));

    // The Array argument is converted to the declared PackedInt32Array parameter, and the
    // Dictionary's text form keeps the order in which `summary` inserted its keys.
    Driver::CallResult summary = driver.call(counter, "summary", {"north", Array{1, 2}});
    ASSERT_TRUE(summary.ok());
    EXPECT_EQ(to_text(summary.value), R"({ "name": "north", "items": [1, 2], "value": 3 })");

    // A 3 by 2 L8 image holds 6 bytes, and `picture` fills each of them with 7.
    Driver::CallResult picture = driver.call(counter, "picture", {3, 2});
    ASSERT_TRUE(picture.ok());
    Ref<Image> image = Ref<Image>::from_variant(picture.value);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->data(), PackedByteArray(6, 7));
    EXPECT_EQ(image->reference_count(), 2u);  // `picture` and `image`

    // Methods of a base class run on a derived object.
    Variant echo = driver.instantiate("Echo");
    // `send` and `poll` are bound on Reporter, and Echo derives from Reporter.
    EXPECT_TRUE(driver.call(echo, "send", {"ws://host", "report"}).ok());
    EXPECT_EQ(driver.call(echo, "poll").value, Variant("ws://host report"));
    EXPECT_EQ(driver.errors(), Names{});
}

// The argument count is checked against the declared parameters before anything runs; `value()`
// staying 0 proves that `add` never ran.
TEST_F(Calls, WrongArgumentCountIsRefusedBeforeTheBody) {
    Driver::CallResult extra = driver.call(counter, "value", {1});
    EXPECT_EQ(extra.error.kind, CallErrorKind::TooManyArguments);
    EXPECT_EQ(extra.error.expected, 0);
    Driver::CallResult missing = driver.call(counter, "add", {});
    EXPECT_EQ(missing.error.kind, CallErrorKind::TooFewArguments);
    EXPECT_EQ(missing.error.expected, 1);
    Driver::CallResult too_many = driver.call(counter, "add", {1, 2});
    EXPECT_EQ(too_many.error.kind, CallErrorKind::TooManyArguments);
    EXPECT_EQ(value(), 0) << "no body ran";
    // Each refusal logs one line of the form "Class.method: expected N arguments, got M", in the
    // order the calls were made.
    EXPECT_EQ(driver.take_errors(), (Names{"Counter.value: expected 0 arguments, got 1",
                                           "Counter.add: expected 1 arguments, got 0",
                                           "Counter.add: expected 1 arguments, got 2"}));
}

TEST_F(Calls, UnknownMethodOrMissingObject) {
    // An unknown method name gives InvalidMethod. Both Nil and a Variant that holds no object give
    // InstanceIsNull, and each of the three calls logs one line.
    EXPECT_EQ(driver.call(counter, "nothing").error.kind, CallErrorKind::InvalidMethod);
    EXPECT_EQ(driver.call(Variant(), "value").error.kind, CallErrorKind::InstanceIsNull);
    EXPECT_EQ(driver.call(Variant(5), "value").error.kind, CallErrorKind::InstanceIsNull);
    EXPECT_EQ(driver.take_errors().size(), 3u);
    EXPECT_TRUE(driver.instantiate("Nothing").is_nil());
}

TEST_F(Calls, BodyFailureIsReportedAndTheObjectStaysUsable) {
    driver.call(counter, "add", {4});
    // The Counter's entries are {10, 20, 30}, so index 1 gives 20.
    EXPECT_EQ(driver.call(counter, "entry", {1}).value, Variant(20));

    // A std::exception from inside the body (an index that names no entry).
    Driver::CallResult bad = driver.call(counter, "entry", {7});
    // `entries_.at(7)` throws `std::out_of_range`; the driver catches it, reports BodyFailed and
    // returns Nil.
    EXPECT_EQ(bad.error.kind, CallErrorKind::BodyFailed);
    EXPECT_TRUE(bad.value.is_nil());
    // Something that is no std::exception, thrown after the body changed the object.
    Driver::CallResult odd = driver.call(counter, "add_then_fail", {1});
    // `add_then_fail` adds 1 and then throws the int 42, which the driver also catches.
    EXPECT_EQ(odd.error.kind, CallErrorKind::BodyFailed);

    const Names errors = driver.take_errors();
    ASSERT_EQ(errors.size(), 2u);
    // `rfind(prefix, 0) == 0` is a starts-with test, because the text after the prefix comes from
    // the exception's message.
    EXPECT_EQ(errors[0].rfind("Counter.entry failed: ", 0), 0u) << errors[0];
    // A thrown value that is not a std::exception is logged as "unknown failure".
    EXPECT_EQ(errors[1], "Counter.add_then_fail failed: unknown failure");

    // Later calls work on the object as the bodies left it.
    EXPECT_EQ(value(), 5);
    EXPECT_TRUE(driver.call(counter, "add", {10}).ok());
    EXPECT_EQ(value(), 15);
    EXPECT_EQ(driver.call(counter, "entry", {2}).value, Variant(30));
    EXPECT_EQ(driver.errors(), Names{});
}

TEST_F(Calls, OffTheMainThreadIsRefused) {
    Driver::CallResult add;
    Driver::CallResult read;
    bool ptr_ok = true;
    // The lambda captures by reference, and `join` comes before any read, so the results are
    // complete when the checks run.
    std::thread other([&] {
        add = driver.call(counter, "add", {5});
        read = driver.call(counter, "value");
        int64_t amount = 1;
        const void* args[] = {&amount};
        // `ptrcall` reports only success or failure, so a refusal shows up as false.
        ptr_ok = driver.ptrcall(counter.as_object(), "add", args, nullptr);
    });
    other.join();
    EXPECT_EQ(add.error.kind, CallErrorKind::WrongThread);
    EXPECT_EQ(read.error.kind, CallErrorKind::WrongThread);
    EXPECT_TRUE(read.value.is_nil());
    EXPECT_FALSE(ptr_ok);
    // The Counter still holds 0, so the guard stopped all three calls, the typed one included,
    // before their bodies ran.
    EXPECT_EQ(value(), 0) << "no body ran";
    // The typed call is logged with the same text as the by-name calls.
    EXPECT_EQ(driver.take_errors(), (Names{"Counter.add: called off the main thread",
                                           "Counter.value: called off the main thread",
                                           "Counter.add: called off the main thread"}));
}

// `ptrcall` takes an array of pointers to values of each parameter's C++ type (int64_t for int,
// String, PackedInt32Array) and a pointer to storage of the result's type. A nullptr stands for no
// arguments or for a void result.
TEST_F(Calls, TypedPointerCalls) {
    Object* object = counter.as_object();
    int64_t amount = 6;
    const void* add_args[] = {&amount};
    EXPECT_TRUE(driver.ptrcall(object, "add", add_args, nullptr));
    int64_t result = 0;
    EXPECT_TRUE(driver.ptrcall(object, "value", nullptr, &result));
    EXPECT_EQ(result, 6);

    String name = "south";
    PackedInt32Array items = {9};
    const void* summary_args[] = {&name, &items};
    Dictionary summary;
    EXPECT_TRUE(driver.ptrcall(object, "summary", summary_args, &summary));
    EXPECT_EQ(summary.get("name", {}), Variant("south"));

    int64_t index = 99;
    const void* entry_args[] = {&index};
    // Index 99 throws inside the body; `ptrcall` returns false and logs one line.
    EXPECT_FALSE(driver.ptrcall(object, "entry", entry_args, &result)) << "the guard covers typed calls too";
    EXPECT_EQ(driver.take_errors().size(), 1u);
}

// `recreate` rebuilds the native object with its constructor defaults: the value goes back to 0
// and fog back to true, whatever calls set before.
TEST_F(Calls, RecreateRebuildsTheNativeObject) {
    driver.call(counter, "add", {9});
    driver.call(counter, "set_fog", {false});
    driver.recreate(counter.as_object());
    EXPECT_EQ(value(), 0);
    EXPECT_EQ(driver.call(counter, "fog").value, Variant(true));

    // A reference-counted object keeps its references across re-creation.
    Variant reporter = driver.instantiate("Reporter");
    Variant second = reporter;
    driver.call(reporter, "send", {"a", "b"});
    // `reporter` and `second` each hold one reference.
    auto* counted = reporter.as_object()->as_ref_counted();
    ASSERT_EQ(counted->reference_count(), 2u);
    driver.recreate(reporter.as_object());
    // The count is unchanged, but `poll` returns the default String, so the text stored by `send`
    // did not survive re-creation.
    EXPECT_EQ(counted->reference_count(), 2u);
    EXPECT_EQ(driver.call(second, "poll").value, Variant(""));
}

TEST_F(Calls, NodesLiveUntilFreed) {
    // A Counter is a Node and not reference counted, so it lives until `driver.free` deletes it.
    Object* node = counter.as_object();
    driver.free(node);
    EXPECT_EQ(driver.errors(), Names{});
    driver.free(node);  // a second free is refused, not a double delete
    // The refused second free logs exactly one line.
    EXPECT_EQ(driver.take_errors().size(), 1u);
}

}  // namespace
}  // namespace corvane::engine
