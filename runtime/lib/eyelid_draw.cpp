#include "runtime/lib/eyelid_draw.h"

#include <algorithm>
#include <cmath>

#include "runtime/lib/eye_contour.h"
#include "runtime/lib/eye_regions.h"
#include "runtime/lib/face_grid.h"
#include "runtime/lib/face_movement.h"
#include "runtime/lib/gl_backend.h"

namespace runtime {

namespace {

constexpr int kLidRows = 8;
// Rows 0 to 4 of the lid are skin: row 0 at the top of the skin taken above
// the lid, row 4 at the crease, the rows evenly between.
constexpr float kLidSkinSteps = 4.0f;
constexpr int kBlurRows = 5;
constexpr int kStripRows = 2;
constexpr int kMaxContourPoints = 16; // per lid line of a 32-point contour
constexpr int kMaxStripVertices = kMaxContourPoints * kLidRows;

// The lid edge closes to this share of the way to the lower lid line.
constexpr float kLidTravel = 0.95f;
// The blur band follows the lid by a tenth of its travel.
constexpr float kBlurTravel = 0.095f;
// The opening between the lid edge and the lower line shrinks to nothing.
constexpr float kLowerLidTravel = 0.05f;
// The soft band along a photo eye's lid.
constexpr float kPhotoBlurAlpha = 0.7f;
constexpr float kLashAlpha = 0.8f;
constexpr float kLashLift = 0.01f; // projection units
constexpr float kShadowTopAlpha = 0.7f;
constexpr float kShadowBottomAlpha = 0.1f;

// Drawn-eye faces use fixed proportions; photo-eye faces their eye's
// parameter group (value 0 the crease, value 1 the skin above the lid).
constexpr float kDrawnSkinAbove = 0.12f;
constexpr float kDrawnCrease = 0.1f;
constexpr float kDrawnSkinBelow = 0.4f;
constexpr float kPhotoSkinBelow = 0.8f;
// The lash line and foot of the closed lids' picture follow the lid edge
// until these closures, then settle on the closed lash line.
constexpr float kClosedLidFrom = 0.6f;
constexpr float kClosedLidFull = 0.95f;
// The closed lid's picture is the lid from the start of a blink, opaque from
// this closure: the lid that slides half down is the lid that closes. The
// photo's skin above the eye stretched down over a half-closed eye dragged
// a lens's colour, a rim, the lashes or the light over the lid down into
// streaks, and a half lid without the closed lid's grain and tone changed
// its look as it closed.
constexpr float kLidPictureFull = 0.2f;
// The foot of a lid not yet closed lies this share of the opening below its
// edge.
constexpr float kPartFoot = 0.02f;
// The closed lid's picture runs down rows 0 to 5 to its lash line; its top
// (row 0) lies kClosedLidTop of the eye's middle height above the upper
// line, and it is opaque from row 1, kClosedLidRim above that line: the
// open eye's upper rim (its lashes and liner, up to about a tenth of the
// eye's height above the line) moves down with the lid, and left in place
// it drew a dark arc around the top of the closed lid. Its foot (row 7)
// lies kClosedLidFoot of the opening's height below the lower line.
constexpr int32_t kLidEdgeRow = 5;
constexpr float kClosedLidTop = 0.24f;
constexpr float kClosedLidRim = 0.16f;
constexpr float kClosedLidFoot = 0.15f;
// The closed lid reaches this share of the eye's middle height past each of
// its corners.
constexpr float kClosedLidCornerReach = 0.35f;

// Skin taken above the lid line (b), lid crease (c), skin taken below the
// lower line (d).
struct LidProportions {
    float above;
    float crease;
    float below;
};

void checkSide(int32_t side)
{
    ZU_ASSERT(side == ZU_SIDE_RIGHT || side == ZU_SIDE_LEFT);
}

const CharaSegment& fineContour(const FaceModel* face, int32_t side)
{
    return fineEyeContour(face->chara, side);
}

EyeContour contourOf(const FaceModel* face, int32_t side)
{
    return eyeContourOf(face->chara, side);
}

bool photoEyes(const FaceModel* face)
{
    return (face->modelFlags & 1) != 0;
}

LidProportions lidProportions(const FaceModel* face, int32_t side)
{
    if (!photoEyes(face))
        return {kDrawnSkinAbove, kDrawnCrease, kDrawnSkinBelow};
    const CharaSegment& fine = fineContour(face, side);
    return {eyeParameter(fine, 1), eyeParameter(fine, 0), kPhotoSkinBelow};
}

// The blur band takes its skin (d) and crease (c) as the lid does.
LidProportions blurProportions(const FaceModel* face, int32_t side)
{
    const LidProportions lid = lidProportions(face, side);
    return {0.0f, lid.crease, lid.above};
}

float blurBandAlpha(const FaceModel* face, float weight)
{
    return photoEyes(face) ? kPhotoBlurAlpha * weight : weight;
}

float smoothstep(float edge0, float edge1, float x)
{
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float lidClosure(float sample, float closure)
{
    return sample + closure * (1.0f - sample);
}

using Points = float (*)[3];

Points scratchPoints(FaceModel* face)
{
    return reinterpret_cast<Points>(face->vertices.scratch);
}

void setPoint(float* p, Point2 q)
{
    p[0] = q.x;
    p[1] = q.y;
}

// The rows filled into vertices.scratch (x, y) are moved with the face,
// mapped to the projection and drawn; a null alpha keeps the mesh colour.
void drawContourStrip(
    FaceModel* face, GridMesh* mesh, const TextureId* texture, const float* alpha, int32_t count, float yLift)
{
    ZU_ASSERT(mesh != NULL && gridMeshVertexCount(mesh) == count);
    Points points = scratchPoints(face);
    applyFaceShape(face, points, count);
    for (int32_t k = 0; k < count; ++k) {
        points[k][0] = toProjection(points[k][0]);
        points[k][1] = toProjection(points[k][1]) + yLift;
    }
    RenderContext* context = runtimeRenderContext;
    bindTexture(context, texture);
    if (alpha) {
        const float color[4] = {1.0f, 1.0f, 1.0f, *alpha};
        setGridMeshColor(context, mesh, color);
    }
    setGridMeshVertices(context, mesh, face->vertices.scratch);
    drawGridMesh(context, mesh);
}

// Makes a strip mesh of `rows` rows of the contour's n points with vertex
// colours, taking texture coordinates and alphas from the callbacks.
template<typename TexCoordOf, typename AlphaOf>
int makeStripMesh(GridMesh** slot, int32_t n, int32_t rows, TexCoordOf texCoordOf, AlphaOf alphaOf)
{
    RenderContext* context = runtimeRenderContext;
    GridMesh* mesh = createGridMesh(context, n - 1, rows - 1, true);
    *slot = mesh;
    if (!mesh) {
        runtimeErrorCode = ZU_ERROR_NO_MEMORY;
        return 0;
    }
    float texCoords[2 * kMaxStripVertices];
    float colors[4 * kMaxStripVertices];
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            const int32_t v = i * n + j;
            const Point2 uv = texCoordOf(i, j);
            texCoords[2 * v] = uv.x;
            texCoords[2 * v + 1] = uv.y;
            const float rgba[4] = {1.0f, 1.0f, 1.0f, alphaOf(i, j)};
            std::copy(rgba, rgba + 4, colors + 4 * v);
        }
    }
    setGridMeshTexCoords(context, mesh, texCoords);
    setGridMeshVertexColors(context, mesh, colors);
    return 1;
}

// The strips' work arrays hold up to 32 contour points.
void requireContourRoom(const FaceModel* face)
{
    ZU_ASSERT(face->chara.rEyeFine.num <= 2 * kMaxContourPoints && face->chara.lEyeFine.num <= 2 * kMaxContourPoints);
}

// Rows 0 to 4 of the lid mesh at rest: from b above the upper line down to
// the crease c. The band between the crease and the lid line (the photo's lid
// margin, its lashes and liner) keeps its height along the closing lid's
// edge; with the crease between rows instead, that dark band was stretched
// over the lower half of a closed lid.
float lidRestFraction(const LidProportions& p, int32_t row)
{
    return (p.above - p.crease) * static_cast<float>(row) / kLidSkinSteps - p.above;
}

// Rows 0 to 4 of the blur band at rest, from d above the upper line.
float blurRestFraction(const LidProportions& p, int32_t row)
{
    return (p.below - p.crease) * static_cast<float>(row) / 6.0f - p.below;
}

Point2 lidRestPoint(const EyeContour& eye, const LidProportions& p, int32_t row, int32_t j)
{
    switch (row) {
    case 5:
        return eye.upper[j];
    case 6:
        return eye.lower[j];
    case 7:
        return eye.between(j, 1.0f + p.below);
    default:
        return eye.aboveUpper(j, lidRestFraction(p, row));
    }
}

// The lid's eight rows at closure t into vertices.scratch (x, y); returns the
// number of points.
int32_t fillLidRows(FaceModel* face, int32_t side, float t)
{
    const EyeContour eye = contourOf(face, side);
    const LidProportions p = lidProportions(face, side);
    const float edge = kLidTravel * t;
    Points points = scratchPoints(face);
    for (int32_t j = 0; j < eye.n; ++j) {
        // Row i follows the lid edge by i / 4 of its travel, so the crease
        // (row 4) stays c above the edge.
        for (int32_t i = 0; i < 5; ++i) {
            const float follow = static_cast<float>(i) / kLidSkinSteps * edge;
            setPoint(points[i * eye.n + j], eye.lowered(eye.aboveUpper(j, lidRestFraction(p, i)), j, follow));
        }
        setPoint(points[5 * eye.n + j], eye.between(j, edge));
        // L + 0.05 t (U - L): the lower line rises to meet the lid.
        setPoint(points[6 * eye.n + j], eye.between(j, 1.0f - kLowerLidTravel * t));
        setPoint(points[7 * eye.n + j], eye.between(j, 1.0f + p.below));
    }
    return kLidRows * eye.n;
}

// The lid's rows at rest down to the upper line, its last three rows on
// that line (an empty band): the photo's skin above the open eye, where the
// face shows it; returns the number of points.
int32_t fillRestSkinRows(FaceModel* face, int32_t side)
{
    const EyeContour eye = contourOf(face, side);
    const LidProportions p = lidProportions(face, side);
    Points points = scratchPoints(face);
    for (int32_t j = 0; j < eye.n; ++j) {
        for (int32_t i = 0; i < kLidRows; ++i)
            setPoint(points[i * eye.n + j], i < 5 ? eye.aboveUpper(j, lidRestFraction(p, i)) : eye.upper[j]);
    }
    return kLidRows * eye.n;
}

// The closed lid's lower line: the eye's lower line with its depth below
// the line between the corners smoothed along it (kLowerLineSmoothing passes
// of a 1-2-1 average, the corners fixed), then deepened until it reaches
// every point of the eye's own lower line in the middle three fifths, so
// that the lid still covers the opening. A fitted lower line can turn
// sharply between two of its points, and the lash line drawn along it
// showed a V.
//
// The closed lid's lash line follows that line but sags below the
// corners' line by at most kMostLashSag of the eye's width, and by at most
// kAlikeLashSag times as much as the other eye's lower line does: a closed
// face's lashes lie in two alike, shallow arcs, and a lower line fitted deep
// on one eye (0.46 and 0.24 of its width, against 0.13 on the other eye)
// drew that eye's closed lid as a tall pointed shard or its lash line as a
// V. The lower lid's skin fills the gap below that lash line.
constexpr int kLowerLineSmoothing = 3;
constexpr float kMostLashSag = 0.3f;
constexpr float kAlikeLashSag = 1.5f;

struct ClosedLines {
    Point2 lower[kMaxContourPoints];
    Point2 lash[kMaxContourPoints];
    bool gap = false; // the lash line lies above the lower line somewhere
};

// The closed lid's lower line into `lower`; returns how deep it sags below
// the line between the corners at its deepest, relative to the eye's width.
float closedLowerLine(const EyeContour& eye, Point2* lower)
{
    const Point2 first = eye.upper[0], last = eye.upper[eye.n - 1];
    const float width = std::max(std::hypot(last.x - first.x, last.y - first.y), 1e-6f);
    const Point2 along = {(last.x - first.x) / width, (last.y - first.y) / width};
    Point2 down = {-along.y, along.x};
    if (down.x * eye.across.x + down.y * eye.across.y < 0.0f)
        down = {-down.x, -down.y};
    float depth[kMaxContourPoints], smooth[kMaxContourPoints], place[kMaxContourPoints];
    for (int32_t j = 0; j < eye.n; ++j) {
        const float x = eye.lower[j].x - first.x, y = eye.lower[j].y - first.y;
        place[j] = x * along.x + y * along.y;
        depth[j] = x * down.x + y * down.y;
        smooth[j] = depth[j];
    }
    for (int pass = 0; pass < kLowerLineSmoothing; ++pass) {
        float before = smooth[0];
        for (int32_t j = 1; j + 1 < eye.n; ++j) {
            const float here = smooth[j];
            smooth[j] = 0.25f * (before + 2.0f * here + smooth[j + 1]);
            before = here;
        }
    }
    float deepen = 1.0f;
    for (int32_t j = 1; j + 1 < eye.n; ++j)
        if (place[j] >= 0.2f * width && place[j] <= 0.8f * width && smooth[j] > 1e-6f)
            deepen = std::max(deepen, depth[j] / smooth[j]);
    float deepest = 0.0f;
    for (int32_t j = 0; j < eye.n; ++j) {
        const bool corner = j == 0 || j == eye.n - 1;
        const float d = corner ? depth[j] : deepen * smooth[j];
        if (!corner)
            deepest = std::max(deepest, d);
        lower[j] = {first.x + place[j] * along.x + d * down.x, first.y + place[j] * along.y + d * down.y};
    }
    return deepest / width;
}

// The closed lid's lower line and its lash line: the lower line's depth
// below the corners' line scaled down to the sag the lash line may take.
void closedLidLines(const FaceModel* face, int32_t side, ClosedLines& lines)
{
    const EyeContour eye = contourOf(face, side);
    const float sag = closedLowerLine(eye, lines.lower);
    Point2 other[kMaxContourPoints];
    const float most = std::min(kMostLashSag,
        kAlikeLashSag * closedLowerLine(contourOf(face, side == ZU_SIDE_RIGHT ? ZU_SIDE_LEFT : ZU_SIDE_RIGHT), other));
    const float shallower = sag > most ? most / sag : 1.0f;
    lines.gap = shallower < 1.0f;
    const Point2 first = eye.upper[0], last = eye.upper[eye.n - 1];
    for (int32_t j = 0; j < eye.n; ++j) {
        // The point on the corners' line beside lower[j], and the lash line
        // that share of the way down from it.
        const float dx = last.x - first.x, dy = last.y - first.y;
        const float length2 = std::max(dx * dx + dy * dy, 1e-12f);
        const float s = ((lines.lower[j].x - first.x) * dx + (lines.lower[j].y - first.y) * dy) / length2;
        const Point2 on = {first.x + s * dx, first.y + s * dy};
        const float k = j == 0 || j == eye.n - 1 ? 1.0f : shallower;
        lines.lash[j] = {on.x + k * (lines.lower[j].x - on.x), on.y + k * (lines.lower[j].y - on.y)};
    }
}

// Where the edge of a lid closing by t lies, as a share of the opening's
// height below the upper line. Behind a rim the opening's top, down to
// face->openingTop, is painted as lid and lash line, and the stretched skin
// carries that band squeezed below its own edge: the closed lid's picture
// reaches down to where the band ends, so that its edge and the lashes meet the drawn eye. Ending at the
// stretched skin's edge, it left the band below as a pale stripe between two
// lash lines.
float lidEdge(const FaceModel* face, int32_t side, float t)
{
    const float edge = kLidTravel * t;
    const float top = face->openingTop[side];
    if (top <= 0.0f)
        return edge;
    return edge + smoothstep(0.0f, kLidPictureFull, t) * top * (1.0f - kLowerLidTravel * t - edge);
}

Point2 towards(Point2 from, Point2 to, float f)
{
    return {from.x + f * (to.x - from.x), from.y + f * (to.y - from.y)};
}

// The eye's contour as a lid closing by t draws its lashes and their
// shadow along it: the lower line turns to the closed lid's lash line as the
// closed lid fades in over the stretched skin, so that the lashes lie along
// the lash line drawn in the closed lid's picture.
EyeContour closingContour(const FaceModel* face, int32_t side, float t, ClosedLines& lines)
{
    EyeContour eye = contourOf(face, side);
    const float closed = smoothstep(kClosedLidFrom, kClosedLidFull, t);
    if (!photoEyes(face) || face->closedLidTexture == kNoTexture || closed <= 0.0f)
        return eye;
    closedLidLines(face, side, lines);
    for (int32_t j = 0; j < eye.n; ++j)
        lines.lower[j] = {eye.lower[j].x + closed * (lines.lash[j].x - eye.lower[j].x),
            eye.lower[j].y + closed * (lines.lash[j].y - eye.lower[j].y)};
    eye.lower = lines.lower;
    return eye;
}

// The lower lid's skin between the closed lid's lash line and its lower
// line: rows 0 to 6 evenly from the lash line down to the lower line, row 7
// (transparent) kClosedLidFoot of the opening below it. It shows the
// photo's skin from kLowerSkinDrop of the eye's height below the lower line
// down, lifted to the lash line: the lower lid risen to meet the closed lid,
// in its own colour and grain. Fills the points' rows (x, y) and their
// texture coordinates; returns the number of points.
constexpr float kLowerSkinDrop = 0.1f;

int32_t fillLowerLidBand(FaceModel* face, const EyeContour& eye, const ClosedLines& lines, float* texCoords)
{
    Points points = scratchPoints(face);
    for (int32_t j = 0; j < eye.n; ++j) {
        const Point2 lash = lines.lash[j], lower = lines.lower[j];
        const Point2 gap = {lower.x - lash.x, lower.y - lash.y};
        const Point2 skin = {lower.x + kLowerSkinDrop * eye.across.x, lower.y + kLowerSkinDrop * eye.across.y};
        const Point2 foot = {kClosedLidFoot * (lower.x - eye.upper[j].x), kClosedLidFoot * (lower.y - eye.upper[j].y)};
        for (int32_t i = 0; i < kLidRows; ++i) {
            const float f = i < kLidRows - 1 ? static_cast<float>(i) / (kLidRows - 2) : 1.0f;
            const Point2 extra = i < kLidRows - 1 ? Point2{0.0f, 0.0f} : foot;
            setPoint(points[i * eye.n + j], {lash.x + f * gap.x + extra.x, lash.y + f * gap.y + extra.y});
            texCoords[2 * (i * eye.n + j)] = skin.x + f * gap.x + extra.x;
            texCoords[2 * (i * eye.n + j) + 1] = skin.y + f * gap.y + extra.y;
        }
    }
    return kLidRows * eye.n;
}

// Behind a rim (face->openingTop), rows 2 to 7 of the closed lid at column
// j at closure t: rows 2 to kLidEdgeRow evenly from the upper line down to
// the lid's edge `end` (lidEdge on the closing contour, where the lashes
// lie), the lash line and the foot following that edge until the lid shuts
// and then turning to the closed lid's (`picture`, on its lash line).
void fillRimLidEdgeRows(
    Points points, const EyeContour& picture, const EyeContour& closing, int32_t j, Point2 end, float t, float shut)
{
    const int32_t n = picture.n;
    for (int32_t i = 2; i <= kLidEdgeRow; ++i)
        setPoint(points[i * n + j], towards(picture.upper[j], end, static_cast<float>(i - 2) / (kLidEdgeRow - 2)));
    const Point2 lash = towards(end, picture.between(j, 1.0f - kLowerLidTravel * t), shut);
    setPoint(points[6 * n + j], lash);
    setPoint(points[7 * n + j],
        towards(closing.lowered(lash, j, kPartFoot), picture.between(j, 1.0f + kClosedLidFoot), shut));
}

// The closed lid's rows at closure t: row 0 above the open eye's upper rim,
// row 1 at the rim's top, rows 2 to kLidEdgeRow evenly from the upper line
// down to the lid edge on the lash line, the lash line rising a little to
// meet it, and a last row a little below the lash line; returns the number
// of points.
int32_t fillClosedLidRows(FaceModel* face, int32_t side, float t)
{
    EyeContour eye = contourOf(face, side);
    ClosedLines lines, closingLines;
    closedLidLines(face, side, lines);
    eye.lower = lines.lash;
    const float edge = kLidTravel * t;
    const bool belowPaintedTop = face->openingTop[side] > 0.0f;
    const EyeContour closing = closingContour(face, side, t, closingLines);
    const float closingEdge = lidEdge(face, side, t);
    Points points = scratchPoints(face);
    const float height = std::hypot(eye.across.x, eye.across.y);
    for (int32_t j = 0; j < eye.n; ++j) {
        // Rows 0 and 1 lie at their distance from the upper line across it,
        // away from the lower line: straight above it, the band over the
        // steep ends of the line grew thin, and the open eye's lashes and
        // liner there showed as a dark outline round the lid's upper ends.
        const Point2 before = eye.upper[std::max(j - 1, 0)], after = eye.upper[std::min(j + 1, eye.n - 1)];
        const float length = std::max(std::hypot(after.x - before.x, after.y - before.y), 1e-6f);
        Point2 normal = {-(after.y - before.y) / length, (after.x - before.x) / length};
        if (normal.x * eye.across.x + normal.y * eye.across.y > 0.0f)
            normal = {-normal.x, -normal.y};
        const auto out = [&](float f) {
            return Point2{eye.upper[j].x + f * height * normal.x, eye.upper[j].y + f * height * normal.y};
        };
        setPoint(points[j], out(kClosedLidTop));
        setPoint(points[eye.n + j], out(kClosedLidRim));
        // A lid that is not yet closed ends at its edge (its lash line and
        // foot follow the edge until the lid closes), so that the eye shows
        // below it.
        const float shut = smoothstep(kClosedLidFrom, kClosedLidFull, t);
        if (belowPaintedTop) {
            fillRimLidEdgeRows(points, eye, closing, j, closing.between(j, closingEdge), t, shut);
            continue;
        }
        for (int32_t i = 2; i <= kLidEdgeRow; ++i)
            setPoint(points[i * eye.n + j], eye.between(j, edge * static_cast<float>(i - 2) / (kLidEdgeRow - 2)));
        const float lash = edge + shut * (1.0f - kLowerLidTravel * t - edge);
        setPoint(points[6 * eye.n + j], eye.between(j, lash));
        setPoint(points[7 * eye.n + j],
            eye.between(j, lash + shut * (1.0f + kClosedLidFoot - lash) + (1.0f - shut) * kPartFoot));
    }
    // The lid's ends reach past the eye's corners, along the line through
    // them: the open eye's dark corners (its lashes and liner meeting there)
    // left beside a lid that ended at the corners drew a dark outline
    // around its ends.
    const Point2 first = eye.upper[0], last = eye.upper[eye.n - 1];
    const float width = std::max(std::hypot(last.x - first.x, last.y - first.y), 1e-6f);
    const float reach = kClosedLidCornerReach * std::abs(eye.height) / width;
    const float dx = reach * (last.x - first.x), dy = reach * (last.y - first.y);
    for (int32_t i = 0; i < kLidRows; ++i) {
        points[i * eye.n][0] -= dx;
        points[i * eye.n][1] -= dy;
        points[i * eye.n + eye.n - 1][0] += dx;
        points[i * eye.n + eye.n - 1][1] += dy;
    }
    return kLidRows * eye.n;
}

} // namespace

