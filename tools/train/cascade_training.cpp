#include "tools/train/cascade_training.h"

#include "engine/detect/face_recognizer.h"
#include "engine/detect/face_textures.h"
#include "tools/train/face_geometry.h"
#include "tools/train/made_up_pictures.h"
#include "tools/train/parallel.h"
#include "tools/train/photo.h"
#include "tools/train/window_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace train {

namespace {

constexpr int32_t kDetectionSide = 200;
constexpr float kMaxUpscale = 3.0f;      // work pixels per photo pixel, at most
constexpr float kScaleJitter = 1.2f;     // face size / window size within [1/1.2, 1.2]
constexpr float kPositionJitter = 0.05f; // window sides
constexpr float kTrunkRoll = 32.0f;      // degrees either way
constexpr float kUprightRoll = 12.0f;    // upright branch: |roll| up to this
constexpr float kTiltedRoll[2] = {8.0f, 32.0f};
constexpr int32_t kChunk = 48; // views mined between checks of the count

Point workToSmall(Point w)
{
    return {(w.x - 0.5f) * kSmallPerWork, (w.y - 0.5f) * kSmallPerWork};
}

Point smallToWork(Point s)
{
    return {s.x / kSmallPerWork + 0.5f, s.y / kSmallPerWork + 0.5f};
}

int32_t pick(std::mt19937& rng, int32_t n)
{
    return std::uniform_int_distribution<int32_t>(0, n - 1)(rng);
}

struct GrayImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    void integral(std::vector<int32_t>& out) const
    {
        std::vector<int32_t> plane(pixels.begin(), pixels.end());
        out.resize(plane.size());
        engine::RgbaImage geometry{width, height, nullptr};
        engine::buildIntegralImage(plane.data(), out.data(), geometry);
    }
};

GrayImage toGrayImage(const std::vector<int32_t>& plane, int32_t width, int32_t height)
{
    GrayImage g{width, height, std::vector<uint8_t>(plane.size())};
    for (size_t i = 0; i < plane.size(); ++i)
        g.pixels[i] = static_cast<uint8_t>(std::clamp(plane[i], 0, 255));
    return g;
}

// A recogniser with the face and eye geometry loaded: the window sizes and
// search areas of the engine come from these slots.
std::unique_ptr<engine::FaceRecognizer> geometryRecognizer()
{
    auto r = std::make_unique<engine::FaceRecognizer>();
    engine::constructRecognizer(*r);
    const std::vector<uint8_t> face = geometryOnlyClassifier(kFaceWindow, kFaceReference);
    const std::vector<uint8_t> eye = geometryOnlyClassifier(kEyeWindow, kEyeReference);
    engine::decodeMachine(r->classifiers[engine::kFaceUprightSlot], face.data(), face.size(), "face geometry");
    engine::decodeMachine(r->classifiers[engine::kEyeSlot], eye.data(), eye.size(), "eye geometry");
    return r;
}

void releaseSlots(engine::FaceRecognizer& r)
{
    for (engine::MachineParam& m : r.classifiers)
        engine::releaseMachine(m);
}

// The face scan's scale table on the 200 x 200 detection image.
struct FaceScanTable {
    int32_t count = 0;
    engine::ScanScale scales[engine::kMaxScanScales];
};

FaceScanTable faceScanTable()
{
    auto r = geometryRecognizer();
    engine::RgbaImage small{kDetectionSide, kDetectionSide, nullptr};
    r->currentImage = &small;
    int32_t area[4];
    engine::prepareFaceScan(*r, small, area);
    FaceScanTable t;
    t.count = r->faceScaleCount;
    std::copy(r->faceScanScales, r->faceScanScales + t.count, t.scales);
    releaseSlots(*r);
    return t;
}

// Runs list's flat scan and hands every passing window to onWindow(scale
// index, x, y, score): a scale at once, or row by row when its windows
// would overflow the list's 500 places.
template<typename Fn>
void scanByRows(engine::FaceRecognizer& r, engine::CandidateList& list, const engine::ScanScale* table, int32_t count,
    Fn&& onWindow)
{
    for (int32_t n = 0; n < count; ++n) {
        const engine::ScanScale& sc = table[n];
        list.candidateCount = 0;
        engine::scanLookupCascade(r, list, &sc, 1);
        if (list.candidateCount < engine::kMaxCandidates) {
            for (int32_t c = 0; c < list.candidateCount; ++c)
                onWindow(n, list.rects[c][0], list.rects[c][1], list.scores[c]);
            continue;
        }
        const int32_t y0 = std::max(sc.scanStartY, 1);
        for (int32_t y = y0; y <= y0 + sc.scanRangeY; y += std::max(sc.step, 1)) {
            engine::ScanScale row = sc;
            row.scanStartY = y;
            row.scanRangeY = 0;
            list.candidateCount = 0;
            engine::scanLookupCascade(r, list, &row, 1);
            for (int32_t c = 0; c < list.candidateCount; ++c)
                onWindow(n, list.rects[c][0], list.rects[c][1], list.scores[c]);
        }
    }
}

// Keeps a uniform random choice of at most `capacity` of the items offered.
template<typename T>
struct Reservoir {
    size_t capacity;
    size_t seen = 0;
    std::vector<T> items;

    void offer(const T& item, std::mt19937& rng)
    {
        ++seen;
        if (items.size() < capacity)
            items.push_back(item);
        else if (const size_t k = std::uniform_int_distribution<size_t>(0, seen - 1)(rng); k < capacity)
            items[k] = item;
    }
};

struct Window {
    int32_t scale, x, y;
    float score;
};

// ---------------------------------------------------------------------------
// Photos

struct PhotoJob {
    size_t photo;
    int32_t augmentations; // per face
};

// Per photo, how many augmented copies of each face to make so that every
// person group gives about `perGroup` samples (and no face more than
// `perFace`).
std::vector<PhotoJob> photoJobs(
    const std::vector<LabelledPhoto>& photos, int32_t perGroup, int32_t perFace, int32_t samplesPerCopy)
{
    std::map<std::string, int32_t> faces;
    for (const LabelledPhoto& p : photos)
        if (isPhotographKind(p.kind))
            faces[p.group] += static_cast<int32_t>(p.faces.size());
    std::vector<PhotoJob> jobs;
    for (size_t i = 0; i < photos.size(); ++i) {
        if (!isPhotographKind(photos[i].kind))
            continue;
        const int32_t groupFaces = faces[photos[i].group];
        const int32_t copies = (perGroup / samplesPerCopy + groupFaces - 1) / groupFaces;
        jobs.push_back({i, std::clamp(copies, 1, std::max(1, perFace / samplesPerCopy))});
    }
    return jobs;
}

// Work pixels per photo pixel for a face of eye distance iod shown with eye
// distance eyeDistance; false when that would enlarge the photo too much.
bool scaleAllowed(const LabelledFace& face, float eyeDistance)
{
    return eyeDistance <= kMaxUpscale * face.iod;
}

// ---------------------------------------------------------------------------
// Face positives

struct FaceSampling {
    FaceGeometry geometry;
    FaceScanTable table;
};

// Draws random glasses over the face of a work image for that share of the
// copies; no random number is drawn when the share is 0.
void maybeDrawGlasses(std::vector<uint32_t>& work, const WorkFace& face, float share, std::mt19937& rng)
{
    if (share > 0 && uniform(rng, 0, 1) < share)
        drawGlasses(work, face, randomGlasses(rng));
}

