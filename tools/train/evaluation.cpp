/*
 * Measures how well a set of trained classifiers finds faces and eyes, and on request how far off
 * the mouth lands, by running the engine's own detection on rendered work images.
 * evaluateDetection makes each photo or face-free image one job: it borrows a Detector from a
 * pool, renders views of the image, compares what is found with the labels and fills a Figures of
 * its own, and Figures::add joins these at the end. Positional errors are fractions of the
 * labelled eye distance, so faces of different sizes compare. The engine's data paths, the
 * recognition record and standard output are shared by the whole process, which is why locks and
 * QuietStdout surround their use.
 */
#include "tools/train/evaluation.h"

#include "engine/recognize/recognition_state.h"
#include "engine/recognize/stage1_parts.h"
#include "engine/synthesis/data_paths.h"
#include "tools/train/face_geometry.h"
#include "tools/train/parallel.h"
#include "tools/train/recognition_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <unistd.h>

namespace train {

namespace fs = std::filesystem;

namespace {

constexpr float kMaxRoll = 30.0f;
// A detection shows a labelled face when its eye midpoint lies within half
// an eye distance of the face's and its eye distance within a factor 1.6.
constexpr float kMatchDistance = 0.5f;
constexpr float kMatchScale = 1.6f;
// Eye distances (work pixels) at which each face is shown on its own.
constexpr float kFaceViewDistances[] = {48.0f, 96.0f, 160.0f};
// Tilts of the eye line (degrees, in the work image) and eye distance at
// which each face is also shown.
constexpr float kTilts[] = {-20.0f, -10.0f, 10.0f, 20.0f};
constexpr float kTiltedDistance = 96.0f;

// Both tests are strict and ignore which eye is which. For a labelled eye distance of 96 the found
// midpoint must lie less than 48 pixels away and the found distance between 60 and 153.6.
bool matches(const Detector::Result& d, const WorkFace& f)
{
    const float iod = f.eyeDistance();
    const Point m = f.eyeMidpoint();
    const float found = std::hypot(d.eye0.x - d.eye1.x, d.eye0.y - d.eye1.y);
    const float dm = std::hypot((d.eye0.x + d.eye1.x) / 2 - m.x, (d.eye0.y + d.eye1.y) / 2 - m.y);
    return dm < kMatchDistance * iod && found < kMatchScale * iod && found * kMatchScale > iod;
}

// Adds two errors per face. Eyes are compared index by index, so this relies on detect giving eye
// 0 the larger x; with the eyes exchanged each error would be about one whole eye distance.
void addPointErrors(const Detector::Result& d, const WorkFace& f, std::vector<float>& out)
{
    const float iod = f.eyeDistance();
    out.push_back(std::hypot(d.eye0.x - f.eye0.x, d.eye0.y - f.eye0.y) / iod);
    out.push_back(std::hypot(d.eye1.x - f.eye1.x, d.eye1.y - f.eye1.y) / iod);
}

// Decides which labelled faces the detector is expected to find; exactly 30 degrees of tilt still
// counts. Other labelled faces are not scored as misses, but a detection on one is not held
// against the detector either.
bool candidateFace(const LabelledPhoto& p, const LabelledFace& f)
{
    return isPhotographKind(p.kind) && isFrontal(f) && std::fabs(rollDegrees(f)) <= kMaxRoll;
}

} // namespace

QuietStdout::QuietStdout()
{
    // Text already buffered must leave before the descriptor changes, or it would end up in
    // /dev/null too.
    std::fflush(stdout);
    m_saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
}

// The flush sends what was printed meanwhile to /dev/null before the saved descriptor comes back.
// Nested objects work as long as they end in reverse order, as the one in Detector::create does.
QuietStdout::~QuietStdout()
{
    std::fflush(stdout);
    if (m_saved >= 0) {
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
    }
}

std::unique_ptr<Detector> Detector::create(const std::string& resourceDirectory, std::string& error)
{
    // The directory reaches initRecognizer only through state that makeRkDataPath sets, so one
    // lock covers both calls; otherwise two creations with different directories could mix their
    // files. It also keeps their QuietStdout objects from overlapping.
    static std::mutex paths;
    std::lock_guard<std::mutex> lock(paths);
    if (engine::makeRkDataPath(resourceDirectory, error) != 0)
        return nullptr;
    std::unique_ptr<Detector> d(new Detector);
    // Comes before the first step that can fail with a Detector in hand, because the destructor
    // releases the recognizer even when initRecognizer has failed.
    engine::constructRecognizer(d->m_recognizer);
    QuietStdout quiet;
    if (engine::initRecognizer(d->m_recognizer, engine::kModeUprightOnly, 0, "./") != 0) {
        error = "the classifiers in " + resourceDirectory + " do not load";
        return nullptr;
    }
    return d;
}

Detector::~Detector()
{
    engine::releaseRecognizer(m_recognizer);
}

// The engine reads the pixels in place, so work must hold kWorkSide by kWorkSide of them. When
// either the rectangle or the eyes are not available, the result goes back as constructed, without
// found being set.
Detector::Result Detector::detect(std::vector<uint32_t>& work)
{
    engine::RgbaImage image{kWorkSide, kWorkSide, work.data()};
    engine::detectFaces(m_recognizer, image);
    Result r;
    int32_t rect[4];
    float eyes[4];
    if (engine::getFaceRect(m_recognizer, rect, 0, 0) != 0 || engine::getEyePoints(m_recognizer, eyes, 0, 0) != 0)
        return r;
    r.found = true;
    for (int32_t k = 0; k < 4; ++k)
        r.rect[k] = static_cast<float>(rect[k]);
    r.eye0 = {eyes[0], eyes[1]};
    r.eye1 = {eyes[2], eyes[3]};
    // Eye 0 is made the one with the larger x, whatever order the engine reports: eyes at x 200
    // and 300 come back as eye0 = 300 and eye1 = 200.
    if (r.eye0.x < r.eye1.x)
        std::swap(r.eye0, r.eye1);
    return r;
}

// Counts are summed and lists appended in call order. The totals of evaluateDetection are built
// only through this, so a new figure has to be added here as well or it stays at its initial value
// there.
void Figures::add(const Figures& o)
{
    faces += o.faces;
    facesFound += o.facesFound;
    photos += o.photos;
    photosFound += o.photosFound;
    photoOtherDetections += o.photoOtherDetections;
    negativeImages += o.negativeImages;
    falseDetections += o.falseDetections;
    animalImages += o.animalImages;
    animalFalseDetections += o.animalFalseDetections;
    tiltedFaces += o.tiltedFaces;
    tiltedFound += o.tiltedFound;
    tiltedEyeErrors.insert(tiltedEyeErrors.end(), o.tiltedEyeErrors.begin(), o.tiltedEyeErrors.end());
    turnedPhotos += o.turnedPhotos;
    turnedDetections += o.turnedDetections;
    eyeErrors.insert(eyeErrors.end(), o.eyeErrors.begin(), o.eyeErrors.end());
    mouthErrors.insert(mouthErrors.end(), o.mouthErrors.begin(), o.mouthErrors.end());
    referenceMouthErrors.insert(
        referenceMouthErrors.end(), o.referenceMouthErrors.begin(), o.referenceMouthErrors.end());
    falsePaths.insert(falsePaths.end(), o.falsePaths.begin(), o.falsePaths.end());
    missedFaces.insert(missedFaces.end(), o.missedFaces.begin(), o.missedFaces.end());
}

// Takes a copy because nth_element reorders it. An even count gives the upper of the two middle
// values, so 1, 2, 3, 4 yields 3; an empty list gives NaN, which fails every less-than check.
float median(std::vector<float> values)
{
    if (values.empty())
        return std::nanf("");
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + mid, values.end());
    return values[mid];
}