void drawEyelidMesh(FaceModel* face, int32_t side, const TextureId* texture, float sample, float weight, float closure)
{
    checkSide(side);
    ZU_ASSERT(face->chara.rEyeFine.num >= 2 && face->chara.lEyeFine.num >= 2);
    const int32_t count = fillLidRows(face, side, lidClosure(sample, closure));
    // At full weight the lid is opaque: a closed lid hides the eye (a lid at
    // 0.7 left a photo eye's iris showing through it).
    drawContourStrip(face, face->eyelidMeshes[side], texture, &weight, count, 0.0f);
}

void drawClosedLid(FaceModel* face, int32_t side, float sample, float closure)
{
    checkSide(side);
    ZU_ASSERT(face->chara.rEyeFine.num >= 4 && face->chara.lEyeFine.num >= 4);
    if (face->closedLidTexture == kNoTexture)
        return;
    const float t = lidClosure(sample, closure);
    const float alpha = smoothstep(0.0f, kLidPictureFull, t);
    if (alpha <= 0.0f)
        return;
    GridMesh* mesh = face->eyelidMeshes[side];
    // The skin above the open eye stays where it is, as the face shows it:
    // the closing lid's rows dragged it down into the opening, and a closed
    // lid drawn over it as well read as an oval pasted over the eye.
    drawContourStrip(face, mesh, face->textures[TEXTURE_FACE], &alpha, fillRestSkinRows(face, side), 0.0f);
    const EyeContour eye = contourOf(face, side);
    ClosedLines lines;
    closedLidLines(face, side, lines);
    float texCoords[2 * kMaxStripVertices];
    if (lines.gap && t >= kClosedLidFrom) {
        const int32_t count = fillLowerLidBand(face, eye, lines, texCoords);
        setGridMeshTexCoords(runtimeRenderContext, mesh, texCoords);
        drawContourStrip(face, mesh, face->textures[TEXTURE_FACE], &alpha, count, 0.0f);
    }
    // The closed lids' picture fills the opening and covers its upper rim:
    // it fades in above the rim (row 0 to row 1, the rim's top), the rim
    // takes kClosedLidRimShare of the rest, its lash line lies at the lid
    // edge where it meets the lower line, its foot (where it has faded out)
    // just below that line.
    const int32_t n = eye.n;
    for (int32_t i = 0; i < kLidRows; ++i) {
        const float down = i == 1
            ? 0.0f
            : kClosedLidRimShare + (1.0f - kClosedLidRimShare) * static_cast<float>(i - 2) / (kLidEdgeRow - 2);
        const float v = i == 0 ? 0.0f
            : i < kLidEdgeRow  ? kClosedLidLashLine * (kClosedLidFeather + (1.0f - kClosedLidFeather) * down)
            : i < kLidRows - 1 ? kClosedLidLashLine
                               : 1.0f;
        for (int32_t j = 0; j < n; ++j) {
            const float across = (0.5f + static_cast<float>(j) / static_cast<float>(n - 1) * (kClosedLidWidth - 1));
            texCoords[2 * (i * n + j)] = (static_cast<float>(side * kClosedLidWidth) + across) / kClosedLidTextureWidth;
            texCoords[2 * (i * n + j) + 1] = (0.5f + v * (kClosedLidHeight - 1)) / kClosedLidHeight;
        }
    }
    setGridMeshTexCoords(runtimeRenderContext, mesh, texCoords);
    drawContourStrip(face, mesh, &face->closedLidTexture, &alpha, fillClosedLidRows(face, side, t), 0.0f);
    initEyelidTexCoords(face, side);
}

