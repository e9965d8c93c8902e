#pragma once

#include <cstdio>
#include <string>

namespace mkres {

// A number with six decimals and the C locale's decimal point, as the engine
// reads its text tables.
inline std::string decimal(double v)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

} // namespace mkres
