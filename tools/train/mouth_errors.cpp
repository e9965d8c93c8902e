/*
 * Measures, face by face, how far the recogniser's mouth lies from the labelled one.
 * measureMouthPlacements renders a view of each accepted face, takes the starting eyes from the
 * labels or the detector, then runs stage 1 and the mouth line fit on the record from
 * trainingRecord. That record holds points as fractions of the crop, so cropToWork turns them into
 * work pixels before they meet labels mapped through the same view. Distances and depths are
 * divided by the labelled eye distance, which makes faces of different sizes comparable.
 */
#include "tools/train/mouth_errors.h"

#include "engine/recognize/mouth_line.h"
#include "engine/recognize/recognition_state.h"
#include "engine/recognize/stage1_parts.h"
#include "engine/recognize/stage2.h"
#include "tools/train/evaluation.h"
#include "tools/train/recognition_record.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace train {

namespace {

constexpr float kMaxRoll = 30.0f;
constexpr float kViewEyeDistance = 100.0f;

// Depth of p below the eye line of f, in eye distances (work images are
// upside down: the mouth lies at smaller y than the eyes).
float depthBelowEyes(const WorkFace& f, Point p)
{
    // u is the unit vector from eye1 to eye0, and v is u turned by a quarter. Which way v points
    // depends on the eye order, so side flips it where needed to keep the labelled mouth's depth
    // from being negative. With eyes at (150, 200) and (50, 200) and the mouth at (100, 90), the
    // mouth's product is -110 and side is -1, so a point at (100, 80) has depth 1.2. The eyes must
    // not coincide.
    const Point m = f.eyeMidpoint();
    const float iod = f.eyeDistance();
    const float ux = (f.eye0.x - f.eye1.x) / iod;
    const float uy = (f.eye0.y - f.eye1.y) / iod;
    // Perpendicular toward the mouth: the labelled mouth's side.
    const float vx = -uy;
    const float vy = ux;
    const float side = (f.mouth.x - m.x) * vx + (f.mouth.y - m.y) * vy >= 0 ? 1.0f : -1.0f;
    return side * ((p.x - m.x) * vx + (p.y - m.y) * vy) / iod;
}

// p is a fraction of the crop, whose corners are fractions of the work image: with x0 0.25 and x1
// 0.75, a p[0] of 0.5 lands at half of kWorkSide.
Point cropToWork(const engine::RecognitionState& s, const float p[2])
{
    return {(s.crop.x0 + p[0] * (s.crop.x1 - s.crop.x0)) * kWorkSide,
        (s.crop.y0 + p[1] * (s.crop.y1 - s.crop.y0)) * kWorkSide};
}

// Whether p lies inside the polygon (even-odd rule).
bool inside(const std::vector<Point>& polygon, Point p)
{
    bool in = false;
    // j trails i by one vertex and starts at the last, which closes the outline. An empty polygon
    // skips the loop and counts as not containing p.
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point& a = polygon[i];
        const Point& b = polygon[j];
        // The first test passes only when the edge's ends have different y, so the division never
        // meets a zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

// The outer lip outline of the 68-point shape: points 48 to 59, the lip
// corners 48 and 54.
constexpr size_t kOuterLipFirst = 48;
constexpr size_t kOuterLipCount = 12;
constexpr size_t kLipCorners[2] = {48, 54};

// The line's ends (work pixels) against the labelled corners, each pair
// ordered by work x.
void measureCorners(Point ends[2], Point corners[2], float iod, MouthPlacement& m)
{
    // Ordering by x pairs each end with the corner on its side and keeps both angles within 90
    // degrees of level, so opposite point orders do not add a half turn to the tilt. It reorders
    // the caller's arrays.
    for (Point* pair : {ends, corners}) {
        if (pair[0].x > pair[1].x)
            std::swap(pair[0], pair[1]);
    }
    const float length = std::hypot(corners[1].x - corners[0].x, corners[1].y - corners[0].y);
    if (!(length > 0.0f))
        return;
    const Point along{(corners[1].x - corners[0].x) / length, (corners[1].y - corners[0].y) / length};
    for (int k = 0; k < 2; ++k) {
        const float dx = ends[k].x - corners[k].x, dy = ends[k].y - corners[k].y;
        m.cornerErrors[k] = std::hypot(dx, dy) / iod;
        // Outward is against `along` at the first end, hence the minus. With level corners at x
        // 100 and 200, ends at 110 and 205 and iod 100, the reaches are -0.1 and 0.05.
        m.cornerReach[k] = (k == 0 ? -1.0f : 1.0f) * (dx * along.x + dy * along.y) / iod;
    }
    const auto angle = [](const Point pair[2]) { return std::atan2(pair[1].y - pair[0].y, pair[1].x - pair[0].x); };
    m.tiltDifference = (angle(ends) - angle(corners)) * 180.0f / std::numbers::pi_v<float>;
    m.hasCorners = true;
}

} // namespace

std::vector<MouthPlacement> measureMouthPlacements(const std::vector<LabelledPhoto>& photos, Detector* detector,
    const std::function<void(const std::vector<uint32_t>& work, const MouthPlacement&)>& each)
{
    std::vector<MouthPlacement> out;
    for (const LabelledPhoto& labelled : photos) {
        if (!isPhotographKind(labelled.kind))
            continue;
        Photo photo;
        bool loaded = false;
        for (size_t i = 0; i < labelled.faces.size(); ++i) {
            const LabelledFace& face = labelled.faces[i];
            if (!isFrontal(face) || std::fabs(rollDegrees(face)) > kMaxRoll)
                continue;
            std::string error;
            // The photo is loaded at its first accepted face and reused for the later ones; a
            // failed load ends the work on this photo.
            if (!loaded && !(loaded = loadPhoto(labelled.path, photo, error)))
                break;
            const WorkView view =
                detector ? WorkView::application(photo.width, photo.height) : faceView(face, kViewEyeDistance);
            std::vector<uint32_t> work;
            renderWorkImage(photo, view, work);
            const WorkFace w = toWorkFace(face, view);
            Point eye0 = w.eye0, eye1 = w.eye1;
            if (detector) {
                // The detector gets a copy, so stage 1 and `each` see the image as rendered,
                // whatever detect does to its buffer.
                std::vector<uint32_t> scanned = work;
                const Detector::Result d = detector->detect(scanned);
                const float iod = w.eyeDistance();
                const Point mid = w.eyeMidpoint();
                // A detection may belong to another face: with labelled eyes 60 pixels apart, a
                // midpoint more than 30 pixels off drops this one.
                if (!d.found ||
                    std::hypot((d.eye0.x + d.eye1.x) / 2 - mid.x, (d.eye0.y + d.eye1.y) / 2 - mid.y) > 0.5f * iod)
                    continue;
                eye0 = d.eye0;
                eye1 = d.eye1;
            }
            engine::RecognitionState& s = trainingRecord();
            engine::loadWorkImage(s, work.data(), kWorkSide, kWorkSide);
            float eyes[4] = {eye0.x / kWorkSide, eye0.y / kWorkSide, eye1.x / kWorkSide, eye1.y / kWorkSide};
            s.face.eyes = engine::eyePairFrom<engine::WorkPoint>(eyes);
            if (engine::locatePartsStage1(s.work, s.face.eyes, {s.nets, s.grids}, {s.crop, s.face, s.sides}) ==
                engine::kRecogOk) {
                MouthPlacement m;
                m.path = labelled.path;
                m.face = static_cast<int32_t>(i);
                m.labelled = w.mouth;
                m.stage1 = cropToWork(s, coordinates(s.face.mouth).data());
                const float iod = w.eyeDistance();
                m.stage1Error = std::hypot(m.stage1.x - w.mouth.x, m.stage1.y - w.mouth.y) / iod;
                m.labelledDepth = depthBelowEyes(w, w.mouth);
                m.stage1Depth = depthBelowEyes(w, m.stage1);
                if (engine::setStage2Header(s.prm, 1.0f) == engine::kRecogOk) {
                    engine::computePictureBounds(s.crop, s.stage2.pictureBounds);
                    m.lineFound = engine::fitMouthLine(s.crop, s.face, s.prm) == engine::kRecogOk;
                }
                // Without a line, stage 1's point stands in, so lineError and lineDepth equal
                // stage 1's; lineFound tells the two cases apart.
                m.line = m.lineFound ? cropToWork(s, s.prm.blocks[3][2]) : m.stage1;
                m.lineError = std::hypot(m.line.x - w.mouth.x, m.line.y - w.mouth.y) / iod;
                m.lineDepth = depthBelowEyes(w, m.line);
                if (face.shape.size() == static_cast<size_t>(kShapePoints)) {
                    std::vector<Point> lips;
                    for (size_t k = 0; k < kOuterLipCount; ++k)
                        lips.push_back(view.toWork(face.shape[kOuterLipFirst + k]));
                    m.hasLips = true;
                    m.stage1OnLips = inside(lips, m.stage1);
                    m.lineOnLips = inside(lips, m.line);
                    if (m.lineFound) {
                        Point ends[2] = {cropToWork(s, s.prm.blocks[3][0]),
                            cropToWork(s, s.prm.blocks[3][engine::kMouthPointCount - 1])};
                        Point corners[2] = {
                            view.toWork(face.shape[kLipCorners[0]]), view.toWork(face.shape[kLipCorners[1]])};
                        measureCorners(ends, corners, iod, m);
                    }
                }
                out.push_back(m);
                if (each)
                    each(work, m);
            }
            // Runs whether or not stage 1 succeeded, and only after m has taken its points from
            // the record.
            engine::freeRecognitionBuffers(s);
        }
    }
    return out;
}

} // namespace train
