// facedraw: draws one frame of a face package off screen, as the face
// player draws it (the face square as high as the view, centred), and writes
// it as a PNG. A developer tool for looking at faces without the application.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os/gl/GLContext.h"
#include "os/gl/GLLayer.h"
#include "os/gl/view_framebuffer.h"

namespace facedraw {

struct Options {
    std::string package;                        // the face package file
    std::string out;                            // PNG to write
    std::string expressions;                    // expression text; empty: the bundle's faceanim_horror.txt
    std::string resources;                      // texture files beside the application; empty: the bundle
    std::vector<std::pair<int, float>> weights; // expression index, weight
    std::vector<std::string> items;             // item folders whose parts the face wears (item_preview.h)
    float blink = 0.0f;                         // eyelid closure of both eyes, 0 open to 1 closed
    float look[2] = {0.0f, 0.0f};
    float turn[3] = {0.0f, 0.0f, 0.0f}; // head rotation about x, y and z in degrees, as the director hands it
    int width = 320;
    int height = 480;
    bool frameFace = false; // the face's eyes and mouth fill the middle of the picture
    bool contours = false;  // the fitted contours drawn over the frame
    bool verbose = false;   // the runtime's own lines on standard error
    bool help = false;      // --help was given: nothing else is read
};

// The usage lines, and the whole help: usage, what the tool prints, every
// option, an example.
extern const char* const kUsage;
std::string helpText();

// Reads the command line (argv[0] is the program). Ensures: true with
// `options` filled (or with `help` set), or false with `error` saying what is
// wrong.
bool parseArguments(int argc, const char* const* argv, Options& options, std::string& error);

// Checks what the drawing needs before anything is loaded: the package must
// be a face package, the expression text (the bundle's faceanim_horror.txt
// unless one is given), the resources folder and the texture files the
// package loader opens in it must exist. Ensures: true with the package's
// bytes and the expression text's and resources folder's paths; or false
// with `error` naming the file and what is wrong, in one line.
bool checkInputs(const Options& options, std::vector<uint8_t>& package, std::string& expressions,
    std::string& resources, std::string& error);

// Loads the package, sets the weights, blink and look, draws the frame and
// writes the PNG. Ensures: true, or false with `error` filled and no PNG
// written.
bool drawFace(const Options& options, std::string& error);

// An off-screen view as the display's: a current GL context drawing into a
// framebuffer of the layer's size with a 16-bit depth buffer, read back
// opaque. Released in the right order.
struct OffscreenFrame {
    std::unique_ptr<os::GLContext> context;
    std::shared_ptr<os::GLLayer> layer;
    os::GLViewFramebuffer framebuffer;

    // Ensures: true with the context current, or false with `error` filled.
    bool open(int width, int height, std::string& error);
    ~OffscreenFrame();
};

// A presented frame (RGBA, top row first) as PNG bytes, opaque; empty with
// `error` filled when it cannot be encoded.
std::vector<uint8_t> framePng(const os::GLSurface& frame, std::string& error);

} // namespace facedraw
