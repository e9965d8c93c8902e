#pragma once

#include <cstdarg>
#include <string>

namespace os {

// The text printf makes of `format` and its arguments.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As formatString, with the arguments of a variadic caller (`arguments` is
// used up, as by vsnprintf).
std::string formatStringV(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

}
