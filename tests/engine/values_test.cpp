/*
 * Checks how Variants convert to declared parameter types when a call is made, and the value types
 * underneath those calls. Table-driven tests call Echo's one-parameter echo methods and compare
 * either the value the body received or the InvalidArgument error. Further tests cover object
 * class checks, the printed refusal, `convert_to`, Dictionary ordering and key equality, Variant
 * type identity, reference counts, text form and `Color::from_html`.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "engine/demo.hpp"
#include "engine/driver.hpp"
#include "engine/image.hpp"
#include "engine/variant.hpp"

namespace corvane::engine {
namespace {

// ---------------------------------------------------------------- conversions of call arguments

struct ConversionCase {
    const char* method;  // an echo method of the demo class Echo, one parameter of the declared type
    Variant argument;
    std::optional<Variant> accepted;  // the value the body receives, or nullopt for a call error
};

// Each test gets a driver with the demo library fully initialized and one Echo object.
class ArgumentConversion : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(driver.load(&demo::entry));
        driver.initialize_levels();
        echo = driver.instantiate("Echo");
    }
    Driver driver;
    Variant echo;
};

TEST_F(ArgumentConversion, TableOfArgumentsAndDeclaredTypes) {
    // Two to the power 63 is exactly representable as a double. Its negation equals INT64_MIN and
    // is accepted, while the positive value is one past INT64_MAX and is refused.
    const double two63 = 9223372036854775808.0;
    const auto refused = std::nullopt;
    // Some of the rules in the table: a bool never becomes a number, and a number never becomes a
    // bool. Floats become ints only when whole and in range. A Vector2 becomes a Vector2i only
    // when whole and inside 32 bits, so 1e10 is refused. Packed elements must fit their element
    // type, so bytes run from 0 to 255.
    const ConversionCase cases[] = {
        // bool: only a bool.
        {"echo_bool", true, Variant(true)},
        {"echo_bool", 1, refused},
        {"echo_bool", 0.0, refused},
        {"echo_bool", "true", refused},
        {"echo_bool", Variant(), refused},
        // int: an int, or a whole finite float inside 64 bits.
        {"echo_int", -5, Variant(-5)},
        {"echo_int", 3.0, Variant(3)},
        {"echo_int", -two63, Variant(std::numeric_limits<int64_t>::min())},
        {"echo_int", two63, refused},
        {"echo_int", 2.5, refused},
        {"echo_int", std::nan(""), refused},
        {"echo_int", std::numeric_limits<double>::infinity(), refused},
        {"echo_int", true, refused},
        {"echo_int", "5", refused},
        {"echo_int", Variant(), refused},
        // float: a float or an int.
        {"echo_float", 0.25, Variant(0.25)},
        {"echo_float", 7, Variant(7.0)},
        {"echo_float", false, refused},
        {"echo_float", "0.5", refused},
        // String: only a String.
        {"echo_string", "text", Variant("text")},
        {"echo_string", 5, refused},
        {"echo_string", Variant(), refused},
        // Vectors.
        {"echo_vector2", Vector2{1.5f, 2.0f}, Variant(Vector2{1.5f, 2.0f})},
        {"echo_vector2", Vector2i{3, -4}, Variant(Vector2{3.0f, -4.0f})},
        {"echo_vector2", Vector3{1, 2, 3}, refused},
        {"echo_vector2i", Vector2i{3, -4}, Variant(Vector2i{3, -4})},
        {"echo_vector2i", Vector2{3.0f, -4.0f}, Variant(Vector2i{3, -4})},
        {"echo_vector2i", Vector2{3.5f, 0.0f}, refused},
        {"echo_vector2i", Vector2{1e10f, 0.0f}, refused},
        {"echo_vector3", Vector3{1, 2, 3}, Variant(Vector3{1, 2, 3})},
        {"echo_vector3", Vector2{1, 2}, refused},
        {"echo_color", Color{1, 0, 1, 1}, Variant(Color{1, 0, 1, 1})},
        {"echo_color", "#ff00ff", refused},
        // Array: an Array, or a packed array element by element.
        {"echo_array", Array{1, "a"}, Variant(Array{1, "a"})},
        {"echo_array", PackedInt32Array{4, 5}, Variant(Array{4, 5})},
        {"echo_array", PackedStringArray{"x"}, Variant(Array{"x"})},
        {"echo_array", Dictionary{}, refused},
        {"echo_dictionary", Dictionary{{"k", 1}}, Variant(Dictionary{{"k", 1}})},
        {"echo_dictionary", Array{}, refused},
        // Packed arrays: themselves, compatible packed arrays, Arrays of convertible elements.
        {"echo_bytes", PackedByteArray{0, 255}, Variant(PackedByteArray{0, 255})},
        {"echo_bytes", Array{0, 255.0}, Variant(PackedByteArray{0, 255})},
        {"echo_bytes", Array{256}, refused},
        {"echo_bytes", Array{-1}, refused},
        {"echo_int32s", PackedInt32Array{-1, 2}, Variant(PackedInt32Array{-1, 2})},
        {"echo_int32s", PackedInt64Array{-2147483648LL, 2147483647LL},
         Variant(PackedInt32Array{-2147483647 - 1, 2147483647})},
        {"echo_int32s", PackedInt64Array{2147483648LL}, refused},
        {"echo_int32s", Array{1, 2.0}, Variant(PackedInt32Array{1, 2})},
        {"echo_int32s", Array{1, "2"}, refused},
        {"echo_int32s", Array{true}, refused},
        {"echo_int64s", PackedInt64Array{1LL << 40}, Variant(PackedInt64Array{1LL << 40})},
        {"echo_int64s", PackedInt32Array{3, 4}, Variant(PackedInt64Array{3, 4})},
        {"echo_int64s", Array{3, 4}, Variant(PackedInt64Array{3, 4})},
        {"echo_int64s", Array{}, Variant(PackedInt64Array{})},
        {"echo_int64s", Array{3, Variant()}, refused},
        {"echo_int64s", PackedByteArray{1}, refused},
        {"echo_int64s", 3, refused},
        {"echo_strings", PackedStringArray{"a", "b"}, Variant(PackedStringArray{"a", "b"})},
        {"echo_strings", Array{"a", "b"}, Variant(PackedStringArray{"a", "b"})},
        {"echo_strings", Array{"a", 1}, refused},
        {"echo_vector2s", Array{Vector2{1, 2}, Vector2i{3, 4}}, Variant(PackedVector2Array{{1, 2}, {3, 4}})},
        {"echo_vector2s", Array{1}, refused},
        {"echo_vector3s", Array{Vector3{1, 2, 3}}, Variant(PackedVector3Array{{1, 2, 3}})},
        {"echo_vector3s", PackedVector2Array{{1, 2}}, refused},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(std::string(c.method) + "(" + type_name(c.argument.type()).data() + " " + to_text(c.argument) +
                     ")");
        // Passing a single argument means a refusal always points at argument 0.
        Driver::CallResult r = driver.call(echo, c.method, {c.argument});
        if (c.accepted) {
            EXPECT_TRUE(r.ok());
            EXPECT_EQ(r.value, *c.accepted) << to_text(r.value);
            // The type is compared as well, because only the type check would catch a value that
            // compares equal but has the wrong type.
            EXPECT_EQ(r.value.type(), c.accepted->type());
        } else {
            EXPECT_EQ(r.error.kind, CallErrorKind::InvalidArgument);
            EXPECT_EQ(r.error.argument, 0);
            // The `expected` field carries the declared parameter's VariantType as an integer,
            // read here from the method's record.
            EXPECT_EQ(r.error.expected, static_cast<int32_t>(driver.method("Echo", c.method)->params[0].type.type));
            EXPECT_TRUE(r.value.is_nil());
        }
    }
}

TEST_F(ArgumentConversion, ObjectsMustBeOfTheDeclaredClass) {
    // A 1 by 1 L8 image with its one byte.
    Ref<Image> image = Image::create_from_data(1, 1, false, Image::Format::L8, {9});
    Variant counter = driver.instantiate("Counter");
    Variant reporter = driver.instantiate("Reporter");

    Driver::CallResult same = driver.call(echo, "echo_image", {Variant(image)});
    ASSERT_TRUE(same.ok());
    // The object itself is passed through, so the pointer is the same one.
    EXPECT_EQ(same.value.as_object(), image.get());

    // Nil and a null reference stand for a null object.
    EXPECT_EQ(driver.call(echo, "echo_image", {Variant()}).value.as_object(), nullptr);
    // A Variant holding a null Object pointer is accepted for an object parameter, just as Nil is.
    EXPECT_TRUE(driver.call(echo, "echo_image", {Variant(static_cast<Object*>(nullptr))}).ok());

    // A derived class passes (Counter is a Node), an unrelated one does not.
    EXPECT_EQ(driver.call(echo, "echo_node", {counter}).value.as_object(), counter.as_object());
    // Reporter is not a Node, Counter is not an Image, and an int is not an object at all.
    EXPECT_EQ(driver.call(echo, "echo_node", {reporter}).error.kind, CallErrorKind::InvalidArgument);
    EXPECT_EQ(driver.call(echo, "echo_image", {counter}).error.kind, CallErrorKind::InvalidArgument);
    EXPECT_EQ(driver.call(echo, "echo_image", {5}).error.kind, CallErrorKind::InvalidArgument);
}

TEST_F(ArgumentConversion, RefusalIsPrintedWithTheParameter) {
    // Empties the log of anything that SetUp logged.
    driver.take_errors();
    Variant counter = driver.instantiate("Counter");
    // The int 1 is refused for the bool parameter `on`.
    Driver::CallResult r = driver.call(counter, "set_fog", {1});
    EXPECT_EQ(r.error.kind, CallErrorKind::InvalidArgument);
    EXPECT_EQ(driver.call(counter, "fog").value, Variant(true)) << "the body did not run";
    // The message counts arguments from 1, while `error.argument` counts from 0.
    EXPECT_EQ(driver.take_errors(),
              std::vector<std::string>{"Counter.set_fog: argument 1 (on) cannot be converted from int to bool"});
}

// ---------------------------------------------------------------- conversions used by bodies

TEST(Convert, ArrayOfIntegersToPackedInt64Array) {
    // `convert_to` returns an optional, and one element that fails to convert makes the whole
    // result nullopt.
    EXPECT_EQ(convert_to<PackedInt64Array>(Array{3, 4}), (PackedInt64Array{3, 4}));
    EXPECT_EQ(convert_to<PackedInt64Array>(Array{3, "x"}), std::nullopt);
    EXPECT_EQ(convert_to<bool>(Variant(1)), std::nullopt);
    EXPECT_EQ(convert_to<bool>(Variant(true)), true);
}

// ---------------------------------------------------------------- Dictionary

TEST(Dictionary, KeepsInsertionOrderAndPlaceOfExistingKeys) {
    // Keys keep the order of their first insertion.
    Dictionary d;
    d.set("b", 1);
    d.set("a", 2);
    d.set(3, "three");
    d.set("b", 10);  // existing key: new value, same place
    d["c"] = 4;      // new key through operator[]: at the end
    d["a"] = 20;

    // That leaves four keys, in the order b, a, 3, c.
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d.key_at(0), Variant("b"));
    EXPECT_EQ(d.key_at(1), Variant("a"));
    EXPECT_EQ(d.key_at(2), Variant(3));
    EXPECT_EQ(d.key_at(3), Variant("c"));
    EXPECT_EQ(to_text(d), R"({ "b": 10, "a": 20, 3: "three", "c": 4 })");
    // `get` returns the given default for a missing key.
    EXPECT_EQ(d.get("missing", -1), Variant(-1));
    EXPECT_FALSE(d.has("missing"));
}

TEST(Dictionary, KeysCompareByTypeAndValue) {
    // Keys match only with the same type and value. 1, 1.0, true, "1" and [1] stay five keys; the
    // two NaNs are one key, and -0.0 and 0.0 are one key, which makes 7.
    Dictionary d;
    d.set(1, "int");
    d.set(1.0, "float");
    d.set(true, "bool");
    d.set("1", "string");
    d.set(Array{1}, "array");
    d.set(std::nan(""), "nan");
    d.set(std::nan(""), "nan again");
    d.set(-0.0, "minus zero");
    d.set(0.0, "zero");  // -0.0 and 0.0 are one key
    EXPECT_EQ(d.size(), 7u);
    EXPECT_EQ(d.get(1, {}), Variant("int"));
    EXPECT_EQ(d.get(1.0, {}), Variant("float"));
    EXPECT_EQ(d.get(Array{1}, {}), Variant("array"));
    EXPECT_EQ(d.get(std::nan(""), {}), Variant("nan again"));
    // Setting 0.0 replaced the value stored under -0.0, so looking up -0.0 finds "zero".
    EXPECT_EQ(d.get(-0.0, {}), Variant("zero"));
}

TEST(Dictionary, ManyKeysStayFindableAndOrdered) {
    Dictionary d;
    // 7919 shares no factor with 1000, so i * 7919 % 1000 visits every number from 0 to 999 once;
    // for example, i = 2 gives 15838 % 1000 = 838.
    for (int i = 0; i < 1000; ++i) d.set(i * 7919 % 1000, i);
    for (int i = 0; i < 1000; ++i) d.set(i, -i);  // every key exists already
    ASSERT_EQ(d.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        // Key i sits where the first loop put it, with the value the second loop gave it.
        EXPECT_EQ(d.key_at(static_cast<size_t>(i)), Variant(i * 7919 % 1000));
        EXPECT_EQ(d.get(i, {}), Variant(-i));
    }
    // Changes to the copy leave the original's size untouched.
    Dictionary copy = d;
    copy.set("new", 1);
    EXPECT_EQ(d.size(), 1000u);
    EXPECT_EQ(copy.size(), 1001u);
    EXPECT_EQ(copy.get(999, {}), Variant(-999));
}

// ---------------------------------------------------------------- values

TEST(Variant, IntBoolAndFloatStayDistinct) {
    EXPECT_EQ(Variant(1).type(), VariantType::Int);
    EXPECT_EQ(Variant(true).type(), VariantType::Bool);
    EXPECT_EQ(Variant(1.0).type(), VariantType::Float);
    EXPECT_EQ(Variant(1.0f).type(), VariantType::Float);
    // A `uint8_t` becomes an Int, and a `float` becomes a Float like a `double` does.
    EXPECT_EQ(Variant(uint8_t{200}).type(), VariantType::Int);
    EXPECT_EQ(Variant("x").type(), VariantType::String);
    // Equality compares the type too, so 1, true and 1.0 are three different values.
    EXPECT_FALSE(Variant(1) == Variant(true));
    EXPECT_FALSE(Variant(1) == Variant(1.0));
}

TEST(Variant, ReferenceCountedObjectsLiveWhileHeld) {
    // The Ref holds one reference. The Variant `a` and the two copies in `list` add three more,
    // making 4, and all of them go away with the scope.
    Ref<Image> image = make_ref<Image>();
    Image* raw = image.get();
    EXPECT_EQ(raw->reference_count(), 1u);
    {
        Variant a(image);
        Array list{a, a};
        EXPECT_EQ(raw->reference_count(), 4u);
        EXPECT_EQ(Ref<Image>::from_variant(list[1]).get(), raw);
        // A Variant holding no object gives a null Ref.
        EXPECT_TRUE(Ref<Image>::from_variant(Variant(5)).is_null());
    }
    EXPECT_EQ(raw->reference_count(), 1u);
}

TEST(Variant, TextForm) {
    // Whole floats keep ".0", very small and very large ones use exponent form, and Nil and a null
    // object both print "<null>". Strings appear without quotes on their own but quoted inside
    // arrays and dictionaries.
    const std::pair<Variant, const char*> cases[] = {
        {Variant(), "<null>"},
        {true, "true"},
        {5, "5"},
        {-12, "-12"},
        {1.0, "1.0"},
        {-3.0, "-3.0"},
        {0.1, "0.1"},
        {2.5e-7, "2.5e-07"},
        {1e20, "1e+20"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
        {"pack.toml", "pack.toml"},
        {Vector2{1.0f, 0.1f}, "(1.0, 0.1)"},
        {Vector2i{3, -4}, "(3, -4)"},
        {Vector3{1.5f, 0.0f, -2.0f}, "(1.5, 0.0, -2.0)"},
        {Color{1.0f, 0.0f, 0.5f, 1.0f}, "(1.0, 0.0, 0.5, 1.0)"},
        {Array{1, "a", Array{}}, R"([1, "a", []])"},
        {Dictionary{}, "{}"},
        {Dictionary{{"k", Dictionary{{1, "v"}}}}, R"({ "k": { 1: "v" } })"},
        {PackedByteArray{1, 2}, "[1, 2]"},
        {PackedStringArray{"a"}, R"(["a"])"},
        {PackedVector2Array{{1, 2}}, "[(1.0, 2.0)]"},
        {Variant(static_cast<Object*>(nullptr)), "<null>"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(to_text(value), text);
    Ref<Image> image = make_ref<Image>();
    // A reference-counted object prints as its class name in angle brackets.
    EXPECT_EQ(to_text(Variant(image)), "<Image>");
}

TEST(Color, FromHtml) {
    const float third = 0x33 / 255.0f;
    // The "#" is optional and hex digits can be either case. Three or four digits double each
    // digit, so 3 stands for 0x33; a fourth or eighth digit is alpha, and alpha is 1 otherwise.
    // Any other length, a non-hex digit, a second "#" or surrounding spaces give nullopt.
    const std::pair<const char*, std::optional<Color>> cases[] = {
        {"#ff00ff", Color{1, 0, 1, 1}},
        {"FF00FF", Color{1, 0, 1, 1}},
        {"#336699", Color{third, 0x66 / 255.0f, 0x99 / 255.0f, 1}},
        {"#aBcDeF", Color{0xab / 255.0f, 0xcd / 255.0f, 0xef / 255.0f, 1}},
        {"#3f0", Color{third, 1, 0, 1}},
        {"#3f08", Color{third, 1, 0, 0x88 / 255.0f}},
        {"#00000080", Color{0, 0, 0, 0x80 / 255.0f}},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"#ff00f", std::nullopt},
        {"#ff00ff0", std::nullopt},
        {"#gg00ff", std::nullopt},
        {"##ff00ff", std::nullopt},
        {" #ff00ff", std::nullopt},
        {"#ff00ff ", std::nullopt},
        {"red", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // Compares optionals, so refusal and the exact Color are both checked.
        EXPECT_EQ(Color::from_html(text), expected);
    }
}

}  // namespace
}  // namespace corvane::engine