// Two windows of one augmented copy of face f: the face placed at a random
// scan size, position and tilt, read at that size near its ideal window.
void addFaceCopies(const Photo& photo, const LabelledFace& face, int32_t copies, const FaceSampling& s,
    float glassesShare, std::mt19937& rng, SampleBuffer& out)
{
    constexpr int32_t kWindowsPerCopy = 2;
    WindowSampler sampler(kFaceWindow, kFaceWindow);
    std::vector<int32_t> sums(static_cast<size_t>(sampler.points()));
    std::vector<uint32_t> work;
    DetectionImage detection;
    for (int32_t copy = 0; copy < copies; ++copy) {
        // Size: a scan scale, and the face within 1.2 of it either way.
        int32_t n = pick(rng, s.table.count);
        const float ratio = std::exp(uniform(rng, -std::log(kScaleJitter), std::log(kScaleJitter)));
        float side = 0, workDistance = 0;
        for (int32_t tries = 0; tries < 4; ++tries, n = pick(rng, s.table.count)) {
            side = static_cast<float>(s.table.scales[n].scanWidth) / ratio;
            workDistance = side * s.geometry.eyeSpan() / kSmallPerWork;
            if (scaleAllowed(face, workDistance))
                break;
        }
        if (!scaleAllowed(face, workDistance))
            continue;
        const float roll = uniform(rng, -kTrunkRoll, kTrunkRoll);
        const bool mirror = uniform(rng, 0, 1) < 0.5f;
        // Window inside the detection image; the eye midpoint follows from it.
        const float limit = std::max(kDetectionSide - 2.0f - side, 2.0f);
        const Point corner{uniform(rng, 2.0f, limit), uniform(rng, 2.0f, limit)};
        const float rad = roll * static_cast<float>(M_PI / 180.0);
        const Point m = s.geometry.eyeMidpoint();
        const float ox = (m.x - 0.5f) * side, oy = (m.y - 0.5f) * side;
        const Point mid{corner.x + side / 2 + std::cos(rad) * ox - std::sin(rad) * oy,
            corner.y + side / 2 + std::sin(rad) * ox + std::cos(rad) * oy};
        const WorkView view = WorkView::aroundFace(face, smallToWork(mid), workDistance, roll, mirror);

        const Distortion distortion = randomDistortion(rng);
        renderWorkImage(photo, view, work);
        const WorkFace placed = toWorkFace(face, view);
        maybeDrawGlasses(work, placed, glassesShare, rng);
        blurWorkImage(work, distortion.blur);
        makeDetectionImage(work, distortion, detection);

        const SquareWindow ideal = idealFaceWindow(s.geometry, workToSmall(placed.eye0), workToSmall(placed.eye1));
        const engine::ScanScale& sc = s.table.scales[n];
        const float size = static_cast<float>(sc.scanWidth);
        for (int32_t k = 0; k < kWindowsPerCopy; ++k) {
            const Point c = ideal.centre();
            const int32_t x =
                static_cast<int32_t>(std::lround(c.x - size / 2 + uniform(rng, -1, 1) * kPositionJitter * size));
            const int32_t y =
                static_cast<int32_t>(std::lround(c.y - size / 2 + uniform(rng, -1, 1) * kPositionJitter * size));
            if (sampler.sample(detection.integral.data(), detection.image.width, detection.image.height, x, y, sc,
                    false, sums.data()))
                out.add(sums.data(), static_cast<float>(1.0 / sc.blockArea), 0.0f, placed.rollDegrees());
        }
    }
}

SampleBuffer facePositives(
    const std::vector<LabelledPhoto>& photos, const CascadeOptions& o, const FaceSampling& s, const Log& log)
{
    const std::vector<PhotoJob> jobs = photoJobs(photos, o.faceWindowsPerGroup, o.faceWindowsPerFace, 2);
    std::vector<SampleBuffer> parts(jobs.size(), SampleBuffer(kFaceWindow * kFaceWindow));
    parallelFor(jobs.size(), o.threads, [&](size_t j) {
        const LabelledPhoto& labelled = photos[jobs[j].photo];
        Photo photo;
        std::string error;
        if (!loadPhoto(labelled.path, photo, error)) {
            log("skipped: " + error);
            return;
        }
        std::mt19937 rng(itemSeed(o.seed ^ 0xFACEu, jobs[j].photo));
        for (const LabelledFace& face : labelled.faces)
            addFaceCopies(photo, face, jobs[j].augmentations, s, o.glassesShare, rng, parts[j]);
    });
    SampleBuffer all(kFaceWindow * kFaceWindow);
    for (const SampleBuffer& p : parts)
        all.append(p);
    return all;
}

// ---------------------------------------------------------------------------
// Face-free views

// The face-free pictures: the files, then the made-up pictures. An item's
// key seeds its random views: a file's by its place in the list, a made-up
// picture's by its own number, so that it gets the same views in every fold.
struct FaceFreeSet {
    const std::vector<std::string>& paths;
    int32_t madeUp = 0;
    uint32_t seed = 1;

    size_t size() const { return paths.size() + static_cast<size_t>(madeUp); }
    uint64_t key(size_t i) const { return i < paths.size() ? i : (uint64_t{1} << 40) + (i - paths.size()); }
    bool isMadeUp(size_t i) const { return i >= paths.size(); }
    bool load(size_t i, Photo& photo, const Log& log) const
    {
        if (isMadeUp(i)) {
            photo = madeUpPicture(seed, static_cast<int32_t>(i - paths.size()));
            return true;
        }
        std::string error;
        if (loadPhoto(paths[i], photo, error))
            return true;
        log("skipped: " + error);
        return false;
    }
};

// A random square of the photo: side 35 % to 100 % of its short side, turned
// up to 25 degrees either way, sometimes mirrored.
WorkView randomView(const Photo& photo, std::mt19937& rng)
{
    const float shortSide = static_cast<float>(std::min(photo.width, photo.height));
    const float side = shortSide * uniform(rng, 0.35f, 1.0f);
    const float roll = uniform(rng, -25.0f, 25.0f) * static_cast<float>(M_PI / 180.0);
    const float k = side / kWorkSide;
    const float fx = uniform(rng, 0, 1) < 0.5f ? -k : k;
    const Point centre{uniform(rng, side / 2, photo.width - side / 2), uniform(rng, side / 2, photo.height - side / 2)};
    // photo = centre + R(roll) diag(fx, -k) (work - 256)
    WorkView v;
    v.a = std::cos(roll) * fx;
    v.b = std::sin(roll) * k;
    v.c = std::sin(roll) * fx;
    v.d = -std::cos(roll) * k;
    v.tx = centre.x - (v.a + v.b) * 256;
    v.ty = centre.y - (v.c + v.d) * 256;
    return v;
}

// The detection image's gray plane of a work image under a distortion.
void addView(
    std::vector<uint32_t>& work, const Distortion& distortion, DetectionImage& detection, std::vector<GrayImage>& out)
{
    blurWorkImage(work, distortion.blur);
    makeDetectionImage(work, distortion, detection);
    out.push_back(toGrayImage(detection.gray, detection.image.width, detection.image.height));
}

