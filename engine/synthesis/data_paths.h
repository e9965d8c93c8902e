#pragma once

// Filling the engine's data paths, and the synthesis templates.
//
// The face engine opens its data files through the fixed path buffers of
// engine/detect/engine_paths.h; it never searches the bundle itself. The
// synthesis controller fills them once at its creation through
// setUpEngineData() (or the three steps makeRkDataPath, makeNeuDataPath and
// makeSynthOnlyPath, in this order).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/detect/engine_paths.h"

namespace engine {

// Holds the expression text "faceanim.txt".
constexpr const char* kSynthesisDirectory = "RIZuz/Synthesis";
// Holds the archives "<name>.zip" of the three synthesis templates, each with
// one entry called <name>.
constexpr const char* kTemplateDirectory = "RIZuz/Synthesis/Template";
constexpr const char* kZmTemplateName = "zm.data";
constexpr const char* kZm2TemplateName = "zm2.data";
constexpr const char* kZmapTemplateName = "zmap.data";

// A square 8-bit template: side x side values, one per pixel of the template
// bitmap, rows in file order.
struct TemplateBitmap {
    int32_t side = 0;
    std::vector<uint8_t> pixels;
};

constexpr int32_t kZmapValueCount = 4096;

// Templates unpacked by makeSynthOnlyPath for the face texture generation.
inline TemplateBitmap zmTemplate;       // from "zm.data"
inline TemplateBitmap zm2Template;      // from "zm2.data"
inline std::vector<int32_t> zmapValues; // kZmapValueCount values from "zmap.data"

// One recognition data file: the path buffer that receives its bundle path,
// and the file's place inside the bundle.
struct EngineResource {
    char* buffer;
    std::string directory; // relative to the resource directory
    std::string name;
    std::string type;

    // directory/name.type
    std::string relativePath() const { return directory + "/" + name + "." + type; }
};

// The files of makeRkDataPath (the classifiers: face/0_20, face/0, face/20,
// eye) and of makeNeuDataPath (perceptron weights, side-shape bitmaps, head
// template, jaw prior, mean contour), each list in the order the buffers are
// filled. The bundle generator writes exactly these files.
std::vector<EngineResource> classifierResources();
std::vector<EngineResource> recognitionResources();

// Each function below returns 0 on success. On failure it returns 1, leaves
// a message naming the file and the fault in `error` and prints it on
// standard error.
//
// `resourceDirectory` is the bundle's resource directory (the one holding
// "RIZuz"); `temporaryDirectory` the application's tmp directory (a trailing
// "/" is allowed). Neither function changes the working directory.

// Fills boostParamPaths.
int32_t makeRkDataPath(const std::string& resourceDirectory, std::string& error);

// Fills the other recognition buffers. A resource missing from the bundle
// still gets its path (the loaders that read it report it by name), with a
// warning on standard error.
int32_t makeNeuDataPath(const std::string& resourceDirectory, std::string& error);

// Removes a stale FaceData.prm from the temporary directory, fills the work
// file buffers and unpacks "zm.data", "zm2.data" and "zmap.data" from their
// archives in "RIZuz/Synthesis/Template" into zmTemplate, zm2Template and
// zmapValues. A missing, unreadable or malformed template archive fails, and
// leaves the tables as they were. Ensures that the temporary directory holds
// none of the archives' files afterwards. When the temporary directory
// cannot be written (read-only, full), the message says so and `cause`, when
// given, receives the errno; otherwise it receives 0.
int32_t makeSynthOnlyPath(const std::string& resourceDirectory, const std::string& temporaryDirectory,
    std::string& error, int* cause = nullptr);

// The three steps in order; stops at the first failure. This is the entry
// point of the controller's creation. `cause` as for makeSynthOnlyPath.
int32_t setUpEngineData(const std::string& resourceDirectory, const std::string& temporaryDirectory, std::string& error,
    int* cause = nullptr);

// The same for the application: the main bundle's resources and the
// sandbox's tmp directory.
int32_t setUpEngineData(std::string& error, int* cause = nullptr);

// Template decoders, exposed for the set-up's tests. Return false with
// `error` set when the file is shorter than its format needs or, for the
// bitmaps, when it is not a square 24-bit bitmap with unpadded rows.
bool decodeTemplateBitmap(const std::vector<uint8_t>& file, TemplateBitmap& out, std::string& error);
bool decodeZmapValues(const std::vector<uint8_t>& file, std::vector<int32_t>& out, std::string& error);

} // namespace engine
