#pragma once

// The ad client's built-in images as Base64 PNG text (RGBA), single and
// double density, made by tools/mkadimages.
namespace adk_intrinsic_image_data {

extern const char* const kBrowserBack;      // 27 x 27
extern const char* const kBrowserBack2x;    // 54 x 54
extern const char* const kBrowserForward;   // 27 x 27
extern const char* const kBrowserForward2x; // 54 x 54
extern const char* const kCloseButton;      // 25 x 25
extern const char* const kCloseButton2x;    // 50 x 50

}