std::vector<GrayImage> joined(std::vector<std::vector<GrayImage>>& parts)
{
    std::vector<GrayImage> views;
    for (auto& p : parts)
        for (GrayImage& g : p)
            views.push_back(std::move(g));
    return views;
}

std::vector<GrayImage> negativeViews(const FaceFreeSet& set, const CascadeOptions& o, const Log& log)
{
    std::vector<std::vector<GrayImage>> parts(set.size());
    parallelFor(set.size(), o.threads, [&](size_t i) {
        Photo photo;
        if (!set.load(i, photo, log))
            return;
        std::mt19937 rng(itemSeed(o.seed ^ 0x0FF5u, set.key(i)));
        std::vector<uint32_t> work;
        DetectionImage detection;
        const int32_t views = set.isMadeUp(i) ? o.madeUpViewsPerPicture : o.negativeViewsPerImage;
        for (int32_t v = 0; v < views; ++v) {
            // The first views are the application's own in the four quarter
            // turns its detection run tries; the others vary, each also in
            // some quarter turn.
            const bool application = v < 4;
            const Distortion distortion = application ? Distortion{} : randomDistortion(rng);
            if (application)
                renderApplicationView(photo, work);
            else
                renderWorkImage(photo, randomView(photo, rng), work);
            for (int32_t turn = application ? v : pick(rng, 4); turn > 0; --turn)
                turnQuarter(work);
            addView(work, distortion, detection, parts[i]);
        }
    });
    return joined(parts);
}

// A small picture of coloured egg-crate waves with grain, given whole (its
// application view, in a random quarter turn): red, green and blue each
// follow the wave or its opposite, so their gray mix may cancel much of it.
GrayImage colourWaveView(std::mt19937& rng)
{
    Photo photo;
    photo.width = 200 + pick(rng, 300);
    photo.height = 150 + pick(rng, 250);
    photo.rgba.resize(static_cast<size_t>(photo.width) * photo.height * 4);
    const float fx = uniform(rng, 0.01f, 0.25f), fy = uniform(rng, 0.01f, 0.25f), phase = uniform(rng, 0, 6.3f);
    const float amplitude = uniform(rng, 30, 100), grain = uniform(rng, 0, 50);
    float mix[3][2];
    for (auto& m : mix) {
        m[0] = uniform(rng, -1, 1);            // share of the wave
        m[1] = uniform(rng, 0.1f, 0.9f) * 255; // level
    }
    for (int32_t y = 0; y < photo.height; ++y)
        for (int32_t x = 0; x < photo.width; ++x) {
            const float v = amplitude * std::sin(fx * x) * std::cos(fy * y + phase) + uniform(rng, -grain, grain);
            uint8_t* p = photo.rgba.data() + (static_cast<size_t>(y) * photo.width + x) * 4;
            for (int32_t k = 0; k < 3; ++k)
                p[k] = static_cast<uint8_t>(std::clamp(mix[k][1] + mix[k][0] * v, 0.0f, 255.0f));
            p[3] = 255;
        }
    std::vector<uint32_t> work;
    renderApplicationView(photo, work);
    for (int32_t turn = pick(rng, 4); turn > 0; --turn)
        turnQuarter(work);
    DetectionImage detection;
    std::vector<GrayImage> out;
    addView(work, Distortion{}, detection, out);
    return std::move(out.front());
}

// Made-up face-free pictures: egg-crate waves, hard-edged checks, scattered
// blobs of random sizes, turns, tones and noise, and small coloured wave
// pictures given whole. Regular dark spots in rows are what a face cascade
// most readily mistakes for eyes, and photographs of patterned surfaces are
// rare in the face-free set.
std::vector<GrayImage> patternViews(const CascadeOptions& o, const Log& log)
{
    std::vector<std::vector<GrayImage>> parts(static_cast<size_t>(o.patternViews));
    parallelFor(parts.size(), o.threads, [&](size_t i) {
        std::mt19937 rng(itemSeed(o.seed ^ 0x9A77u, i));
        const int32_t kind = static_cast<int32_t>(i % 4);
        if (kind == 3) {
            parts[i].push_back(colourWaveView(rng));
            return;
        }
        const float angle = uniform(rng, 0.0f, static_cast<float>(M_PI));
        const float ca = std::cos(angle), sa = std::sin(angle);
        const float fx = 2.0f * static_cast<float>(M_PI) / std::exp(uniform(rng, std::log(16.0f), std::log(220.0f)));
        const float fy = 2.0f * static_cast<float>(M_PI) / std::exp(uniform(rng, std::log(16.0f), std::log(220.0f)));
        const float px = uniform(rng, 0, 6.3f), py = uniform(rng, 0, 6.3f);
        const float base = uniform(rng, 60, 190), amplitude = uniform(rng, 30, 120), noise = uniform(rng, 0, 40);
        struct Blob {
            float x, y, rx, ry, level;
        };
        std::vector<Blob> blobs;
        if (kind == 2)
            for (int32_t b = 0, n = 20 + pick(rng, 80); b < n; ++b) {
                const float r = std::exp(uniform(rng, std::log(4.0f), std::log(60.0f)));
                blobs.push_back({uniform(rng, 0, kWorkSide), uniform(rng, 0, kWorkSide), r,
                    r * uniform(rng, 0.4f, 1.0f), uniform(rng, -1.0f, 1.0f) * amplitude});
            }
        std::normal_distribution<float> grain(0.0f, 1.0f);
        std::vector<uint32_t> work(static_cast<size_t>(kWorkSide) * kWorkSide);
        for (int32_t y = 0; y < kWorkSide; ++y)
            for (int32_t x = 0; x < kWorkSide; ++x) {
                const float u = ca * x + sa * y, v = -sa * x + ca * y;
                const float wave = std::sin(fx * u + px) * std::cos(fy * v + py);
                float g = base;
                if (kind == 0)
                    g += amplitude * wave;
                else if (kind == 1)
                    g += amplitude * (wave > 0 ? 0.5f : -0.5f);
                else
                    for (const Blob& b : blobs) {
                        const float dx = (x - b.x) / b.rx, dy = (y - b.y) / b.ry;
                        if (dx * dx + dy * dy < 9.0f)
                            g += b.level * std::exp(-0.5f * (dx * dx + dy * dy));
                    }
                g += noise * grain(rng);
                const auto level = static_cast<uint32_t>(std::clamp(g, 0.0f, 255.0f));
                work[static_cast<size_t>(y) * kWorkSide + x] = 0xFF000000u | level << 16 | level << 8 | level;
            }
        DetectionImage detection;
        addView(work, randomDistortion(rng), detection, parts[i]);
    });
    log("made-up face-free pictures: " + std::to_string(parts.size()));
    return joined(parts);
}

// The photographs whose faces all stand within 45 degrees of upright.
std::vector<const LabelledPhoto*> uprightFacePhotos(const std::vector<LabelledPhoto>& photos)
{
    std::vector<const LabelledPhoto*> upright;
    for (const LabelledPhoto& p : photos)
        if (isPhotographKind(p.kind) && !p.faces.empty() &&
            std::all_of(p.faces.begin(), p.faces.end(),
                [](const LabelledFace& f) { return std::fabs(rollDegrees(f)) < 45.0f; }))
            upright.push_back(&p);
    return upright;
}

