// facetrain: trains the face engine's data from labelled photos.
//
//   facetrain classifiers --data DIR --out RESOURCES [--seed N] [--jobs N] [--quick] [--limit N]
//                         [--faces-from RESOURCES]
//       trains the face trunk, face branches and eye classifiers on every
//       labelled photo and writes them under RESOURCES in the bundle layout
//       (--faces-from: the face classifiers of those resources, only the
//       eye classifier trained over them; --trunk-caps N,N,... and
//       --branch-caps N,N,...: the most learners of each first stage of the
//       face trunk and branches; --trunk-stages N, --branch-stages N)
//   facetrain nets --data DIR --out RESOURCES [--fold K [--folds N]] [--seed N] [--quick] [--limit N]
//       trains the stage-1 mouth and brow nets and writes their weight files
//       (--fold: on the other folds only)
//   facetrain eyenets --data DIR --out RESOURCES [--fold K [--folds N]] [--seed N] [--quick]
//       trains the stage-2 eye point nets (EyeOrg corners and lids) and
//       writes them under RESOURCES (--fold: on the other folds only)
//   facetrain eyeerror --data DIR --resources RESOURCES [--fold K [--folds N]]
//       median error of the six eye points the eye fitting finds with the
//       nets of RESOURCES (--fold: on the held-out part)
//   facetrain eyecrossval --data DIR --base BUNDLE --work DIR [--folds N] [--by person|source] [--seed N] [--quick]
//       cross-validates the eye point nets: per fold, nets trained on the
//       other folds into a copy of BUNDLE, measured on the held-out faces
//       beside the nets tools/mkres makes in code
//   facetrain jawnets --data DIR --out RESOURCES [--fold K [--folds N]] [--seed N] [--quick]
//       trains the stage-2 jaw nets (AgoOrg2 chin and side nets) with the
//       jaw template of RESOURCES and writes them there
//   facetrain jawcrossval --data DIR --base BUNDLE --work DIR [--folds N] [--by person|source] [--seed N] [--quick]
//       cross-validates the jaw nets as eyecrossval the eye nets; the error
//       is the mean distance of a face's jaw points 3 to 10
//   facetrain priors --data DIR --out RESOURCES [--limit N]
//       builds the side-shape bitmaps, the jaw template, the chin-depth
//       prior and the mean head outline from the labelled jaws and ovals
//   facetrain crossval --data DIR --work DIR [--folds N] [--by person|source] [--only K] [--measure] [--seed N]
//                      [--jobs N] [--quick] [--limit N] [--faces-from WORK]
//       trains the classifiers and the stage-1 nets once per fold on the
//       other folds (people held out together, or with --by source whole
//       sources) and measures detection and the mouth on the held-out
//       photos and face-free images (--only: one fold alone; --measure: the
//       folds' data are in DIR already, only the measurement runs;
//       --faces-from: each fold's face classifiers from WORK/foldK of an
//       earlier cross-validation, only the eye classifier trained)
//   facetrain evaluate --data DIR --resources RESOURCES [--fold K [--folds N] [--by person|source]]
//                      [--within SUBDIR] [--jobs N] [--limit N]
//       measures the classifiers and mouth nets under RESOURCES on every
//       labelled photo (or on the held-out part of cross-validation fold K;
//       --within: only the photos and images below SUBDIR of the set)
//   facetrain mouths --data DIR --resources RESOURCES [--fold K [--folds N] [--by person|source]]
//                    [--application] [--out DIR]
//       where the nets of RESOURCES put each frontal face's mouth, stage 1's
//       point and the middle of the mouth line, from the reference eyes (or,
//       with --application, from the eyes detected in the application's view
//       of the photo), and the line's ends against the labelled lip
//       corners: the distribution of the errors, the faces more than
//       0.15 eye distances off or off the labelled outer lips, and with --out
//       a picture of each face more than 0.15 off (green the label, red
//       stage 1, blue the line)
//   facetrain madeup --out DIR [--seed N] [--count N]
//       writes the first made-up face-free pictures (charts, diagrams,
//       text, windows, drawings, processed images) as PNG files, to look at
//   facetrain margin --resources RESOURCES [--face X] [--eye X]
//       raises the last stage threshold of the two face branches by --face
//       and of the eye classifier by --eye, in place (fewer false detections
//       for fewer faces found; crossval and evaluate measure the trade)
//
// DIR is the training set (photos with .landmarks.txt files, extra/,
// extra3/, negatives/, negatives_list.txt); every command takes
// --exclude SUBDIR to leave a folder of it out, and --more-negatives FILE to
// add the face-free images a list names as installed paths
// (tools/train/face_free_photos.txt; scripts/install-deps --train). Progress goes to standard
// error, results to standard output.

#include "engine/synthesis/data_paths.h"
#include "os/data/atomic_file.h"
#include "os/graphics/image_codec.h"
#include "os/graphics/surface.h"
#include "tools/mkres/perceptron_weights.h"
#include "tools/train/cascade_training.h"
#include "tools/train/evaluation.h"
#include "tools/train/eye_training.h"
#include "tools/train/face_data.h"
#include "tools/train/jaw_training.h"
#include "tools/train/made_up_pictures.h"
#include "tools/train/mouth_errors.h"
#include "tools/train/photo.h"
#include "tools/train/resource_files.h"
#include "tools/train/stage1_training.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Arguments {
    std::string command;
    std::map<std::string, std::string> values;
    bool has(const std::string& k) const { return values.count(k) != 0; }
    std::string get(const std::string& k, const std::string& fallback = "") const
    {
        const auto it = values.find(k);
        return it == values.end() ? fallback : it->second;
    }
    int32_t number(const std::string& k, int32_t fallback) const
    {
        return has(k) ? std::atoi(get(k).c_str()) : fallback;
    }
};

