#pragma once

// Process-wide state of the display screen: the paths of the face it shows,
// set when a screen is made and kept until the next one replaces them, and
// the picker's selection. Main thread.

#include "app/state/shared_state.h"

#include <string>

// The face's Documents path without extension ("<Documents>/sample_face").
inline std::string displayFacePath;
// displayFacePath + ".data": the face package.
inline std::string displayFaceDataPath;
// displayFacePath + ".jpg": the thumbnail the display writes.
inline std::string displayFaceThumbPath;

// The face-part picker's tentative selection (special, expression, eyes,
// teeth, skin; -1 none for special and skin): copied from
// currentPartsSelection when the picker opens, written back only when the
// user confirms.
inline FacePartsSelection pickerPartsSelection = kDefaultPartsSelection;