// A part of the photo: 45 % to 100 % of its width and of its height, at a
// random place (a photo cut to a strip or a corner before it is given).
Photo cropOf(const Photo& photo, std::mt19937& rng)
{
    Photo crop;
    crop.width = std::max(1, static_cast<int32_t>(photo.width * uniform(rng, 0.45f, 1.0f)));
    crop.height = std::max(1, static_cast<int32_t>(photo.height * uniform(rng, 0.45f, 1.0f)));
    const int32_t x0 = pick(rng, photo.width - crop.width + 1), y0 = pick(rng, photo.height - crop.height + 1);
    crop.rgba.resize(static_cast<size_t>(crop.width) * crop.height * 4);
    for (int32_t y = 0; y < crop.height; ++y)
        std::copy_n(photo.rgba.data() + (static_cast<size_t>(y0 + y) * photo.width + x0) * 4, crop.width * 4,
            crop.rgba.data() + static_cast<size_t>(y) * crop.width * 4);
    return crop;
}

// Faces the detection run meets turned: the application view of an
// upright face photo (item i of uprightFacePhotos) turned a quarter, a half
// and three quarters, and turnedFaceViewsPerImage more views each turned one
// of these: by turns random squares of the photo (as for the face-free
// images) and the application views of random parts of it. Each is handed
// to visit(work, distortion) with the distortion still to apply. A photo
// given sideways shows its face sideways and upside down before the turn
// that shows it upright, and a face found in the wrong turn ends the search
// there.
template<typename Visit>
void visitTurnedFaceViews(const Photo& photo, size_t i, const CascadeOptions& o, Visit&& visit)
{
    std::vector<uint32_t> work;
    renderApplicationView(photo, work);
    for (int32_t turn = 1; turn < 4; ++turn) {
        turnQuarter(work);
        visit(work, Distortion{});
    }
    std::mt19937 rng(itemSeed(o.seed ^ 0x7A1Eu, i));
    for (int32_t v = 0; v < o.turnedFaceViewsPerImage; ++v) {
        const Distortion distortion = randomDistortion(rng);
        if (v % 2 == 0)
            renderWorkImage(photo, randomView(photo, rng), work);
        else
            renderApplicationView(cropOf(photo, rng), work);
        for (int32_t turn = 1 + pick(rng, 3); turn > 0; --turn)
            turnQuarter(work);
        visit(work, distortion);
    }
}

std::vector<GrayImage> turnedFaceViews(
    const std::vector<LabelledPhoto>& photos, const CascadeOptions& o, const Log& log)
{
    const std::vector<const LabelledPhoto*> upright = uprightFacePhotos(photos);
    std::vector<std::vector<GrayImage>> parts(upright.size());
    parallelFor(upright.size(), o.threads, [&](size_t i) {
        Photo photo;
        std::string error;
        if (!loadPhoto(upright[i]->path, photo, error)) {
            log("skipped: " + error);
            return;
        }
        DetectionImage detection;
        visitTurnedFaceViews(photo, i, o, [&](std::vector<uint32_t>& work, const Distortion& distortion) {
            addView(work, distortion, detection, parts[i]);
        });
    });
    return joined(parts);
}

// A cascade made of a prefix's stages followed by another's (a trunk and a
// branch read as one flat cascade: both carry their whole total on).
LutCascade chained(const LutCascade* prefix, const LutCascade& rest)
{
    LutCascade c = rest;
    if (prefix)
        c.stages.insert(c.stages.begin(), prefix->stages.begin(), prefix->stages.end());
    return c;
}

// Visits items (views or textures) in random order, a chunk at a time on
// `threads` threads, each with a generator of its own; visit(item, rng,
// samples) adds that item's windows. Stops after the chunk that brings out
// to `count` windows and cuts it to `count`.
template<typename Visit>
void mineItems(size_t items, size_t count, int32_t threads, std::mt19937& rng, SampleBuffer& out, Visit&& visit)
{
    std::vector<size_t> order(items);
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    const uint32_t stageSeed = static_cast<uint32_t>(rng());
    for (size_t begin = 0; begin < order.size() && out.size() < count; begin += kChunk) {
        const size_t end = std::min(order.size(), begin + kChunk);
        std::vector<SampleBuffer> parts(end - begin, SampleBuffer(out.points));
        parallelFor(end - begin, threads, [&](size_t k) {
            std::mt19937 local(itemSeed(stageSeed, order[begin + k]));
            visit(order[begin + k], local, parts[k]);
        });
        for (const SampleBuffer& p : parts)
            out.append(p);
    }
    if (out.size() > count)
        out.filter([&](size_t i) { return i < count; });
}

// Fingerprint of a stage: its learners' points, tables and its threshold.
uint64_t stageFingerprint(const LutStage& stage)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint32_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    mix(bits(stage.threshold));
    for (const Learner& l : stage.learners) {
        mix(static_cast<uint32_t>(l.p0));
        mix(static_cast<uint32_t>(l.p1));
        for (float v : l.table)
            mix(bits(v));
    }
    return h;
}

// Per face-free view, the windows that a cascade (identified by its stages'
// fingerprints) passes, kept while they are few: a longer cascade that starts
// with the same stages passes only windows among them, so mining for it need
// look at these alone. Views may hold the survivors of different lengths of
// one chain; a view without an entry is scanned whole.
struct SurvivorCache {
    static constexpr size_t kMaxPerView = 2000;
    std::vector<uint64_t> stages;             // the longest chain of any entry
    std::vector<int32_t> length;              // per view: stages its entry passed; -1 none
    std::vector<std::vector<Window>> windows; // per view

    explicit SurvivorCache(size_t views = 0)
        : length(views, -1)
        , windows(views)
    {
    }

    bool usable(size_t view, const std::vector<uint64_t>& chain) const
    {
        const int32_t n = length[view];
        return n >= 0 && static_cast<size_t>(n) <= chain.size() && static_cast<size_t>(n) <= stages.size() &&
            std::equal(stages.begin(), stages.begin() + n, chain.begin());
    }