void drawEyelidBlurMesh(
    FaceModel* face, int32_t side, const TextureId* texture, float sample, float weight, float closure)
{
    checkSide(side);
    ZU_ASSERT(face->chara.rEyeFine.num >= 2 && face->chara.lEyeFine.num >= 2);
    const EyeContour eye = contourOf(face, side);
    const LidProportions p = blurProportions(face, side);
    const float travel = kBlurTravel * lidClosure(sample, closure);
    Points points = scratchPoints(face);
    for (int32_t i = 0; i < kBlurRows; ++i) {
        const float follow = (static_cast<float>(i) / 6.0f + 1.0f) * travel;
        for (int32_t j = 0; j < eye.n; ++j)
            setPoint(points[i * eye.n + j], eye.lowered(eye.aboveUpper(j, blurRestFraction(p, i)), j, follow));
    }
    const float alpha = blurBandAlpha(face, weight);
    drawContourStrip(face, face->eyelidBlurMeshes[side], texture, &alpha, kBlurRows * eye.n, 0.0f);
}

void drawMatugeMesh(FaceModel* face, int32_t side, const TextureId* texture, float sample, float weight, float closure)
{
    checkSide(side);
    // The assertion text is part of the runtime's interface: keep its spacing.
    // clang-format off
    ZU_ASSERT(face->chara.rEyeFine.num >=4 && face->chara.lEyeFine.num >=4);
    // clang-format on
    ClosedLines lines;
    const float t = lidClosure(sample, closure);
    const EyeContour eye = closingContour(face, side, t, lines);
    const float edge = kLidTravel * t;
    const float at = lidEdge(face, side, t);
    const float h = eye.height;
    Points points = scratchPoints(face);
    for (int32_t j = 0; j < eye.n; ++j) {
        const Point2 e = eye.between(j, at);
        const float top = eye.upper[j].y + 0.2f * h + at * (eye.lower[j].y - eye.upper[j].y - 0.2f * h);
        setPoint(points[j], {e.x, top});
        setPoint(points[eye.n + j], {e.x, e.y + 0.4f * h});
    }
    const float alpha = kLashAlpha * weight * easeInOut(edge);
    drawContourStrip(face, face->eyelashMeshes[side], texture, &alpha, kStripRows * eye.n, kLashLift);
}

