#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

// Readable one-line descriptions of objects for logs and debugging: the class
// name and the object's hash, then each instance variable with its value.
//
// C++ has no reflection, so a class hands its instance variables over itself,
// in declaration order, each value already typed by one of the Value makers:
//
//     std::string Foo::description() const
//     {
//         return DescriptionBuilder::reflectDescription("Foo", DescriptionBuilder::hashOf(this), {
//             { "count", DescriptionBuilder::Value::integer(m_count) },
//             { "name", DescriptionBuilder::Value::string(m_name) },
//         });
//     }
class DescriptionBuilder {
public:
    // The text of one value, made by the maker of its kind.
    class Value {
    public:
        // A class or selector: its name.
        static Value name(std::string_view name);
        // A zero-terminated C string; null gives "(null)".
        static Value cString(const char* text);
        // An object that describes itself: its description as it stands.
        static Value object(std::string description);
        // A string object: the text in double quotes; none gives "<null>".
        static Value string(const std::optional<std::string>& text);
        // The null object: "<null>".
        static Value null();
        // An object that has no description of its own: "<ClassName: 0xhash>".
        static Value anonymousObject(std::string_view className, uintptr_t hash);
        // Any C++ object behind a pointer: null gives "<null>"; an object with a
        // `description()` member gives that; any other object its class name
        // and address.
        template<typename T>
        static Value objectAt(const T* object);

        // A C++ boolean: "true" or "false".
        static Value boolean(bool value);
        // A BOOL flag (a char): "YES" when set, else "NO".
        static Value yesNo(bool value);
        // An unsigned char, written as the character itself.
        static Value character(unsigned char value);
        static Value integer(long long value);
        static Value unsignedInteger(unsigned long long value);
        // float (widened to double) or double: six decimals ("%f").
        static Value real(double value);
        static Value pointer(const void* pointer);

        // The platform's records, in their usual string forms:
        // "{x, y}", "{w, h}", "{{x, y}, {w, h}}", "{location, length}",
        // "[a, b, c, d, tx, ty]" and "{top, left, bottom, right}".
        static Value point(double x, double y);
        static Value size(double width, double height);
        static Value rect(double x, double y, double width, double height);
        static Value range(unsigned long long location, unsigned long long length);
        static Value affineTransform(double a, double b, double c, double d, double tx, double ty);
        static Value edgeInsets(double top, double left, double bottom, double right);
        // Any other record: nothing is written (the variable's name stays).
        static Value record();
        // A value of a kind the builder does not know: its type written out.
        static Value unknown(std::string_view typeName);

        const std::string& text() const { return m_text; }

    private:
        explicit Value(std::string text)
            : m_text(std::move(text))
        {
        }
        static std::string demangledName(const std::type_info& type);

        std::string m_text;
    };

    struct Ivar {
        std::string name;
        Value value;
    };

    // The hash of an object that does not define its own: its address.
    static uintptr_t hashOf(const void* object) { return reinterpret_cast<uintptr_t>(object); }

    // The description by style:
    //   1: "<Class: 0xhash;\n" then "name = value" separated by ";\n", then ">"
    //   2: "<Class: 0xhash; " then the values alone separated by "; ", then ">"
    //   3: "<Class; " then "name = value" separated by "; ", then ">"
    //   4: "<" then the values alone separated by "; ", then ">"
    //   0 and any other: "<Class: 0xhash; " then "name = value" separated by "; ", then ">"
    static std::string reflectDescription(
        std::string_view className, uintptr_t hash, const std::vector<Ivar>& ivars, int style = 0);
};

template<typename T>
DescriptionBuilder::Value DescriptionBuilder::Value::objectAt(const T* object)
{
    if (!object)
        return null();
    if constexpr (requires {
                      {
                          object->description()
                          } -> std::convertible_to<std::string>;
                  })
        return Value(std::string(object->description()));
    else
        return anonymousObject(demangledName(typeid(*object)), hashOf(object));
}