    static bool isPrefix(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b)
    {
        return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

    void store(size_t view, const std::vector<uint64_t>& chain, std::vector<Window> survivors)
    {
        if (isPrefix(stages, chain)) {
            stages = chain;
        } else if (!isPrefix(chain, stages)) {
            // Another chain: the entries made for the old one are of no use.
            std::fill(length.begin(), length.end(), -1);
            stages = chain;
        }
        length[view] = static_cast<int32_t>(chain.size());
        windows[view] = std::move(survivors);
    }
};

// Scores one window of a view with the classifier of r's upright slot
// through the engine's flat scan of that single position.
bool scoreWindow(engine::FaceRecognizer& r, engine::CandidateList& list, const engine::ScanScale& sc, int32_t x,
    int32_t y, float& score)
{
    engine::ScanScale one = sc;
    one.scanStartX = x;
    one.scanRangeX = 0;
    one.scanStartY = y;
    one.scanRangeY = 0;
    list.candidateCount = 0;
    engine::scanLookupCascade(r, list, &one, 1);
    if (list.candidateCount == 0)
        return false;
    score = list.scores[0];
    return true;
}

// Mines face-free windows of the face scan that the chain prefix + sofar
// passes: every window of every scale of views in random order (or, when
// the cache holds the survivors of the chain's first stages, those alone).
//
// With `mirrored` every view is also scanned mirrored (items views.size()
// and on are the mirrored views): the tilted branch also runs mirrored for
// the other tilt, and a window it passes so is as much a false face.
void mineFaceNegatives(const std::vector<GrayImage>& views, const FaceScanTable& table, const LutCascade* prefix,
    const LutCascade& sofar, size_t count, int32_t threads, bool mirrored, SurvivorCache& cache, std::mt19937& rng,
    SampleBuffer& out)
{
    const LutCascade cascade = chained(prefix, sofar);
    const std::vector<uint8_t> bytes = cascade.encode();
    const bool any = cascade.stages.empty();
    const float last = any ? 0.0f : cascade.stages.back().threshold;
    std::vector<uint64_t> chain;
    for (const LutStage& stage : cascade.stages)
        chain.push_back(stageFingerprint(stage));
    // Survivors of this chain, kept for the next stage when a view has few.
    const size_t items = views.size() * (mirrored ? 2 : 1);
    std::vector<std::vector<Window>> survivors(items);
    std::vector<uint8_t> done(items, 0), overflow(items, 0);
    const size_t perView = std::clamp<size_t>(count / 256, 8, 64);
    if (cache.length.size() < items) {
        cache.length.resize(items, -1);
        cache.windows.resize(items);
    }
    mineItems(items, count, threads, rng, out, [&](size_t item, std::mt19937& local, SampleBuffer& part) {
        const GrayImage& view = views[item % views.size()];
        const bool mirror = item >= views.size();
        std::vector<int32_t> integral;
        view.integral(integral);
        Reservoir<Window> chosen{perView};
        if (any) {
            // No stage yet: windows at random scales and places.
            for (size_t i = 0; i < perView; ++i) {
                const engine::ScanScale& sc = table.scales[pick(local, table.count)];
                const int32_t x0 = std::max(sc.scanStartX, 1), y0 = std::max(sc.scanStartY, 1);
                const int32_t x = x0 + sc.step * pick(local, std::max(sc.scanRangeX / sc.step + 1, 1));
                const int32_t y = y0 + sc.step * pick(local, std::max(sc.scanRangeY / sc.step + 1, 1));
                chosen.items.push_back({static_cast<int32_t>(&sc - table.scales), x, y, 0.0f});
            }
        } else {
            auto r = std::make_unique<engine::FaceRecognizer>();
            engine::decodeMachine(r->classifiers[engine::kFaceUprightSlot], bytes.data(), bytes.size(), "mining");
            engine::RgbaImage image{view.width, view.height, nullptr};
            r->currentImage = &image;
            r->currentIntegral = integral.data();
            auto list = std::make_unique<engine::CandidateList>();
            list->listClassifiers[engine::kListBranch0] = &r->classifiers[engine::kFaceUprightSlot];
            list->mirror = mirror ? 1 : 0;
            std::vector<Window>& kept = survivors[item];
            auto pass = [&](int32_t n, int32_t x, int32_t y, float score) {
                const Window w{n, x, y, score + last};
                chosen.offer(w, local);
                if (kept.size() < SurvivorCache::kMaxPerView)
                    kept.push_back(w);
                else
                    overflow[item] = 1;
            };
            if (cache.usable(item, chain)) {
                for (const Window& w : cache.windows[item]) {
                    float score;
                    if (scoreWindow(*r, *list, table.scales[w.scale], w.x, w.y, score))
                        pass(w.scale, w.x, w.y, score);
                }
            } else {
                scanByRows(*r, *list, table.scales, table.count, pass);
            }
            done[item] = 1;
            releaseSlots(*r);
        }
        WindowSampler sampler(cascade.width, cascade.height);
        std::vector<int32_t> sums(static_cast<size_t>(sampler.points()));
        for (const Window& w : chosen.items) {
            const engine::ScanScale& sc = table.scales[w.scale];
            if (sampler.sample(integral.data(), view.width, view.height, w.x, w.y, sc, mirror, sums.data()))
                part.add(sums.data(), static_cast<float>(1.0 / sc.blockArea), w.score);
        }
    });
    for (size_t v = 0; v < items; ++v)
        if (done[v] && !overflow[v])
            cache.store(v, chain, std::move(survivors[v]));
}

// ---------------------------------------------------------------------------
// Eye textures

struct EyeTexture {
    GrayImage gray;
    int32_t faceRect[4] = {}; // the face in texture pixels
    Point eyes[2];            // eye 0, eye 1 in texture pixels
    float eyeDistance = 0;    // in texture pixels
    bool face = false;
};

// Cuts the face texture of a face rectangle (work pixels) found with tilt
// `angle`, as the recogniser does, into t; eyes (work pixels) are carried
// into the texture.
void cutTexture(engine::FaceRecognizer& r, std::vector<uint32_t>& work, const int32_t rect[4], int32_t angle,
    const Point* eyes, const Distortion& distortion, EyeTexture& t)
{
    engine::RgbaImage input{kWorkSide, kWorkSide, work.data()};
    r.inputImage = &input;
    r.foundOrientation = 0;
    auto faces = std::make_unique<engine::CandidateList>();
    faces->candidateCount = 1;
    std::copy(rect, rect + 4, faces->rects[0]);
    faces->centres[0][0] = rect[0] + rect[2] * 0.5f;
    faces->centres[0][1] = rect[1] + rect[3] * 0.5f;
    faces->auxValues[0] = angle;
    engine::prepareFaceBuffers(r, *faces);
    engine::makeRotTexture(r, *faces, 0);
    const engine::RgbaImage& texture = r.crops.faceTextures[0];
    std::vector<int32_t> gray = r.crops.faceGrays[0];
    distortGray(gray.data(), static_cast<int32_t>(gray.size()), distortion);
    t.gray = toGrayImage(gray, texture.width, texture.height);
    std::copy(r.referenceFaces.rects[0], r.referenceFaces.rects[0] + 4, t.faceRect);
    // Work point p lies at (B + R(-theta)(p - A)) * scale in the texture.
    const float ax = r.crops.faceCentres[0], ay = r.crops.faceCentres[1];
    const float bx = r.crops.textureCentres[0], by = r.crops.textureCentres[1];
    const float c = r.crops.faceCos[0], s = r.crops.faceSin[0], k = r.crops.faceScales[0];
    for (int32_t e = 0; eyes && e < 2; ++e) {
        const float dx = eyes[e].x - ax, dy = eyes[e].y - ay;
        t.eyes[e] = {(bx + c * dx + s * dy) * k, (by - s * dx + c * dy) * k};
    }
    t.eyeDistance = std::hypot(t.eyes[0].x - t.eyes[1].x, t.eyes[0].y - t.eyes[1].y);
    engine::freeFaceTextures(r, *faces);
    r.inputImage = nullptr;
}

void addEyeTextures(const Photo& photo, const LabelledFace& face, int32_t copies, const FaceGeometry& g,
    float glassesShare, std::mt19937& rng, std::vector<EyeTexture>& out)
{
    auto r = geometryRecognizer();
    std::vector<uint32_t> work;
    for (int32_t copy = 0; copy < copies; ++copy) {
        const float distance = std::exp(uniform(rng, std::log(28.0f), std::log(200.0f)));
        if (!scaleAllowed(face, distance))
            continue;
        const float roll = uniform(rng, -30.0f, 30.0f);
        const bool mirror = uniform(rng, 0, 1) < 0.5f;
        const Point centre{uniform(rng, 150, 362), uniform(rng, 150, 362)};
        const WorkView view = WorkView::aroundFace(face, centre, distance, roll, mirror);
        const Distortion distortion = randomDistortion(rng);
        renderWorkImage(photo, view, work);
        const WorkFace placed = toWorkFace(face, view);
        maybeDrawGlasses(work, placed, glassesShare, rng);
        blurWorkImage(work, distortion.blur);

        // The face as the scan would report it: the ideal window, a little
        // off in size and place, and the tilt of the nearest branch mix.
        const SquareWindow ideal = idealFaceWindow(g, placed.eye0, placed.eye1);
        const float side = ideal.side * std::exp(uniform(rng, -0.12f, 0.12f));
        const Point c = ideal.centre();
        const int32_t rect[4] = {static_cast<int32_t>(c.x - side / 2 + uniform(rng, -0.06f, 0.06f) * side),
            static_cast<int32_t>(c.y - side / 2 + uniform(rng, -0.06f, 0.06f) * side), static_cast<int32_t>(side),
            static_cast<int32_t>(side)};
        const int32_t angle = std::clamp(
            static_cast<int32_t>(std::lround(placed.rollDegrees() + std::normal_distribution<float>(0, 4)(rng))), -20,
            20);
        EyeTexture t;
        t.face = true;
        const Point eyes[2] = {placed.eye0, placed.eye1};
        cutTexture(*r, work, rect, angle, eyes, distortion, t);
        if (t.gray.width > 0)
            out.push_back(std::move(t));
    }
    releaseSlots(*r);
}

// Textures of random face-sized squares of face-free images.
void addNonFaceTextures(const Photo& photo, int32_t copies, std::mt19937& rng, std::vector<EyeTexture>& out)
{
    auto r = geometryRecognizer();
    std::vector<uint32_t> work;
    for (int32_t copy = 0; copy < copies; ++copy) {
        const WorkView view = randomView(photo, rng);
        const Distortion distortion = randomDistortion(rng);
        renderWorkImage(photo, view, work);
        for (int32_t turn = pick(rng, 4); turn > 0; --turn)
            turnQuarter(work);
        const float side = std::exp(uniform(rng, std::log(50.0f), std::log(400.0f)));
        const int32_t rect[4] = {static_cast<int32_t>(uniform(rng, 0, kWorkSide - side)),
            static_cast<int32_t>(uniform(rng, 0, kWorkSide - side)), static_cast<int32_t>(side),
            static_cast<int32_t>(side)};
        EyeTexture t;
        cutTexture(*r, work, rect, static_cast<int32_t>(uniform(rng, -20, 20)), nullptr, distortion, t);
        if (t.gray.width > 0)
            out.push_back(std::move(t));
    }
    releaseSlots(*r);
}

// A recogniser set up for the eye search in texture t, its eye classifier
// loaded from bytes (or the geometry alone).
struct EyeSearch {
    std::unique_ptr<engine::FaceRecognizer> r = geometryRecognizer();
    engine::RgbaImage image;
    std::vector<int32_t> integral;