void drawEyeShadowMesh(FaceModel* face, int32_t side, const TextureId* texture, float sample, float closure)
{
    checkSide(side);
    ZU_ASSERT(face->chara.rEyeFine.num > 2 && face->chara.lEyeFine.num > 2);
    ClosedLines lines;
    const float t = lidClosure(sample, closure);
    const EyeContour eye = closingContour(face, side, t, lines);
    const float edge = lidEdge(face, side, t);
    Points points = scratchPoints(face);
    for (int32_t j = 0; j < eye.n; ++j) {
        const Point2 e = eye.between(j, edge);
        setPoint(points[j], e);
        setPoint(points[eye.n + j], {e.x, e.y + 0.6f * eye.height});
    }
    drawContourStrip(face, face->eyeShadowMeshes[side], texture, nullptr, kStripRows * eye.n, 0.0f);
}

int initEyelidMesh(FaceModel* face, int32_t side)
{
    checkSide(side);
    // The assertion text is part of the runtime's interface: keep its spacing.
    // clang-format off
    ZU_ASSERT(face->chara.rEyeFine.num >=4 && face->chara.lEyeFine.num >=4);
    // clang-format on
    requireContourRoom(face);
    const int32_t n = contourOf(face, side).n;
    const auto restPoint = [](int32_t, int32_t) { return Point2{0.0f, 0.0f}; };
    const auto alpha = [n](int32_t i, int32_t j) { return j == 0 || j == n - 1 || i == kLidRows - 1 ? 0.0f : 1.0f; };
    if (!makeStripMesh(&face->eyelidMeshes[side], n, kLidRows, restPoint, alpha))
        return 0;
    return initEyelidTexCoords(face, side);
}