// A value equal to the limit is not counted.
size_t countAbove(const std::vector<float>& values, float limit)
{
    return static_cast<size_t>(std::count_if(values.begin(), values.end(), [limit](float v) { return v > limit; }));
}

// Tells whether the face scan could report this face at all in the given view, so that faces too
// small, too large or too near the border do not count as missed. The ideal window is worked out
// in the 200-pixel detection image and must fit inside it whole: one of side 160 passes only with
// x and y between 0 and 40.
bool withinReach(const LabelledFace& face, const WorkView& view)
{
    static const FaceGeometry g = measureFaceGeometry();
    const WorkFace w = toWorkFace(face, view);
    const Point e0{(w.eye0.x - 0.5f) * kSmallPerWork, (w.eye0.y - 0.5f) * kSmallPerWork};
    const Point e1{(w.eye1.x - 0.5f) * kSmallPerWork, (w.eye1.y - 0.5f) * kSmallPerWork};
    const SquareWindow s = idealFaceWindow(g, e0, e1);
    const Point c = s.centre();
    constexpr float kSide = 200.0f;
    return s.side >= 20.0f && s.side <= 160.0f && s.x >= 0 && s.y >= 0 && s.x + s.side <= kSide &&
        s.y + s.side <= kSide && c.x >= 0.02f * kSide && c.x <= 0.98f * kSide && c.y >= 0.05f * kSide &&
        c.y <= 0.95f * kSide;
}