int usage()
{
    std::fprintf(stderr,
        "usage: facetrain classifiers --data DIR --out RESOURCES [--seed N] [--jobs N] [--quick] [--limit N] "
        "[--faces-from RESOURCES]\n"
        "       facetrain nets --data DIR --out RESOURCES [--fold K [--folds N]] [--seed N] [--quick] [--limit N]\n"
        "       facetrain eyenets --data DIR --out RESOURCES [--fold K [--folds N]] [--seed N] [--quick]\n"
        "       facetrain eyeerror --data DIR --resources RESOURCES [--fold K [--folds N]]\n"
        "       facetrain eyecrossval --data DIR --base BUNDLE --work DIR [--folds N] [--by person|source] [--seed N] "
        "[--quick]\n"
        "       facetrain jawnets --data DIR --out RESOURCES [--fold K [--folds N]] [--seed N] [--quick]\n"
        "       facetrain jawcrossval --data DIR --base BUNDLE --work DIR [--folds N] [--by person|source] [--seed N] "
        "[--quick]\n"
        "       facetrain priors --data DIR --out RESOURCES [--limit N]\n"
        "       facetrain crossval --data DIR --work DIR [--folds N] [--by person|source] [--only K] [--measure] "
        "[--seed N] [--jobs N] [--quick] [--limit N] [--faces-from WORK]\n"
        "       facetrain glasses --data DIR --out DIR [--seed N] [--count N]\n"
        "       facetrain evaluate --data DIR --resources RESOURCES [--fold K [--folds N] [--by person|source]] "
        "[--within SUBDIR] [--jobs N] [--limit N]\n"
        "       facetrain mouths --data DIR --resources RESOURCES [--fold K [--folds N] [--by person|source]] "
        "[--application] [--out DIR]\n"
        "       facetrain madeup --out DIR [--seed N] [--count N]\n"
        "       facetrain margin --resources RESOURCES [--face X] [--eye X]\n"
        "every command also takes --exclude SUBDIR, which leaves that folder of the set out;\n"
        "classifiers and crossval also take --glasses SHARE and --eye-glasses SHARE, the shares of the face\n"
        "classifiers' and the eye classifier's faces drawn with glasses (0 to 1; the eye's is the faces' unless "
        "given)\n"
        "classifiers and crossval also take --trunk-caps N,N,... and --branch-caps N,N,..., the most learners of\n"
        "each of the first stages of the face trunk and of both face branches, and --trunk-stages N and\n"
        "--branch-stages N, their stage counts\n");
    return 2;
}

