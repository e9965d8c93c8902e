/*
 * Formats in two passes, one to measure the text and one to write it.
 */
#include "os/core/string_format.h"

#include <cstdio>

namespace os {

std::string formatString(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatStringV(format, arguments);
    va_end(arguments);
    return text;
}

std::string formatStringV(const char* format, va_list arguments)
{
    // Measuring uses up a va_list, so it gets a copy and the writing pass the original.
    va_list copy;
    va_copy(copy, arguments);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // Covers both empty output and a formatting error.
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

}