// Puts the eye midpoint at work position (256, 300) with the eyes eyeDistance apart and no tilt
// correction. With an eye distance of 120 in the photo and 48 wanted, k is 2.5 and ty is mid.y +
// 750, so row 300 maps back to mid.y. The negative d turns the picture upside down, as the work
// image needs.
WorkView faceView(const LabelledFace& face, float eyeDistance)
{
    // photo = (cx + (x - 256) k, cy + (255 - y) k), the application's form.
    const float k = face.iod / eyeDistance;
    const Point mid{(face.eyeA.x + face.eyeB.x) / 2, (face.eyeA.y + face.eyeB.y) / 2};
    WorkView v;
    v.a = k;
    v.d = -k;
    v.tx = mid.x - 256 * k;
    v.ty = mid.y + (300 - 255) * k + 255 * k;
    return v;
}

// Runs the engine's mouth search for the given eyes, all in work pixels. It works in the shared
// training record, so callers running in parallel must hold one lock around it. On failure mouth
// keeps its old value.
bool locateMouthInWork(const std::vector<uint32_t>& work, Point eye0, Point eye1, Point& mouth)
{
    if (engine::loadWorkImage(trainingRecord(), work.data(), kWorkSide, kWorkSide) != engine::kRecogOk)
        return false;
    // The record holds eye positions as fractions of the work image side, and the mouth comes back
    // in the same unit, hence the division here and the multiplication below.
    trainingRecord().face.eyes = {{eye0.x / kWorkSide, eye0.y / kWorkSide}, {eye1.x / kWorkSide, eye1.y / kWorkSide}};
    bool ok = engine::orderEyePoints(trainingRecord().face.eyes) == engine::kRecogOk;
    if (ok) {
        engine::RecognitionState& r = trainingRecord();
        engine::cropAroundEyes(r.work, r.face.eyes, r.crop, r.face);
        ok = engine::locateMouth(r.crop, {r.nets, r.grids}, r.face) == engine::kRecogOk;
    }
    if (ok) {
        // The mouth is found in crop coordinates; toWork needs the crop of this very run, so it is
        // read before the stage 1 buffers are freed.
        const engine::WorkPoint m = engine::toWork(trainingRecord().crop, trainingRecord().face.mouth);
        mouth = {m.x * kWorkSide, m.y * kWorkSide};
    }
    engine::freeStage1Buffers(trainingRecord());
    return ok;
}

