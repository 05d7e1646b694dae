#pragma once
// A small extension for the engine layer's tests: a reference-counted class at
// the Core level, a node and a class derived from the Core class at the Scene
// level, and an entry that loads them like a real extension library.

#include <array>
#include <stdexcept>
#include <vector>

#include "engine/binding.hpp"
#include "engine/extension.hpp"
#include "engine/image.hpp"

namespace corvane::engine::demo {

/// Core level: a reference-counted object with a little state.
class Reporter : public RefCounted {
    CORVANE_CLASS(Reporter, RefCounted)

public:
    void send(const String& url, const String& report) { last_ = url + " " + report; }
    String poll() { return last_; }

    static void bind_methods(ClassBinder<Reporter>& b) {
        b.method<&Reporter::send>("send", "url", "report");
        b.method<&Reporter::poll>("poll");
    }

private:
    String last_;
};

/// Scene level: a node whose methods cover results, const and mutating calls and failures.
class Counter : public Node {
    CORVANE_CLASS(Counter, Node)

public:
    int64_t value() const { return value_; }
    void add(int64_t amount) { value_ += amount; }
    bool fog() const { return fog_; }
    void set_fog(bool on) { fog_ = on; }
    /// Reads a list entry; an index outside the list throws, as a bad id would.
    int64_t entry(int64_t index) const { return entries_.at(static_cast<size_t>(index)); }
    /// Changes the value, then fails with something that is no std::exception.
    void add_then_fail(int64_t amount) {
        value_ += amount;
        throw 42;
    }
    Dictionary summary(const String& name, const PackedInt32Array& items) const {
        return Dictionary{{"name", name}, {"items", items}, {"value", value_}};
    }
    Ref<Image> picture(int64_t width, int64_t height) const {
        PackedByteArray bytes(static_cast<size_t>(width * height), uint8_t{7});
        Ref<Image> image = Image::create_from_data(static_cast<int32_t>(width), static_cast<int32_t>(height), false,
                                                   Image::Format::L8, std::move(bytes));
        if (!image) throw std::runtime_error("valid image data");
        return image;
    }

    static void bind_methods(ClassBinder<Counter>& b) {
        b.method<&Counter::value>("value");
        b.method<&Counter::add>("add", "amount");
        b.method<&Counter::fog>("fog");
        b.method<&Counter::set_fog>("set_fog", "on");
        b.method<&Counter::entry>("entry", "index");
        b.method<&Counter::add_then_fail>("add_then_fail", "amount");
        b.method<&Counter::summary>("summary", "name", "items");
        b.method<&Counter::picture>("picture", "width", "height");
    }

private:
    int64_t value_ = 0;
    bool fog_ = true;
    std::vector<int64_t> entries_ = {10, 20, 30};
};

/// Scene level, derived from the Core class: echoes one argument of every engine type.
class Echo : public Reporter {
    CORVANE_CLASS(Echo, Reporter)

public:
    bool echo_bool(bool v) const { return v; }
    int64_t echo_int(int64_t v) const { return v; }
    double echo_float(double v) const { return v; }
    String echo_string(const String& v) const { return v; }
    Vector2 echo_vector2(Vector2 v) const { return v; }
    Vector2i echo_vector2i(Vector2i v) const { return v; }
    Vector3 echo_vector3(Vector3 v) const { return v; }
    Color echo_color(Color v) const { return v; }
    Array echo_array(const Array& v) const { return v; }
    Dictionary echo_dictionary(const Dictionary& v) const { return v; }
    PackedByteArray echo_bytes(const PackedByteArray& v) const { return v; }
    PackedInt32Array echo_int32s(const PackedInt32Array& v) const { return v; }
    PackedInt64Array echo_int64s(const PackedInt64Array& v) const { return v; }
    PackedStringArray echo_strings(const PackedStringArray& v) const { return v; }
    PackedVector2Array echo_vector2s(const PackedVector2Array& v) const { return v; }
    PackedVector3Array echo_vector3s(const PackedVector3Array& v) const { return v; }
    Ref<Image> echo_image(const Ref<Image>& v) const { return v; }
    Node* echo_node(Node* v) const { return v; }

    static void bind_methods(ClassBinder<Echo>& b) {
        b.method<&Echo::echo_bool>("echo_bool", "v");
        b.method<&Echo::echo_int>("echo_int", "v");
        b.method<&Echo::echo_float>("echo_float", "v");
        b.method<&Echo::echo_string>("echo_string", "v");
        b.method<&Echo::echo_vector2>("echo_vector2", "v");
        b.method<&Echo::echo_vector2i>("echo_vector2i", "v");
        b.method<&Echo::echo_vector3>("echo_vector3", "v");
        b.method<&Echo::echo_color>("echo_color", "v");
        b.method<&Echo::echo_array>("echo_array", "v");
        b.method<&Echo::echo_dictionary>("echo_dictionary", "v");
        b.method<&Echo::echo_bytes>("echo_bytes", "v");
        b.method<&Echo::echo_int32s>("echo_int32s", "v");
        b.method<&Echo::echo_int64s>("echo_int64s", "v");
        b.method<&Echo::echo_strings>("echo_strings", "v");
        b.method<&Echo::echo_vector2s>("echo_vector2s", "v");
        b.method<&Echo::echo_vector3s>("echo_vector3s", "v");
        b.method<&Echo::echo_image>("echo_image", "v");
        b.method<&Echo::echo_node>("echo_node", "v");
    }
};

inline constexpr std::array<ClassHook, 3> kDemoClasses = {
    class_hook<Reporter>(InitLevel::Core),
    class_hook<Counter>(InitLevel::Scene),
    class_hook<Echo>(InitLevel::Scene),
};

/// The demo library's entry; like a real extension it asks for the Scene level as its minimum.
inline bool entry(GetProcAddress get_proc_address, LibraryHandle library, Initialization* initialization) {
    static ExtensionLibrary extension(InitLevel::Scene, kDemoClasses);
    return extension.entry(get_proc_address, library, initialization);
}

}  // namespace corvane::engine::demo