    EyeSearch(const EyeTexture& t, const std::vector<uint8_t>* eyeBytes)
    {
        if (eyeBytes)
            engine::decodeMachine(r->classifiers[engine::kEyeSlot], eyeBytes->data(), eyeBytes->size(), "eye");
        image = {t.gray.width, t.gray.height, nullptr};
        t.gray.integral(integral);
        r->currentImage = &image;
        r->currentIntegral = integral.data();
        r->referenceFaces.candidateCount = 1;
        std::copy(t.faceRect, t.faceRect + 4, r->referenceFaces.rects[0]);
        engine::setEyeSearchConstants(*r);
        engine::setEyeScanSizes(*r, t.faceRect[2]);
    }
    ~EyeSearch() { releaseSlots(*r); }
};

// Reference point of the eye window for eye k (mirrored for eye 1).
Point eyeCentreOf(const engine::ScanScale& sc, int32_t x, int32_t y, int32_t eye)
{
    const int32_t rx = eye == 0 ? kEyeReference : kEyeWindow - 1 - kEyeReference;
    return {x + sc.halfScale + sc.windowScale * rx, y + sc.halfScale + sc.windowScale * kEyeReference};
}

SampleBuffer eyePositives(const std::vector<EyeTexture>& textures, const CascadeOptions& o)
{
    std::vector<SampleBuffer> parts(textures.size(), SampleBuffer(kEyeWindow * kEyeWindow));
    parallelFor(textures.size(), o.threads, [&](size_t i) {
        const EyeTexture& t = textures[i];
        if (!t.face)
            return;
        std::mt19937 rng(itemSeed(o.seed ^ 0xE7Eu, i));
        EyeSearch search(t, nullptr);
        WindowSampler sampler(kEyeWindow, kEyeWindow);
        std::vector<int32_t> sums(static_cast<size_t>(sampler.points()));
        const float radius = o.eyePositiveRadius * t.eyeDistance;
        for (int32_t eye = 0; eye < 2; ++eye) {
            for (int32_t n = 0; n < search.r->eyeScaleCount; ++n) {
                const engine::ScanScale& sc = search.r->eyeScanScales[n];
                const Point at = eyeCentreOf(sc, 0, 0, eye);
                const int32_t x =
                    static_cast<int32_t>(std::lround(t.eyes[eye].x + uniform(rng, -radius, radius) - at.x));
                const int32_t y =
                    static_cast<int32_t>(std::lround(t.eyes[eye].y + uniform(rng, -radius, radius) - at.y));
                if (sampler.sample(
                        search.integral.data(), t.gray.width, t.gray.height, x, y, sc, eye == 1, sums.data()))
                    parts[i].add(sums.data(), static_cast<float>(1.0 / sc.blockArea), 0.0f);
            }
        }
    });
    SampleBuffer all(kEyeWindow * kEyeWindow);
    for (const SampleBuffer& p : parts)
        all.append(p);
    return all;
}

// Mines eye-search windows that the eye cascade so far passes but that lie
// away from the eye: in the eye search areas of face textures (farther than
// the negative radius from the eye searched) and of face-free textures.
void mineEyeNegatives(const std::vector<EyeTexture>& textures, const LutCascade& sofar, const CascadeOptions& o,
    size_t count, std::mt19937& rng, SampleBuffer& out)
{
    const std::vector<uint8_t> bytes = sofar.encode();
    const bool any = sofar.stages.empty();
    const float last = any ? 0.0f : sofar.stages.back().threshold;
    const size_t perTexture = std::max<size_t>(8, count / 256);
    mineItems(textures.size(), count, o.threads, rng, out, [&](size_t item, std::mt19937& local, SampleBuffer& part) {
        const EyeTexture& t = textures[item];
        EyeSearch search(t, any ? nullptr : &bytes);
        engine::FaceRecognizer& r = *search.r;
        auto list = std::make_unique<engine::CandidateList>();
        WindowSampler sampler(kEyeWindow, kEyeWindow);
        std::vector<int32_t> sums(static_cast<size_t>(sampler.points()));
        const float away = o.eyeNegativeRadius * t.eyeDistance;
        for (int32_t eye = 0; eye < 2; ++eye) {
            Reservoir<Window> chosen{perTexture / 2 + 1};
            engine::prepareEyeList(r, *list, 0, eye);
            auto offer = [&](int32_t n, int32_t x, int32_t y, float score) {
                const Point c = eyeCentreOf(r.eyeScanScales[n], x, y, eye);
                if (!t.face || std::hypot(c.x - t.eyes[eye].x, c.y - t.eyes[eye].y) > away)
                    chosen.offer({n, x, y, score}, local);
            };
            if (any) {
                for (int32_t n = 0; n < r.eyeScaleCount; ++n) {
                    const engine::ScanScale& sc = r.eyeScanScales[n];
                    if (sc.scanRangeX < 0 || sc.scanRangeY < 0)
                        continue;
                    for (int32_t i = 0; i < 8; ++i)
                        offer(n, std::max(sc.scanStartX, 1) + pick(local, sc.scanRangeX + 1),
                            std::max(sc.scanStartY, 1) + pick(local, sc.scanRangeY + 1), 0.0f);
                }
            } else {
                scanByRows(r, *list, r.eyeScanScales, r.eyeScaleCount,
                    [&](int32_t n, int32_t x, int32_t y, float score) { offer(n, x, y, score + last); });
            }
            for (const Window& w : chosen.items) {
                const engine::ScanScale& sc = r.eyeScanScales[w.scale];
                if (sampler.sample(
                        search.integral.data(), t.gray.width, t.gray.height, w.x, w.y, sc, eye == 1, sums.data()))
                    part.add(sums.data(), static_cast<float>(1.0 / sc.blockArea), w.score);
            }
        }
    });
}

// The trained face classifiers in a recogniser, for finding faces the way
// the detection run does before its eye search.
struct FaceFinder {
    std::unique_ptr<engine::FaceRecognizer> r = std::make_unique<engine::FaceRecognizer>();
    std::unique_ptr<engine::FaceRecognizer> cutter = geometryRecognizer();