bool parse(int argc, char** argv, Arguments& a)
{
    if (argc < 2)
        return false;
    a.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string key = argv[i];
        if (key.rfind("--", 0) != 0)
            return false;
        if (key == "--quick" || key == "--measure" || key == "--application") {
            a.values[key] = "1";
        } else if (i + 1 < argc) {
            a.values[key] = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

void log(const std::string& line)
{
    static const auto start = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "[%7.1fs] %s\n", seconds, line.c_str());
}

struct DataSet {
    std::vector<train::LabelledPhoto> photos;
    std::vector<std::string> negatives;
    std::map<std::string, std::string> listed; // face-free images of --more-negatives: path to package
};

bool loadData(const Arguments& a, DataSet& d)
{
    std::string error;
    d.photos = train::loadFaceSet(a.get("--data"), error);
    if (d.photos.empty()) {
        std::fprintf(stderr, "facetrain: no labelled photos in %s %s\n", a.get("--data").c_str(), error.c_str());
        return false;
    }
    std::vector<std::pair<std::string, std::string>> listed;
    if (a.has("--more-negatives") && !train::readNegativeList(a.get("--more-negatives"), listed, error)) {
        std::fprintf(stderr, "facetrain: %s\n", error.c_str());
        return false;
    }
    std::vector<std::string> listedPaths;
    for (const auto& [path, package] : listed)
        listedPaths.push_back(path);
    std::vector<std::pair<std::string, std::string>> repeats;
    d.negatives = train::loadNegativeSet(a.get("--data"), a.number("--jobs", 3), &repeats, listedPaths);
    for (const auto& [path, package] : listed)
        if (std::find(d.negatives.begin(), d.negatives.end(), path) != d.negatives.end())
            d.listed[path] = package;
    for (const auto& [repeat, first] : repeats)
        log("left out, the same picture as " + first + ": " + repeat);
    if (a.has("--exclude")) {
        // The set as it was before a folder of it was added.
        const std::string prefix = (std::filesystem::path(a.get("--data")) / a.get("--exclude")).string() + "/";
        std::erase_if(d.photos, [&](const train::LabelledPhoto& p) { return p.path.rfind(prefix, 0) == 0; });
        std::erase_if(d.negatives, [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
    }
    if (const int32_t limit = a.number("--limit", 0); limit > 0) {
        // An even spread over the sorted lists, so a small subset still
        // holds several sources.
        auto thin = [limit](auto& v) {
            if (v.size() <= static_cast<size_t>(limit))
                return;
            std::remove_reference_t<decltype(v)> kept;
            for (int32_t i = 0; i < limit; ++i)
                kept.push_back(v[i * v.size() / limit]);
            v = std::move(kept);
        };
        thin(d.photos);
        thin(d.negatives);
    }
    size_t faces = 0;
    for (const auto& p : d.photos)
        faces += p.faces.size();
    log("labelled photos: " + std::to_string(d.photos.size()) + " (" + std::to_string(faces) +
        " faces), face-free images: " + std::to_string(d.negatives.size()));
    return true;
}

// The training and held-out parts of cross-validation fold k: by person
// groups, or with --by source by whole sources.
struct FoldSplit {
    std::function<void(int32_t k, DataSet& training, DataSet& held)> split;
    std::function<std::string(int32_t k)> describe;
};

FoldSplit foldSplit(const Arguments& a, const DataSet& d, int32_t folds)
{
    if (a.get("--by", "person") == "source") {
        const auto sources =
            std::make_shared<train::SourceFolds>(train::assignSourceFolds(d.photos, d.negatives, folds, d.listed));
        return {[&d, sources](int32_t k, DataSet& training, DataSet& held) {
                    train::splitBySource(d.photos, *sources, k, training.photos, held.photos);
                    for (const std::string& n : d.negatives)
                        (sources->negativeFold(n) == k ? held : training).negatives.push_back(n);
                },
            [sources](int32_t k) {
                std::string out = "held-out sources:";
                for (const auto* map : {&sources->photoSources, &sources->negativeSources, &sources->listedSources})
                    for (const auto& [source, fold] : *map)
                        if (fold == k)
                            out += " " + source;
                return out;
            }};
    }
    const std::map<std::string, int32_t> faceFold = train::assignFolds(d.photos, folds);
    const std::vector<int32_t> negativeFold = train::negativeFolds(d.negatives, folds);
    return {[&d, faceFold, negativeFold](int32_t k, DataSet& training, DataSet& held) {
                for (const auto& p : d.photos)
                    (faceFold.at(p.group) == k ? held : training).photos.push_back(p);
                for (size_t i = 0; i < d.negatives.size(); ++i)
                    (negativeFold[i] == k ? held : training).negatives.push_back(d.negatives[i]);
            },
        [](int32_t) { return std::string(); }};
}

// Keeps the training part (held = false) or the held-out part of fold
// --fold of --folds (5), by person or with --by source by source, when --fold
// is given; then, with --within SUBDIR, only the photos and face-free images
// below that folder of the set.
void selectFold(const Arguments& a, DataSet& d, bool held)
{
    if (const int32_t fold = a.number("--fold", -1); fold >= 0) {
        DataSet training, heldOut;
        foldSplit(a, d, a.number("--folds", 5)).split(fold, training, heldOut);
        d = held ? std::move(heldOut) : std::move(training);
    }
    if (!a.has("--within"))
        return;
    const std::string prefix = (std::filesystem::path(a.get("--data")) / a.get("--within")).string() + "/";
    std::erase_if(d.photos, [&](const train::LabelledPhoto& p) { return p.path.rfind(prefix, 0) != 0; });
    std::erase_if(d.negatives, [&](const std::string& n) { return n.rfind(prefix, 0) != 0; });
}

// A number argument, written whole ("2", "-1.5", "0.3") and finite; false
// with a one-line message otherwise.
bool numberArgument(const Arguments& a, const char* key, float& value)
{
    const std::string text = a.get(key, "0");
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value)) {
        std::fprintf(stderr, "facetrain: %s wants a number, not \"%s\"\n", key, text.c_str());
        return false;
    }
    return true;
}

train::CascadeOptions options(const Arguments& a)
{
    train::CascadeOptions o = a.has("--quick") ? train::CascadeOptions::quick() : train::CascadeOptions::full();
    o.seed = static_cast<uint32_t>(a.number("--seed", 1));
    // Shares of the face windows and of the eye classifier's faces drawn with
    // glasses; the eye's share is the faces' unless given.
    auto share = [&](const char* key, float& value) {
        if (a.has(key) && (!numberArgument(a, key, value) || value < 0 || value > 1))
            throw std::invalid_argument(std::string(key) + " is a share of the faces, from 0 to 1");
    };
    share("--glasses", o.glassesShare);
    o.eyeGlassesShare = o.glassesShare;
    share("--eye-glasses", o.eyeGlassesShare);
    // Cost caps: the most learners of each of the first stages of the trunk
    // and of both branches, and their stage counts.
    auto caps = [&](const char* key, std::vector<int32_t>& out) {
        if (!a.has(key))
            return;
        out.clear();
        std::istringstream list(a.get(key));
        for (std::string item; std::getline(list, item, ',');) {
            char* end = nullptr;
            const long n = std::strtol(item.c_str(), &end, 10);
            if (item.empty() || *end != '\0' || n < 1 || n > 100000)
                throw std::invalid_argument(std::string(key) + " is a list of learner counts such as 10,15,20");
            out.push_back(static_cast<int32_t>(n));
        }
    };
    caps("--trunk-caps", o.trunk.stageMaxLearners);
    caps("--branch-caps", o.branch.stageMaxLearners);
    auto stages = [&](const char* key, int32_t& out) {
        if (a.has(key) && (out = a.number(key, 0)) < 1)
            throw std::invalid_argument(std::string(key) + " is a stage count of at least 1");
    };
    stages("--trunk-stages", o.trunk.maxStages);
    stages("--branch-stages", o.branch.maxStages);
    const int32_t jobs = a.number("--jobs", 3);
    o.threads = jobs;
    for (train::StagePlan* p : {&o.trunk, &o.branch, &o.eye})
        p->threads = jobs;
    return o;
}

void printFigures(const char* title, const train::Figures& f)
{
    auto rate = [](int32_t n, int32_t d) { return d > 0 ? 100.0 * n / d : 0.0; };
    std::printf("%s\n", title);
    std::printf("  frontal faces within reach, each in its own view: %d of %d found (%.1f %%)\n", f.facesFound, f.faces,
        rate(f.facesFound, f.faces));
    std::printf("  photos with a reachable frontal face (application view): %d of %d (%.1f %%)\n", f.photosFound,
        f.photos, rate(f.photosFound, f.photos));
    std::printf("  detections in face photos matching no labelled face: %d\n", f.photoOtherDetections);
    std::printf("  false detections per face-free image: %.3f (%d in %d)\n",
        f.negativeImages > 0 ? static_cast<double>(f.falseDetections) / f.negativeImages : 0.0, f.falseDetections,
        f.negativeImages);
    std::printf("  false detections on photographs of animals: %d in %d\n", f.animalFalseDetections, f.animalImages);
    std::printf("  frontal faces tilted 10 and 20 degrees either way: %d of %d found (%.1f %%), median eye error "
                "%.4f eye distances\n",
        f.tiltedFound, f.tiltedFaces, rate(f.tiltedFound, f.tiltedFaces), train::median(f.tiltedEyeErrors));
    std::printf("  photos with a face found turned a quarter, a half or three quarters: %d of %d (%.1f %%)\n",
        f.turnedDetections, f.turnedPhotos, rate(f.turnedDetections, f.turnedPhotos));
    std::printf("  median eye error: %.4f eye distances (%zu eyes)\n", train::median(f.eyeErrors), f.eyeErrors.size());
    // An eye on the brow or beside the photo's eye is off by more than an
    // iris, which the median does not show.
    constexpr float kEyeMiss = 0.1f;
    std::printf("  eyes more than %.2f eye distances off: %zu of %zu\n", kEyeMiss,
        train::countAbove(f.eyeErrors, kEyeMiss), f.eyeErrors.size());
    if (!f.mouthErrors.empty() || !f.referenceMouthErrors.empty()) {
        std::printf("  median mouth error: %.4f eye distances (%zu mouths)\n", train::median(f.mouthErrors),
            f.mouthErrors.size());
        std::printf("  median mouth error from the reference eyes: %.4f eye distances (%zu mouths)\n",
            train::median(f.referenceMouthErrors), f.referenceMouthErrors.size());
        // A mouth placed on the nose or the chin is off by more than a lip's
        // height, which the medians do not show.
        constexpr float kMouthMiss = 0.15f;
        std::printf("  mouths more than %.2f eye distances off: %zu of %zu, from the reference eyes %zu of %zu\n",
            kMouthMiss, train::countAbove(f.mouthErrors, kMouthMiss), f.mouthErrors.size(),
            train::countAbove(f.referenceMouthErrors, kMouthMiss), f.referenceMouthErrors.size());
    }
    for (const std::string& path : f.falsePaths)
        std::fprintf(stderr, "  false detection: %s\n", path.c_str());
    for (const std::string& face : f.missedFaces)
        std::fprintf(stderr, "  missed: %s\n", face.c_str());
    std::fflush(stdout);
}

// The four classifiers trained on d; with --faces-from the face classifiers
// are read from `faces` (a resource directory) and only the eye classifier
// is trained over them.
bool trainOrReuseFaces(
    const Arguments& a, const DataSet& d, const std::string& faces, train::TrainedClassifiers& c, std::string& error)
{
    if (!a.has("--faces-from")) {
        c = train::trainClassifiers(d.photos, d.negatives, options(a), log);
        return true;
    }
    if (!train::readFaceClassifiers(faces, c, error))
        return false;
    train::trainEyeClassifier(d.photos, d.negatives, options(a), log, c);
    return true;
}

int classifiers(const Arguments& a)
{
    DataSet d;
    if (!a.has("--out") || !loadData(a, d))
        return usage();
    std::string error;
    train::TrainedClassifiers c;
    if (!trainOrReuseFaces(a, d, a.get("--faces-from", ""), c, error) ||
        !train::writeClassifiers(c, a.get("--out"), error)) {
        std::fprintf(stderr, "facetrain: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& line : c.report)
        std::printf("%s\n", line.c_str());
    return 0;
}

train::Stage1Options netOptions(const Arguments& a)
{
    train::Stage1Options o = a.has("--quick") ? train::Stage1Options::quick() : train::Stage1Options::full();
    o.seed = static_cast<uint32_t>(a.number("--seed", 1));
    o.plan.seed = o.seed;
    return o;
}

int nets(const Arguments& a)
{
    DataSet d;
    if (!a.has("--out") || !loadData(a, d))
        return usage();
    selectFold(a, d, false);
    const train::Stage1Nets n = train::trainStage1Nets(d.photos, netOptions(a), log);
    std::string error;
    if (!train::writeStage1Nets(n, a.get("--out"), error)) {
        std::fprintf(stderr, "facetrain: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int priors(const Arguments& a)
{
    DataSet d;
    if (!a.has("--out") || !loadData(a, d))
        return usage();
    std::string report, error;
    if (!train::writeShapePriors(d.photos, a.get("--out"), report, error)) {
        std::fprintf(stderr, "facetrain: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", report.c_str());
    return 0;
}

train::EyeNetOptions eyeNetOptions(const Arguments& a)
{
    train::EyeNetOptions o = a.has("--quick") ? train::EyeNetOptions::quick() : train::EyeNetOptions::full();
    o.seed = static_cast<uint32_t>(a.number("--seed", 1));
    return o;
}

train::EyeNets trainEyeNets(const std::vector<train::LabelledPhoto>& photos, const Arguments& a)
{
    train::QuietStdout quiet;
    return train::trainEyeNets(photos, eyeNetOptions(a), log);
}

// Eye point errors with the EyeOrg nets of a resource directory, of the
// faces upright or at the given tilts.
std::vector<float> eyeErrors(
    const std::vector<train::LabelledPhoto>& photos, const std::string& resources, const std::vector<float>& tilts = {})
{
    std::string error;
    engine::makeNeuDataPath(resources, error);
    train::QuietStdout quiet;
    return train::eyeShapeErrors(photos, tilts);
}

// The tilts of the eye line at which faces are also measured.
const std::vector<float> kEyeTilts = {-20.0f, -10.0f, 10.0f, 20.0f};

int eyeNets(const Arguments& a)
{
    DataSet d;
    if (!a.has("--out") || !loadData(a, d))
        return usage();
    selectFold(a, d, false);
    const train::EyeNets nets = trainEyeNets(d.photos, a);
    std::string error;
    if (!train::writeEyeNets(nets, true, a.get("--out"), error)) {
        std::fprintf(stderr, "facetrain: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

void printErrors(const char* what, const char* title, const std::vector<float>& errors)
{
    std::printf("  %s: median %s error %.4f eye distances (%zu)\n", title, what, train::median(errors), errors.size());
    std::fflush(stdout);
}

int eyeError(const Arguments& a)
{
    DataSet d;
    if (!a.has("--resources") || !loadData(a, d))
        return usage();
    selectFold(a, d, true);
    printErrors(
        "eye point", "six points an eye, fitted from the reference eyes", eyeErrors(d.photos, a.get("--resources")));
    printErrors("eye point", "the same, faces tilted 10 and 20 degrees either way",
        eyeErrors(d.photos, a.get("--resources"), kEyeTilts));
    return 0;
}

// Copies a bundle into `to` (replacing what is there).
bool copyBundle(const std::string& from, const std::string& to)
{
    std::error_code ec;
    std::filesystem::remove_all(to, ec);
    std::filesystem::create_directories(to, ec);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, ec);
    if (ec)
        std::fprintf(stderr, "facetrain: cannot copy %s to %s: %s\n", from.c_str(), to.c_str(), ec.message().c_str());
    return !ec;
}

// The training and measurement of one group of stage nets.
struct StageNets {
    const char* name; // "eye point", "jaw"
    // Writes the nets tools/mkres makes in code (all of the group).
    std::function<bool(const std::string& dir, std::string& error)> writeMade;
    // Trains on the photos and writes all nets of the group.
    std::function<bool(const std::vector<train::LabelledPhoto>&, const std::string& dir, std::string& error)> train;
    // Errors with the nets of a resource directory.
    std::function<std::vector<float>(const std::vector<train::LabelledPhoto>&, const std::string& dir)> errors;
    // Errors of the faces shown tilted, where the group measures them.
    std::function<std::vector<float>(const std::vector<train::LabelledPhoto>&, const std::string& dir)> tiltedErrors;
};

// Cross-validation of a group of stage nets: per fold, nets trained on the
// other folds into a copy of the bundle BASE, and the held-out faces'
// errors with them and with the nets tools/mkres makes in code.
int stageCrossval(const Arguments& a, const StageNets& group)
{
    DataSet d;
    if (!a.has("--work") || !a.has("--base") || !loadData(a, d))
        return usage();
    const int32_t folds = a.number("--folds", 5);
    const FoldSplit split = foldSplit(a, d, folds);
    const std::string work = a.get("--work");
    const std::string placeholder = work + "/placeholder";
    std::string error;
    if (!copyBundle(a.get("--base"), placeholder) || !group.writeMade(placeholder, error)) {
        std::fprintf(stderr, "facetrain: %s\n", error.c_str());
        return 1;
    }
    std::vector<float> allTrained, allMade, allTilted;
    for (int32_t k = 0; k < folds; ++k) {
        DataSet training, held;
        split.split(k, training, held);
        const std::vector<train::LabelledPhoto>&trainSet = training.photos, &testSet = held.photos;
        log("fold " + std::to_string(k) + ": " + group.name + " nets from " + std::to_string(trainSet.size()) +
            " photos; " + split.describe(k));
        const std::string dir = work + "/fold" + std::to_string(k);
        if (!copyBundle(a.get("--base"), dir) || !group.train(trainSet, dir, error)) {
            std::fprintf(stderr, "facetrain: %s\n", error.c_str());
            return 1;
        }
        const std::vector<float> trained = group.errors(testSet, dir), made = group.errors(testSet, placeholder);
        std::printf("fold %d\n", k);
        printErrors(group.name, "trained nets", trained);
        printErrors(group.name, "nets made in code", made);
        allTrained.insert(allTrained.end(), trained.begin(), trained.end());
        allMade.insert(allMade.end(), made.begin(), made.end());
        if (group.tiltedErrors) {
            const std::vector<float> tilted = group.tiltedErrors(testSet, dir);
            printErrors(group.name, "trained nets, faces tilted 10 and 20 degrees either way", tilted);
            allTilted.insert(allTilted.end(), tilted.begin(), tilted.end());
        }
    }
    std::printf("all folds\n");
    printErrors(group.name, "trained nets", allTrained);
    printErrors(group.name, "nets made in code", allMade);
    if (group.tiltedErrors)
        printErrors(group.name, "trained nets, faces tilted 10 and 20 degrees either way", allTilted);
    return 0;
}

StageNets eyeNetGroup(const Arguments& a)
{
    return {"eye point",
        [](const std::string& dir, std::string& error) {
            train::EyeNets made;
            for (int32_t k = 0; k < engine::kEyeOrgNetCount; ++k)
                made[static_cast<size_t>(k)] = mkres::eyeOrgNet(k);
            return train::writeEyeNets(made, false, dir, error);
        },
        [&a](const std::vector<train::LabelledPhoto>& photos, const std::string& dir, std::string& error) {
            return train::writeEyeNets(trainEyeNets(photos, a), false, dir, error);
        },
        [](const std::vector<train::LabelledPhoto>& photos, const std::string& dir) { return eyeErrors(photos, dir); },
        [](const std::vector<train::LabelledPhoto>& photos, const std::string& dir) {
            return eyeErrors(photos, dir, kEyeTilts);
        }};
}

train::JawNetOptions jawNetOptions(const Arguments& a)
{
    train::JawNetOptions o = a.has("--quick") ? train::JawNetOptions::quick() : train::JawNetOptions::full();
    o.seed = static_cast<uint32_t>(a.number("--seed", 1));
    return o;
}

// Jaw nets trained with the jaw template of `resources`.
train::JawNets trainJawNets(
    const std::vector<train::LabelledPhoto>& photos, const std::string& resources, const Arguments& a)
{
    std::string error;
    engine::makeNeuDataPath(resources, error);
    train::QuietStdout quiet;
    return train::trainJawNets(photos, jawNetOptions(a), log);
}

std::vector<float> jawErrors(const std::vector<train::LabelledPhoto>& photos, const std::string& resources)
{
    std::string error;
    engine::makeNeuDataPath(resources, error);
    train::QuietStdout quiet;
    return train::jawErrors(photos);
}

StageNets jawNetGroup(const Arguments& a)
{
    return {"jaw",
        [](const std::string& dir, std::string& error) {
            train::JawNets made;
            for (int32_t k = 0; k < engine::kAgoOrg2NetCount; ++k)
                made[static_cast<size_t>(k)] = mkres::agoOrg2Net(k);
            return train::writeJawNets(made, false, dir, error);
        },
        [&a](const std::vector<train::LabelledPhoto>& photos, const std::string& dir, std::string& error) {
            return train::writeJawNets(trainJawNets(photos, dir, a), false, dir, error);
        },
        jawErrors, nullptr};
}

int jawNets(const Arguments& a)
{
    DataSet d;
    if (!a.has("--out") || !loadData(a, d))
        return usage();
    selectFold(a, d, false);
    std::string error;
    if (!train::writeJawNets(trainJawNets(d.photos, a.get("--out"), a), true, a.get("--out"), error)) {
        std::fprintf(stderr, "facetrain: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int crossval(const Arguments& a)
{
    DataSet d;
    if (!a.has("--work") || !loadData(a, d))
        return usage();
    const int32_t folds = a.number("--folds", 5);
    const FoldSplit split = foldSplit(a, d, folds);
    train::Figures all;
    const int32_t only = a.number("--only", -1);
    for (int32_t k = 0; k < folds; ++k) {
        if (only >= 0 && k != only)
            continue;
        DataSet trainSet, testSet;
        split.split(k, trainSet, testSet);
        log("fold " + std::to_string(k) + ": training on " + std::to_string(trainSet.photos.size()) + " photos, " +
            std::to_string(testSet.photos.size()) + " held out; " + split.describe(k));
        const std::string dir = a.get("--work") + "/fold" + std::to_string(k);
        std::string error;
        // --measure: the folds were trained before (by runs with --only, one
        // fold each, side by side); only their measurement runs.
        if (!a.has("--measure")) {
            const std::string faces = a.get("--faces-from", "") + "/fold" + std::to_string(k);
            train::TrainedClassifiers c;
            if (!trainOrReuseFaces(a, trainSet, faces, c, error)) {
                std::fprintf(stderr, "facetrain: %s\n", error.c_str());
                return 1;
            }
            const train::Stage1Nets n = train::trainStage1Nets(trainSet.photos, netOptions(a), log);
            if (!train::writeClassifiers(c, dir, error) || !train::writeStage1Nets(n, dir, error)) {
                std::fprintf(stderr, "facetrain: %s\n", error.c_str());
                return 1;
            }
        }
        const train::Figures f =
            train::evaluateDetection(dir, testSet.photos, testSet.negatives, a.number("--jobs", 3), true, error);
        if (!error.empty()) {
            std::fprintf(stderr, "facetrain: %s\n", error.c_str());
            return 1;
        }
        printFigures(("fold " + std::to_string(k)).c_str(), f);
        all.add(f);
    }
    printFigures("all folds", all);
    return 0;
}

int evaluate(const Arguments& a)
{
    DataSet d;
    if (!a.has("--resources") || !loadData(a, d))
        return usage();
    selectFold(a, d, true);
    std::string error;
    const train::Figures f =
        train::evaluateDetection(a.get("--resources"), d.photos, d.negatives, a.number("--jobs", 3), true, error);
    if (!error.empty()) {
        std::fprintf(stderr, "facetrain: %s\n", error.c_str());
        return 1;
    }
    printFigures("all photos", f);
    return 0;
}

// Writes width x height pixels, red in the low byte, as a PNG; `row(y)` gives
// row y from the top.
bool writePng(
    const std::string& path, int32_t width, int32_t height, const std::function<const uint32_t*(int32_t)>& row)
{
    os::Surface surface = os::makeSurface(width, height);
    for (int32_t y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(os::surfaceRow(surface.get(), y));
        const uint32_t* in = row(y);
        for (int32_t x = 0; x < width; ++x)
            out[x] = 0xFF000000u | (in[x] & 0xFFu) << 16 | (in[x] & 0xFF00u) | (in[x] >> 16 & 0xFFu);
    }
    cairo_surface_mark_dirty(surface.get());
    const os::EncodeResult png = os::encodePng(surface.get());
    if (!os::writeFileAtomically(path, png.bytes)) {
        std::fprintf(stderr, "facetrain: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Marks a cross of 7 x 7 pixels in colour c at p (work pixels).
void markCross(std::vector<uint32_t>& work, train::Point p, uint32_t c)
{
    const int32_t x = static_cast<int32_t>(std::lround(p.x));
    const int32_t y = static_cast<int32_t>(std::lround(p.y));
    for (int32_t d = -3; d <= 3; ++d) {
        for (const auto& [px, py] : {std::pair{x + d, y}, std::pair{x, y + d}})
            if (px >= 0 && py >= 0 && px < train::kWorkSide && py < train::kWorkSide)
                work[static_cast<size_t>(py) * train::kWorkSide + static_cast<size_t>(px)] = c;
    }
}

int mouths(const Arguments& a)
{
    DataSet d;
    if (!a.has("--resources") || !loadData(a, d))
        return usage();
    selectFold(a, d, true);
    std::string error;
    if (engine::makeNeuDataPath(a.get("--resources"), error) != 0) {
        std::fprintf(stderr, "facetrain: %s\n", error.c_str());
        return 1;
    }
    const float limit = 0.15f;
    const std::string out = a.get("--out", "");
    if (!out.empty())
        std::filesystem::create_directories(out);
    std::unique_ptr<train::Detector> detector;
    if (a.has("--application") && !(detector = train::Detector::create(a.get("--resources"), error))) {
        std::fprintf(stderr, "facetrain: %s\n", error.c_str());
        return 1;
    }
    int32_t written = 0;
    std::vector<train::MouthPlacement> placements;
    {
        train::QuietStdout quiet;
        placements = train::measureMouthPlacements(
            d.photos, detector.get(), [&](const std::vector<uint32_t>& work, const train::MouthPlacement& m) {
                if (out.empty() || std::max(m.stage1Error, m.lineError) <= limit)
                    return;
                std::vector<uint32_t> marked = work;
                markCross(marked, m.labelled, 0xFF00FF00u);
                markCross(marked, m.stage1, 0xFF0000FFu);
                markCross(marked, m.line, 0xFFFF0000u);
                char name[32];
                std::snprintf(name, sizeof name, "/mouth_%03d.png", written++);
                writePng(out + name, train::kWorkSide, train::kWorkSide, [&](int32_t y) {
                    return marked.data() + static_cast<size_t>(train::kWorkSide - 1 - y) * train::kWorkSide;
                });
            });
    }
    std::vector<float> stage1, line, lineBelow;
    int32_t shown = 0, lips = 0, stage1Off = 0, lineOff = 0;
    for (const train::MouthPlacement& m : placements) {
        stage1.push_back(m.stage1Error);
        line.push_back(m.lineError);
        lineBelow.push_back(m.lineDepth - m.labelledDepth);
        lips += m.hasLips ? 1 : 0;
        stage1Off += m.hasLips && !m.stage1OnLips ? 1 : 0;
        lineOff += m.hasLips && !m.lineOnLips ? 1 : 0;
        if (std::max(m.stage1Error, m.lineError) > limit || (m.hasLips && !m.lineOnLips))
            std::printf("%s face %d: stage 1 %.3f%s, line %.3f%s%s; depth labelled %.3f, stage 1 %.3f, line %.3f%s\n",
                m.path.c_str(), m.face, m.stage1Error, m.hasLips && !m.stage1OnLips ? " off the lips" : "", m.lineError,
                m.lineFound ? "" : " (no line)", m.hasLips && !m.lineOnLips ? " off the lips" : "", m.labelledDepth,
                m.stage1Depth, m.lineDepth,
                out.empty() || std::max(m.stage1Error, m.lineError) <= limit
                    ? ""
                    : (" [" + std::to_string(shown++) + "]").c_str());
    }
    std::printf("of %d faces with lips, off the outer lip outline: stage 1 %d, mouth line %d; line below the label: "
                "median %.4f\n",
        lips, stage1Off, lineOff, train::median(lineBelow));
    std::printf("%zu faces; stage 1: median %.4f, more than %.2f off %zu; mouth line: median %.4f, more than %.2f off "
                "%zu\n",
        placements.size(), train::median(stage1), limit, train::countAbove(stage1, limit), train::median(line), limit,
        train::countAbove(line, limit));
    for (const float x : {0.05f, 0.1f, 0.2f, 0.3f})
        std::printf("  more than %.2f off: stage 1 %zu, line %zu\n", x, train::countAbove(stage1, x),
            train::countAbove(line, x));
    std::vector<float> corners, beyond, shortOf, tilts;
    constexpr float kTiltLimit = 5.0f; // degrees
    for (const train::MouthPlacement& m : placements) {
        if (m.hasCorners) {
            tilts.push_back(std::fabs(m.tiltDifference));
            if (std::fabs(m.tiltDifference) > kTiltLimit)
                std::printf("%s face %d: the line turned %.1f degrees from the lip corners' line\n", m.path.c_str(),
                    m.face, m.tiltDifference);
        }
        for (int k = 0; m.hasCorners && k < 2; ++k) {
            corners.push_back(m.cornerErrors[k]);
            beyond.push_back(m.cornerReach[k]);
            shortOf.push_back(-m.cornerReach[k]);
        }
    }
    std::printf("%zu mouth line ends against the lip corners: median %.4f, more than %.2f off %zu; beyond the "
                "corner: median %.4f, more than 0.1 short %zu, more than 0.1 beyond %zu\n",
        corners.size(), train::median(corners), limit, train::countAbove(corners, limit), train::median(beyond),
        train::countAbove(shortOf, 0.1f), train::countAbove(beyond, 0.1f));
    std::printf("%zu mouth lines against the lip corners' line: turned by median %.2f degrees, more than %.0f "
                "degrees %zu, more than %.0f degrees %zu\n",
        tilts.size(), train::median(tilts), kTiltLimit, train::countAbove(tilts, kTiltLimit), 2 * kTiltLimit,
        train::countAbove(tilts, 2 * kTiltLimit));
    return 0;
}

int madeUp(const Arguments& a)
{
    if (!a.has("--out"))
        return usage();
    std::filesystem::create_directories(a.get("--out"));
    for (int32_t i = 0; i < a.number("--count", 24); ++i) {
        const train::Photo photo = train::madeUpPicture(static_cast<uint32_t>(a.number("--seed", 1)), i);
        char name[32];
        std::snprintf(name, sizeof name, "/madeup_%03d.png", i);
        const auto* pixels = reinterpret_cast<const uint32_t*>(photo.rgba.data());
        if (!writePng(a.get("--out") + name, photo.width, photo.height,
                [&](int32_t y) { return pixels + static_cast<size_t>(y) * photo.width; }))
            return 1;
    }
    return 0;
}

// Writes faces spread over the set in work views with random glasses, as
// the classifiers' training draws them, to look at.
int glasses(const Arguments& a)
{
    DataSet d;
    if (!a.has("--out") || !loadData(a, d))
        return usage();
    std::filesystem::create_directories(a.get("--out"));
    std::mt19937 rng(static_cast<uint32_t>(a.number("--seed", 1)));
    const int32_t count = a.number("--count", 24);
    const size_t step = std::max<size_t>(1, d.photos.size() / static_cast<size_t>(std::max(count, 1)));
    std::vector<uint32_t> work;
    for (int32_t i = 0; i < count && static_cast<size_t>(i) * step < d.photos.size(); ++i) {
        const train::LabelledPhoto& labelled = d.photos[static_cast<size_t>(i) * step];
        train::Photo photo;
        std::string error;
        if (labelled.faces.empty())
            continue;
        if (!train::loadPhoto(labelled.path, photo, error)) {
            log("skipped: " + error);
            continue;
        }
        const train::LabelledFace& face = labelled.faces[0];
        const train::WorkView view = train::WorkView::aroundFace(face, {256, 256}, 160, 0, false);
        train::renderWorkImage(photo, view, work);
        train::drawGlasses(work, train::toWorkFace(face, view), train::randomGlasses(rng));
        char name[32];
        std::snprintf(name, sizeof name, "/glasses_%03d.png", i);
        // The work image's row 0 is the bottom of the picture.
        if (!writePng(a.get("--out") + name, train::kWorkSide, train::kWorkSide, [&](int32_t y) {
                return work.data() + static_cast<size_t>(train::kWorkSide - 1 - y) * train::kWorkSide;
            }))
            return 1;
    }
    return 0;
}

// Raises the final thresholds of trained classifiers in place: --face those
// of the two face branches (the face scan's last decision), --eye the eye
// classifier's.
int margin(const Arguments& a)
{
    if (!a.has("--resources"))
        return usage();
    float face = 0, eye = 0;
    if (!numberArgument(a, "--face", face) || !numberArgument(a, "--eye", eye))
        return 2;
    const std::pair<const char*, float> files[] = {
        {engine::boostParamPaths[1], face},
        {engine::boostParamPaths[2], face},
        {engine::boostParamPaths[3], eye},
    };
    for (const auto& [buffer, value] : files) {
        std::string error;
        if (value != 0.0f &&
            !train::raiseFinalThreshold(a.get("--resources"), train::resourcePathOf(buffer), value, error)) {
            std::fprintf(stderr, "facetrain: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}

int run(const Arguments& a)
{
    if (a.command == "margin")
        return margin(a);
    if (a.command == "madeup")
        return madeUp(a);
    if (a.command == "glasses")
        return glasses(a);
    if (a.command == "classifiers")
        return classifiers(a);
    if (a.command == "nets")
        return nets(a);
    if (a.command == "priors")
        return priors(a);
    if (a.command == "eyenets")
        return eyeNets(a);
    if (a.command == "eyeerror")
        return eyeError(a);
    if (a.command == "eyecrossval")
        return stageCrossval(a, eyeNetGroup(a));
    if (a.command == "jawnets")
        return jawNets(a);
    if (a.command == "jawcrossval")
        return stageCrossval(a, jawNetGroup(a));
    if (a.command == "crossval")
        return crossval(a);
    if (a.command == "evaluate")
        return evaluate(a);
    if (a.command == "mouths")
        return mouths(a);
    return usage();
}

} // namespace

int main(int argc, char** argv)
{
    Arguments a;
    if (!parse(argc, argv, a) || (!a.has("--data") && a.command != "madeup" && a.command != "margin"))
        return usage();
    try {
        return run(a);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "facetrain: %s\n", e.what());
        return 1;
    }
}
