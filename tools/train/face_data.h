#pragma once

// The labelled photographs the trainers learn from: landmark files, the
// people behind them (for folds that hold out people, not photos) and the
// face-free images that give negative windows.
//
// A landmark file sits beside its photo as <photo stem>.landmarks.txt and
// holds one record a line ("#" starts a comment); coordinates are pixels of
// the file as stored, x right, y down:
//   image <file> <width> <height>
//   face <i> rect <x> <y> <w> <h> ...
//   key <i> eyeA <x> <y> eyeB <x> <y> mouth <x> <y> iod <d> spread <s>
//   dlib68 <i> x0 y0 ... x67 y67        (faceapi68 likewise)
//   human_<set> <i> x y ...
// eyeA is the eye with the smaller x, eyeB the one with the larger x; mouth
// is the centre of the inner lip contour.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace train {

struct Point {
    float x = 0;
    float y = 0;
};

constexpr int32_t kShapePoints = 68; // 0-16 jaw, 17-26 brows, 27-35 nose, 36-47 eyes, 48-67 mouth
constexpr int32_t kNoseTip = 30;
constexpr int32_t kJawFirst = 0;
constexpr int32_t kJawLast = 16;
constexpr int32_t kChin = 8;

struct LabelledFace {
    float rect[4] = {}; // x, y, w, h of the reference detector
    Point eyeA, eyeB;   // smaller x, larger x
    Point mouth;
    float iod = 0;
    bool hasKey = false;
    std::vector<Point> shape;      // the 68-point scheme, empty when absent
    std::vector<Point> silhouette; // face oval with forehead, empty when absent
};

struct LabelledPhoto {
    std::string path;   // the photo file
    std::string source; // folder of the set it comes from ("" for the top level)
    std::string group;  // who is shown: photos of one person share a group
    std::string people; // person labels of the set's table ("P012 P013"), empty when it has none
    std::string kind;   // "real", "real-videoframe", "painting", "mask", ...
    int32_t width = 0;
    int32_t height = 0;
    std::vector<LabelledFace> faces;
};

// Parses one landmark file. False with `error` set when the file cannot be
// read, a record is malformed or the image line is missing.
bool readLandmarkFile(const std::string& path, LabelledPhoto& photo, std::string& error);

// True for the kinds the face classifiers learn from (photographs and the
// synthetic average face; not paintings, drawings or masks).
bool isPhotographKind(const std::string& kind);

// Every labelled photo under root (the top level, extra/<source>/ and
// extra3/faces/<source>/), with its kind (from LICENSES.txt and the
// sources' files.tsv) and its group. Photos are sorted by path, so the order
// does not depend on the file system.
std::vector<LabelledPhoto> loadFaceSet(const std::string& root, std::string& error);

// The face-free images: root/negatives/**, root/extra3/negatives/**, then the
// installed paths listed in root/negatives_list.txt that exist on this
// machine; sorted by path. A picture that repeats one found before in that
// order (the same picture, whatever its file's size or encoding; see
// samePicture) is left out, so no picture counts twice or lands on both
// sides of a fold; `repeats`, when given, gets each left out with the one it
// repeats. `threads` decode the pictures. The `listed` further images (see
// readNegativeList) come after the set's, in their own sorted order and
// left out where they repeat one of the set, so the set's images keep their
// places (and their folds).
std::vector<std::string> loadNegativeSet(const std::string& root, int32_t threads = 3,
    std::vector<std::pair<std::string, std::string>>* repeats = nullptr, const std::vector<std::string>& listed = {});

// The face-free images a list file names as installed paths, one
// "package<TAB>path" line each (`#` starts a comment): each file that exists
// on this machine with its package, as (path, package). False, with a
// message in `error`, when the list cannot be read.
bool readNegativeList(
    const std::string& file, std::vector<std::pair<std::string, std::string>>& images, std::string& error);

// A small summary of a picture's content: its aspect ratio, the mean gray
// level of each cell of an 8 x 8 grid laid over the whole picture, and the
// share of its pixels at or below each of 32 gray levels (the cumulative
// histogram).
struct PictureFingerprint {
    static constexpr int32_t kCells = 8;
    static constexpr int32_t kLevels = 32;
    float aspect = 0; // width / height; 0 when the file does not decode
    float cells[kCells * kCells] = {};
    float levels[kLevels] = {};
};
PictureFingerprint pictureFingerprint(const std::string& path);

// True when two fingerprints show the same picture, also re-encoded, scaled,
// cropped a little or retouched, also in other colours (the face engine
// sees gray): aspect ratios within 3 %, the layouts of their grids
// correlated by at least 0.92 and their cumulative histograms apart by at
// most 0.04 on average. Pictures without layout (a grid of nearly one gray)
// are never taken for repeats.
bool samePicture(const PictureFingerprint& a, const PictureFingerprint& b);

// The source a photo comes from, for folds that hold out whole sources: its
// set folder, or for the top-level files the package prefix of their names
// ("npm_clm", "deb_ocv"). Photos of one source share camera, light and
// framing.
std::string photoSource(const LabelledPhoto& photo);

// The source of a face-free image: the folder it lies in (a set folder, or
// the installed package's folder).
std::string negativeSource(const std::string& path);

// True for the face-free photographs of animals (cats, dogs, birds, ...):
// the hard negatives whose false detections are counted on their own.
bool isAnimalPhoto(const std::string& path);

// Group of a photo: one person (or one set of people) per group. Video
// frames and every set whose photos may show the same people again are one
// group per set; the top-level files are grouped by the person named in
// their file names.
std::string personGroup(const std::string& source, const std::string& fileName);

// Assigns groups to `folds` folds, largest group first into the fold with the
// fewest faces so far (ties to the lower fold); deterministic.
std::map<std::string, int32_t> assignFolds(const std::vector<LabelledPhoto>& photos, int32_t folds);

// Folds that hold out whole sources: the photos' sources (photoSource) by
// their faces and the face-free images' sources (negativeSource) by their
// images, each spread as assignFolds spreads groups. Face-free images of a
// list (`listed`: path to package) have their package for source and are
// spread on their own, so that adding a list moves none of the set's
// sources to another fold.
struct SourceFolds {
    std::map<std::string, int32_t> photoSources;
    std::map<std::string, int32_t> negativeSources;
    std::map<std::string, int32_t> listedSources; // package to fold
    std::map<std::string, std::string> listed;    // path to package
    int32_t negativeFold(const std::string& path) const;
};
SourceFolds assignSourceFolds(const std::vector<LabelledPhoto>& photos, const std::vector<std::string>& negatives,
    int32_t folds, const std::map<std::string, std::string>& listed = {});

// The split of one source fold: `held` gets the fold's photos; `training`
// the photos of the other sources, less those that show a person the held
// photos show (the same people appear in several sources).
void splitBySource(const std::vector<LabelledPhoto>& photos, const SourceFolds& folds, int32_t fold,
    std::vector<LabelledPhoto>& training, std::vector<LabelledPhoto>& held);

// A face's head pose as the landmarks show it: roll of the eye line in
// degrees (photo coordinates, y down) and whether it is frontal (the nose tip
// lies in the middle 40 % between the eyes, and the jaw sides are within a
// factor two of each other). Faces without a 68-point shape count as frontal.
float rollDegrees(const LabelledFace& face);
bool isFrontal(const LabelledFace& face);

} // namespace train