    explicit FaceFinder(const TrainedClassifiers& faces)
    {
        engine::constructRecognizer(*r);
        const std::pair<int32_t, const std::vector<uint8_t>*> slots[] = {{engine::kFaceTrunkSlot, &faces.trunk},
            {engine::kFaceUprightSlot, &faces.upright}, {engine::kFaceTiltSlot, &faces.tilted},
            {engine::kFaceTiltMirrorSlot, &faces.tilted}};
        for (const auto& [slot, bytes] : slots)
            engine::decodeMachine(r->classifiers[slot], bytes->data(), bytes->size(), "face");
    }
    ~FaceFinder()
    {
        releaseSlots(*r);
        releaseSlots(*cutter);
    }

    // The grouped faces of the upright orientation in work image `work`
    // (after its distortion), best first, at most `most` of them, cut into
    // face textures as the recogniser cuts them for its eye search.
    void addTextures(
        std::vector<uint32_t> work, const Distortion& distortion, int32_t most, std::vector<EyeTexture>& out)
    {
        blurWorkImage(work, distortion.blur);
        DetectionImage detection;
        makeDetectionImage(work, distortion, detection);
        r->currentImage = &detection.image;
        r->currentIntegral = detection.integral.data();
        int32_t area[4];
        engine::prepareFaceScan(*r, detection.image, area);
        engine::prepareFaceLists(*r);
        engine::CandidateList& list = r->faceLists[0];
        std::copy(area, area + 4, list.listArea);
        engine::scanFaceList(*r, list);
        engine::groupFaceList(list);
        engine::mapListToInput(list, detection.reduction);
        r->currentImage = nullptr;
        r->currentIntegral = nullptr;
        for (int32_t n = 0; n < std::min(list.candidateCount, most); ++n) {
            EyeTexture t;
            cutTexture(*cutter, work, list.rects[n], list.auxValues[n], nullptr, distortion, t);
            if (t.gray.width > 0)
                out.push_back(std::move(t));
        }
    }
};

// Face textures of the faces the trained face classifiers find where the
// detection run must find none: in the turned views of the face photos and
// in the four quarter turns of the face-free images' application views.
// Their eye search areas hold no eye to confirm, so their windows become
// eye negatives; a face the eye search does not confirm does not stop the
// detection run in that turn.
std::vector<EyeTexture> foundFaceTextures(const std::vector<LabelledPhoto>& photos, const FaceFreeSet& negatives,
    const TrainedClassifiers& faces, const CascadeOptions& o, const Log& log)
{
    const std::vector<const LabelledPhoto*> upright = uprightFacePhotos(photos);
    std::vector<std::vector<EyeTexture>> parts(upright.size() + negatives.size());
    parallelFor(parts.size(), o.threads, [&](size_t i) {
        const bool face = i < upright.size();
        Photo photo;
        std::string error;
        if (face ? !loadPhoto(upright[i]->path, photo, error) : !negatives.load(i - upright.size(), photo, log)) {
            if (face)
                log("skipped: " + error);
            return;
        }
        FaceFinder finder(faces);
        if (face) {
            visitTurnedFaceViews(photo, i, o, [&](std::vector<uint32_t>& work, const Distortion& distortion) {
                finder.addTextures(work, distortion, o.foundFacesPerView, parts[i]);
            });
            return;
        }
        std::vector<uint32_t> work;
        renderApplicationView(photo, work);
        for (int32_t turn = 0; turn < 4; ++turn, turnQuarter(work))
            finder.addTextures(work, Distortion{}, o.foundFacesPerView, parts[i]);
    });
    std::vector<EyeTexture> all;
    for (auto& p : parts)
        for (EyeTexture& t : p)
            all.push_back(std::move(t));
    log("faces found where none should be: " + std::to_string(all.size()));
    return all;
}

std::vector<EyeTexture> eyeTextures(const std::vector<LabelledPhoto>& photos, const FaceFreeSet& negatives,
    const CascadeOptions& o, const FaceGeometry& g, const Log& log)
{
    const std::vector<PhotoJob> jobs = photoJobs(photos, o.faceWindowsPerGroup / 4, o.eyeTexturesPerFace, 1);
    std::vector<std::vector<EyeTexture>> parts(jobs.size() + negatives.size());
    parallelFor(parts.size(), o.threads, [&](size_t j) {
        const bool face = j < jobs.size();
        Photo photo;
        std::string error;
        if (face ? !loadPhoto(photos[jobs[j].photo].path, photo, error)
                 : !negatives.load(j - jobs.size(), photo, log)) {
            if (face)
                log("skipped: " + error);
            return;
        }
        std::mt19937 rng(itemSeed(o.seed ^ 0x7E7u, face ? j : (uint64_t{1} << 41) + negatives.key(j - jobs.size())));
        if (face) {
            for (const LabelledFace& f : photos[jobs[j].photo].faces)
                addEyeTextures(photo, f, jobs[j].augmentations, g, o.eyeGlassesShare, rng, parts[j]);
        } else {
            addNonFaceTextures(photo, o.nonFaceTexturesPerImage, rng, parts[j]);
        }
    });
    std::vector<EyeTexture> all;
    for (auto& p : parts)
        for (EyeTexture& t : p)
            all.push_back(std::move(t));
    return all;
}

LutCascade emptyCascade(const LutShape& shape, int32_t window, int32_t reference)
{
    LutCascade c;
    c.shape = shape;
    c.width = c.height = window;
    c.referenceX = c.referenceY = reference;
    return c;
}

// Trains the eye classifier into result.eye, its negatives also from the
// faces result's face classifiers find where there is none.
void trainEye(const std::vector<LabelledPhoto>& photos, const FaceFreeSet& faceFree, const FaceGeometry& geometry,
    const CascadeOptions& o, std::mt19937& rng, const Log& log, TrainedClassifiers& result)
{
    std::vector<EyeTexture> textures = eyeTextures(photos, faceFree, o, geometry, log);
    if (o.foundFacesPerView > 0)
        for (EyeTexture& t : foundFaceTextures(photos, faceFree, result, o, log))
            textures.push_back(std::move(t));
    SampleBuffer eyes = eyePositives(textures, o);
    log("eye textures: " + std::to_string(textures.size()) + ", eye windows: " + std::to_string(eyes.size()));
    LutCascade eye = emptyCascade(o.shape, kEyeWindow, kEyeReference);
    log("eye");
    trainStages(
        eye, eyes,
        [&](const LutCascade& sofar, size_t count, std::mt19937& r, SampleBuffer& out) {
            mineEyeNegatives(textures, sofar, o, count, r, out);
        },
        o.eye, rng, log);
    result.eye = eye.encode();
    result.report.push_back(
        "eye " + std::to_string(eye.stages.size()) + " stages " + std::to_string(eye.learnerCount()) + " learners");
}

} // namespace

