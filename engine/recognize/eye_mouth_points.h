#pragma once

// The three points the detection finds and the user confirms: both eyes and
// the mouth, in work-normalised coordinates (work pixels / 512, y up; see
// recognition_state.h).
namespace engine {

struct WorkPoint {
    float x = 0;
    float y = 0;
    bool operator==(const WorkPoint&) const = default;
};

struct EyeMouthPoints {
    WorkPoint eye0; // the eye with the larger x (the right one in the picture)
    WorkPoint eye1;
    WorkPoint mouth;
    bool operator==(const EyeMouthPoints&) const = default;
};

} // namespace engine
