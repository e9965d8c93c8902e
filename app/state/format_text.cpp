/*
 * Scans the text once, resuming behind each inserted value, so the work stops at the first missing
 * place or value.
 */
#include "app/state/format_text.h"

namespace app {

std::string formatText(std::string text, std::initializer_list<std::string_view> values)
{
    size_t at = 0;
    for (std::string_view value : values) {
        at = text.find("%@", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        at += value.size();
    }
    return text;
}

}