int initEyelidTexCoords(FaceModel* face, int32_t side)
{
    checkSide(side);
    ZU_ASSERT(face->eyelidMeshes[side] != NULL);
    const EyeContour eye = contourOf(face, side);
    const LidProportions p = lidProportions(face, side);
    float* texCoords = face->vertices.scratch;
    for (int32_t i = 0; i < kLidRows; ++i) {
        for (int32_t j = 0; j < eye.n; ++j, texCoords += 2) {
            const Point2 q = lidRestPoint(eye, p, i, j);
            texCoords[0] = q.x;
            texCoords[1] = q.y;
        }
    }
    setGridMeshTexCoords(runtimeRenderContext, face->eyelidMeshes[side], face->vertices.scratch);
    return 1;
}

int initEyelidBlurMesh(FaceModel* face, int32_t side)
{
    checkSide(side);
    // The assertion text is part of the runtime's interface: keep its spacing.
    // clang-format off
    ZU_ASSERT(face->chara.rEyeFine.num >=4 && face->chara.lEyeFine.num >=4);
    // clang-format on
    requireContourRoom(face);
    const EyeContour eye = contourOf(face, side);
    const LidProportions p = blurProportions(face, side);
    const int32_t n = eye.n;
    const auto restPoint = [&eye, p](int32_t i, int32_t j) { return eye.aboveUpper(j, blurRestFraction(p, i)); };
    const auto alpha = [n](int32_t i, int32_t j) {
        if (j == 0 || j == n - 1 || i == 0 || i == kBlurRows - 1)
            return 0.0f;
        return i == 1 ? 0.5f : 1.0f;
    };
    return makeStripMesh(&face->eyelidBlurMeshes[side], n, kBlurRows, restPoint, alpha);
}

