/*
 * Turns typed values into text and joins them into one description of an object. A maker fixes the
 * text of its value at once, so a Value is afterwards just a string and reflectDescription needs
 * to know nothing about types. Points, rectangles and the like are put together from number(),
 * which keeps full precision, while real() has six fixed decimals. No state is kept between calls.
 */
#include "engine/synthesis/DescriptionBuilder.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace {

// Declared apart from its definition to carry the attribute: the compiler then checks the
// arguments from the second on against the printf format in the first.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // Measuring uses up an argument list, so it runs on a copy and leaves the original for the
    // writing pass.
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative length, vsnprintf's sign of an error, gives empty text just as zero does.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The size passed counts the terminating zero, which lands on the one the string already keeps
    // after its last character.
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    return text;
}

// Numbers inside the record forms: shortest text that reads back exactly
// ("320", "0.5", "0.33000001311302185").
std::string number(double value)
{
    // 17 significant digits bring any finite double back exactly and %g drops trailing zeros: 2.5
    // stays "2.5", while 0.1 becomes "0.10000000000000001".
    return format("%.17g", value);
}

} // namespace

using Value = DescriptionBuilder::Value;

Value Value::name(std::string_view name)
{
    return Value(std::string(name));
}

Value Value::cString(const char* text)
{
    return Value(text ? std::string(text) : std::string("(null)"));
}

Value Value::object(std::string description)
{
    return Value(std::move(description));
}

Value Value::string(const std::optional<std::string>& text)
{
    return text ? Value("\"" + *text + "\"") : null();
}

Value Value::null()
{
    return Value("<null>");
}

Value Value::anonymousObject(std::string_view className, uintptr_t hash)
{
    // A string_view need not end in a zero, so its length goes along as the precision, which
    // printf takes as an int.
    return Value(format("<%.*s: 0x%" PRIxPTR ">", static_cast<int>(className.size()), className.data(), hash));
}

Value Value::boolean(bool value)
{
    return Value(value ? "true" : "false");
}

Value Value::yesNo(bool value)
{
    return Value(value ? "YES" : "NO");
}

Value Value::character(unsigned char value)
{
    return Value(std::string(1, static_cast<char>(value)));
}

Value Value::integer(long long value)
{
    return Value(std::to_string(value));
}

Value Value::unsignedInteger(unsigned long long value)
{
    return Value(std::to_string(value));
}

Value Value::real(double value)
{
    return Value(format("%f", value));
}

Value Value::pointer(const void* pointer)
{
    return Value(format("%p", pointer));
}

Value Value::point(double x, double y)
{
    return Value("{" + number(x) + ", " + number(y) + "}");
}

Value Value::size(double width, double height)
{
    return Value("{" + number(width) + ", " + number(height) + "}");
}

Value Value::rect(double x, double y, double width, double height)
{
    return Value("{" + point(x, y).text() + ", " + size(width, height).text() + "}");
}

Value Value::range(unsigned long long location, unsigned long long length)
{
    return Value("{" + std::to_string(location) + ", " + std::to_string(length) + "}");
}

Value Value::affineTransform(double a, double b, double c, double d, double tx, double ty)
{
    return Value("[" + number(a) + ", " + number(b) + ", " + number(c) + ", " + number(d) + ", " + number(tx) + ", " +
        number(ty) + "]");
}

Value Value::edgeInsets(double top, double left, double bottom, double right)
{
    return Value("{" + number(top) + ", " + number(left) + ", " + number(bottom) + ", " + number(right) + "}");
}

Value Value::record()
{
    return Value(std::string());
}

Value Value::unknown(std::string_view typeName)
{
    return Value(std::string(typeName));
}

std::string Value::demangledName(const std::type_info& type)
{
    // __cxa_demangle returns memory from malloc, hence std::free as the deleter; if it fails, the
    // mangled name is used.
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

std::string DescriptionBuilder::reflectDescription(
    std::string_view className, uintptr_t hash, const std::vector<Ivar>& ivars, int style)
{
    const int nameLength = static_cast<int>(className.size());
    std::string text;
    switch (style) {
    case 1:
        text = format("<%.*s: 0x%" PRIxPTR ";\n", nameLength, className.data(), hash);
        break;
    case 3:
        text = format("<%.*s; ", nameLength, className.data());
        break;
    case 4:
        text = "<";
        break;
    default:
        text = format("<%.*s: 0x%" PRIxPTR "; ", nameLength, className.data(), hash);
        break;
    }
    const char* separator = style == 1 ? ";\n" : "; ";
    const bool withNames = style != 2 && style != 4;
    for (size_t i = 0; i < ivars.size(); ++i) {
        // Separators stand only between variables. Except in style 4 the opening brings its own,
        // so an empty list in style 0 gives "<Empty: 0xff; >".
        if (i > 0)
            text += separator;
        if (withNames)
            text += ivars[i].name + " = ";
        text += ivars[i].value.text();
    }
    text += ">";
    return text;
}