CascadeOptions CascadeOptions::quick()
{
    CascadeOptions o;
    o.faceWindowsPerGroup = 64;
    o.faceWindowsPerFace = 64;
    o.negativeViewsPerImage = 2;
    o.eyeTexturesPerFace = 2;
    o.foundFacesPerView = 2;
    o.madeUpPictures = 2;
    o.madeUpViewsPerPicture = 2;
    o.mirroredTiltMining = true;
    for (StagePlan* p : {&o.trunk, &o.branch, &o.eye}) {
        p->maxStages = 2;
        p->maxLearners = 4;
        p->negatives = 300;
        p->candidates = 200;
        p->minNegatives = 10;
    }
    return o;
}

CascadeOptions CascadeOptions::full()
{
    CascadeOptions o;
    o.negativeViewsPerImage = 9;
    o.turnedFaceViewsPerImage = 8;
    o.patternViews = 1000;
    o.madeUpPictures = 1200;
    o.madeUpViewsPerPicture = 6;
    o.mirroredTiltMining = true;
    o.nonFaceTexturesPerImage = 8;
    o.foundFacesPerView = 12;
    o.trunk.maxStages = 20;
    o.trunk.minHitRate = 0.996f;
    o.trunk.maxFalseRate = 0.45f;
    o.trunk.maxLearners = 100;
    o.trunk.negatives = 8000;
    o.trunk.candidates = 5000;
    o.branch = o.trunk;
    o.branch.maxStages = 16;
    o.eye = o.trunk;
    o.eye.maxStages = 28;
    o.eye.minHitRate = 0.995f;
    o.eye.maxFalseRate = 0.4f;
    o.eye.negatives = 15000;
    return o;
}

TrainedClassifiers trainClassifiers(const std::vector<LabelledPhoto>& photos, const std::vector<std::string>& negatives,
    const CascadeOptions& o, const Log& log)
{
    TrainedClassifiers result;
    std::mt19937 rng(o.seed);
    FaceSampling sampling{measureFaceGeometry(), faceScanTable()};

    SampleBuffer pool = facePositives(photos, o, sampling, log);
    log("face windows: " + std::to_string(pool.size()));
    const FaceFreeSet faceFree{negatives, o.madeUpPictures, o.seed};
    std::vector<GrayImage> views = negativeViews(faceFree, o, log);
    log("face-free views: " + std::to_string(views.size()));
    for (GrayImage& g : turnedFaceViews(photos, o, log))
        views.push_back(std::move(g));
    for (GrayImage& g : patternViews(o, log))
        views.push_back(std::move(g));
    log("with turned faces: " + std::to_string(views.size()));

    auto faceMiner = [&](const LutCascade* prefix, bool mirrored, SurvivorCache& cache) {
        return [&, prefix, mirrored](const LutCascade& sofar, size_t count, std::mt19937& r, SampleBuffer& out) {
            mineFaceNegatives(views, sampling.table, prefix, sofar, count, o.threads, mirrored, cache, r, out);
        };
    };

    // The trunk sees every tilt; each branch continues from the trunk's
    // total on the faces of its tilt.
    LutCascade trunk = emptyCascade(o.shape, kFaceWindow, kFaceReference);
    log("face trunk");
    SurvivorCache trunkSurvivors(views.size());
    trainStages(trunk, pool, faceMiner(nullptr, false, trunkSurvivors), o.trunk, rng, log);
    {
        // Every view's trunk survivors, from which both branches mine.
        SampleBuffer all(kFaceWindow * kFaceWindow);
        const LutCascade none = emptyCascade(o.shape, kFaceWindow, kFaceReference);
        mineFaceNegatives(views, sampling.table, &trunk, none, SIZE_MAX, o.threads, false, trunkSurvivors, rng, all);
        log("face-free windows passing the trunk: " + std::to_string(all.size()));
    }

    auto branch = [&](float lo, float hi, bool mirrored, const char* name) {
        SampleBuffer positives = pool;
        positives.filter([&](size_t i) { return positives.tag[i] >= lo && positives.tag[i] <= hi; });
        LutCascade c = emptyCascade(o.shape, kFaceWindow, kFaceReference);
        log(std::string("face branch ") + name + ": " + std::to_string(positives.size()) + " windows");
        SurvivorCache survivors = trunkSurvivors; // each branch continues from the trunk's
        trainStages(c, positives, faceMiner(&trunk, mirrored, survivors), o.branch, rng, log);
        return c;
    };
    const LutCascade upright = branch(-kUprightRoll, kUprightRoll, false, "0");
    const LutCascade tilted = branch(kTiltedRoll[0], kTiltedRoll[1], o.mirroredTiltMining, "20");

    result.trunk = trunk.encode();
    result.upright = upright.encode();
    result.tilted = tilted.encode();
    // The eye's random draws start afresh from the seed, so that training
    // the eye alone over these face files (trainEyeClassifier) gives the
    // same eye file.
    std::mt19937 eyeRng(o.seed);
    trainEye(photos, faceFree, sampling.geometry, o, eyeRng, log, result);
    char line[200];
    std::snprintf(line, sizeof line, "trunk %zu stages %d learners; upright %zu / %d; tilted %zu / %d",
        trunk.stages.size(), trunk.learnerCount(), upright.stages.size(), upright.learnerCount(), tilted.stages.size(),
        tilted.learnerCount());
    result.report.insert(result.report.begin(), line);
    return result;
}

void trainEyeClassifier(const std::vector<LabelledPhoto>& photos, const std::vector<std::string>& negatives,
    const CascadeOptions& o, const Log& log, TrainedClassifiers& faces)
{
    std::mt19937 rng(o.seed);
    const FaceFreeSet faceFree{negatives, o.madeUpPictures, o.seed};
    faces.report.clear();
    trainEye(photos, faceFree, measureFaceGeometry(), o, rng, log, faces);
}

} // namespace train
