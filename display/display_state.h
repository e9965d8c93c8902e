#pragma once

// Process-wide paths of the face the display shows, set when a display
// screen is made and kept until the next one replaces them. Main thread.

#include <string>

// The face's Documents path without extension ("<Documents>/sample_face").
inline std::string displayFacePath;
// displayFacePath + ".data": the face package.
inline std::string displayFaceDataPath;
// displayFacePath + ".jpg": the thumbnail the display writes.
inline std::string displayFaceThumbPath;