Figures evaluateDetection(const std::string& resourceDirectory, const std::vector<LabelledPhoto>& photos,
    const std::vector<std::string>& negatives, int32_t threads, bool withMouth, std::string& error)
{
    if (withMouth && engine::makeNeuDataPath(resourceDirectory, error) != 0)
        return {};
    std::mutex stage1; // the recognition state is process-wide
    const int32_t workers = std::max(threads, 1);
    // One detector per worker, since a recognizer keeps the result of its last detectFaces call
    // until it is queried. If one cannot be created, the figures come back empty with error set.
    std::vector<std::unique_ptr<Detector>> detectors;
    for (int32_t t = 0; t < workers; ++t) {
        detectors.push_back(Detector::create(resourceDirectory, error));
        if (!detectors.back())
            return {};
    }
    // One object for the whole run, not one per job: overlapping ones could save /dev/null as the
    // descriptor to restore and leave standard output silent for good.
    QuietStdout quiet;
    // One slot per image, photos first and then negatives, so jobs write their figures without a
    // lock.
    std::vector<Figures> parts(photos.size() + negatives.size());
    std::mutex pool;
    std::vector<Detector*> idle;
    for (auto& d : detectors)
        idle.push_back(d.get());
    // At most workers jobs run at once and each holds one detector, so the idle list is not empty
    // when a job takes from it. An image that fails to load adds nothing to the figures.
    parallelFor(parts.size(), workers, [&](size_t i) {
        Detector* detector;
        {
            std::lock_guard<std::mutex> lock(pool);
            detector = idle.back();
            idle.pop_back();
        }
        Figures& f = parts[i];
        Photo photo;
        std::string loadError;
        const bool negative = i >= photos.size();
        if (loadPhoto(negative ? negatives[i - photos.size()] : photos[i].path, photo, loadError)) {
            std::vector<uint32_t> work;
            if (negative) {
                // The application's detection run tries the photo in four
                // quarter turns until one shows a face: a face in any of them
                // is a false detection.
                renderApplicationView(photo, work);
                f.negativeImages = 1;
                // Stops at the first turn with a face, so an image adds at most one false
                // detection however many turns show one.
                for (int32_t turn = 0; turn < 4 && !f.falseDetections; ++turn) {
                    f.falseDetections = detector->detect(work).found ? 1 : 0;
                    turnQuarter(work);
                }
                if (f.falseDetections)
                    f.falsePaths.push_back(negatives[i - photos.size()]);
                if (isAnimalPhoto(negatives[i - photos.size()])) {
                    f.animalImages = 1;
                    f.animalFalseDetections = f.falseDetections;
                }
            } else {
                const LabelledPhoto& p = photos[i];
                // The application's view of the whole photo.
                const WorkView app = WorkView::application(photo.width, photo.height);
                renderApplicationView(photo, work);
                const Detector::Result d = detector->detect(work);
                bool reachable = false, hit = false, any = false;
                for (const LabelledFace& face : p.faces) {
                    const WorkFace w = toWorkFace(face, app);
                    // A match on a labelled face that does not count sets any but not hit: the
                    // photo gains no find, yet the detection is not listed among the other
                    // detections.
                    const bool counts = candidateFace(p, face) && withinReach(face, app);
                    reachable |= counts;
                    if (d.found && matches(d, w)) {
                        any = true;
                        hit |= counts;
                    }
                }
                if (reachable) {
                    ++f.photos;
                    f.photosFound += hit ? 1 : 0;
                }
                f.photoOtherDetections += d.found && !any ? 1 : 0;
                // The same view turned a quarter, a half and three quarters:
                // a photo given sideways shows its face so before the turn
                // that shows it upright.
                if (reachable && std::all_of(p.faces.begin(), p.faces.end(), [](const LabelledFace& face) {
                        return std::fabs(rollDegrees(face)) < 45.0f;
                    })) {
                    ++f.turnedPhotos;
                    bool turnedFace = false;
                    for (int32_t turn = 1; turn < 4 && !turnedFace; ++turn) {
                        turnQuarter(work);
                        turnedFace = detector->detect(work).found;
                    }
                    f.turnedDetections += turnedFace ? 1 : 0;
                }
                // Each frontal face on its own, at three sizes, and tilted
                // either way.
                for (const LabelledFace& face : p.faces) {
                    if (!candidateFace(p, face))
                        continue;
                    // Every candidate face adds four tilted views here and three upright ones
                    // below, whether or not it was within reach in the view of the whole photo, as
                    // these views are placed around the face itself.
                    for (float tilt : kTilts) {
                        const WorkView view =
                            WorkView::aroundFace(face, {256.0f, 300.0f}, kTiltedDistance, tilt, false);
                        renderWorkImage(photo, view, work);
                        const Detector::Result r = detector->detect(work);
                        const WorkFace w = toWorkFace(face, view);
                        ++f.tiltedFaces;
                        if (r.found && matches(r, w)) {
                            ++f.tiltedFound;
                            addPointErrors(r, w, f.tiltedEyeErrors);
                        }
                    }
                    for (float distance : kFaceViewDistances) {
                        const WorkView view = faceView(face, distance);
                        renderWorkImage(photo, view, work);
                        const Detector::Result r = detector->detect(work);
                        ++f.faces;
                        const WorkFace w = toWorkFace(face, view);
                        const bool found = r.found && matches(r, w);
                        if (found) {
                            ++f.facesFound;
                            addPointErrors(r, w, f.eyeErrors);
                        } else {
                            f.missedFaces.push_back(p.path + " (" + std::to_string(static_cast<int>(face.eyeA.x)) +
                                ", " + std::to_string(static_cast<int>(face.eyeA.y)) + ") at eye distance " +
                                std::to_string(static_cast<int>(distance)));
                        }
                        if (!withMouth)
                            continue;
                        // Held for both mouth searches of this view, which share the training
                        // record; the detections themselves still run in parallel.
                        std::lock_guard<std::mutex> lock(stage1);
                        Point mouth;
                        const float iod = w.eyeDistance();
                        // Measured twice: from the detected eyes, which includes the detector's
                        // own error, and from the labelled eyes, which shows the mouth search
                        // alone and also covers faces that were missed.
                        if (found && locateMouthInWork(work, r.eye0, r.eye1, mouth))
                            f.mouthErrors.push_back(std::hypot(mouth.x - w.mouth.x, mouth.y - w.mouth.y) / iod);
                        if (locateMouthInWork(work, w.eye0, w.eye1, mouth))
                            f.referenceMouthErrors.push_back(
                                std::hypot(mouth.x - w.mouth.x, mouth.y - w.mouth.y) / iod);
                    }
                }
            }
        }
        std::lock_guard<std::mutex> lock(pool);
        idle.push_back(detector);
    });
    // Joined in image order, not in order of completion, so the lists come out the same for any
    // number of threads.
    Figures all;
    for (const Figures& f : parts)
        all.add(f);
    return all;
}

// The fold depends only on the position in the list, so the caller has to pass the paths sorted.
// Seven paths in three folds get 0, 1, 2, 0, 1, 2, 0; a fold count of zero or less puts everything
// in fold 0.
std::vector<int32_t> negativeFolds(const std::vector<std::string>& negatives, int32_t folds)
{
    // Round robin over the sorted paths: every folder of look-alike images
    // is spread over all folds.
    std::vector<int32_t> out(negatives.size());
    for (size_t i = 0; i < negatives.size(); ++i)
        out[i] = static_cast<int32_t>(i % static_cast<size_t>(std::max(folds, 1)));
    return out;
}

} // namespace train
