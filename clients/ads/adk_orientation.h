#pragma once

#include <optional>
#include <string>

// Orientations a full-screen ad screen may take.
namespace adk {

constexpr int AnyOrientation = 1;
constexpr int PortraitOrientation = 2;
constexpr int LandscapeOrientation = 3;

// The "o" parameter of an "open" message: "p" portrait, "l" landscape,
// anything else any.
inline int orientationFromParameter(const std::optional<std::string>& value)
{
    if (value == "p")
        return PortraitOrientation;
    if (value == "l")
        return LandscapeOrientation;
    return AnyOrientation;
}

}