int initMatugeMesh(FaceModel* face, int32_t side)
{
    checkSide(side);
    // The assertion text is part of the runtime's interface: keep its spacing.
    // clang-format off
    ZU_ASSERT(face->chara.rEyeFine.num >=4 && face->chara.lEyeFine.num >=4);
    // clang-format on
    requireContourRoom(face);
    const int32_t n = contourOf(face, side).n;
    const auto texCoord = [n](int32_t i, int32_t j) {
        return Point2{static_cast<float>(j) / static_cast<float>(n), i == 0 ? 0.75f : 0.52f};
    };
    const auto alpha = [n](int32_t, int32_t j) { return j == 0 || j == n - 1 ? 0.0f : 1.0f; };
    return makeStripMesh(&face->eyelashMeshes[side], n, kStripRows, texCoord, alpha);
}

int initEyeShadowMesh(FaceModel* face)
{
    ZU_ASSERT(face->chara.rEyeFine.num >= 4);
    ZU_ASSERT(face->chara.lEyeFine.num >= 4);
    requireContourRoom(face);
    // Each eye gets a strip of its own contour's length.
    for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT}) {
        const int32_t n = contourOf(face, side).n;
        const auto texCoord = [n](int32_t i, int32_t j) {
            return Point2{static_cast<float>(j) / static_cast<float>(n), i == 0 ? 0.5f : 0.0f};
        };
        const auto alpha = [](int32_t i, int32_t) { return i == 0 ? kShadowTopAlpha : kShadowBottomAlpha; };
        if (!makeStripMesh(&face->eyeShadowMeshes[side], n, kStripRows, texCoord, alpha))
            return 0;
    }
    return 1;
}

} // namespace runtime
