#include "engine/recognize/likely_face.h"

#include "engine/recognize/recognition_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace engine {
namespace {

// The picture is judged in cells of kCell x kCell work pixels.
constexpr int32_t kCell = 8;
constexpr int32_t kGrid = kWorkSide / kCell;
constexpr float kGridScale = 1.0f / static_cast<float>(kGrid);

// Skin in YCbCr (full range): a red-orange chroma of moderate strength at
// any brightness but the darkest and the brightest.
constexpr float kSkinCrLow = 136, kSkinCrHigh = 175;
constexpr float kSkinCbLow = 80, kSkinCbHigh = 127;
constexpr float kSkinYLow = 45, kSkinYHigh = 245;
// A picture with at most this share of cells off grey by kGreyChroma is
// grey: it has no skin colour to go by.
constexpr float kGreyChroma = 6;
constexpr float kColourShare = 0.05f;
// An unconfirmed face counts in a colour picture when this share of its
// rectangle is skin.
constexpr float kCandidateSkin = 0.25f;
// A skin patch counts from this many cells (a face about 1/20 of the
// picture wide) to this share of the picture (more is a wall), when it is
// at least as high as wide and at most kPatchMaxAspect times (a face with
// its neck; floors, tables and walls in the light are wider) and fills
// this share of its bounding box.
constexpr int32_t kPatchMinCells = 10;
constexpr float kPatchMaxShare = 0.3f;
constexpr float kPatchMaxAspect = 2.5f;
constexpr float kPatchMinFill = 0.45f;
// A face's patch reaches above this share of the picture's height (from
// its bottom): lower down it is a floor or a table.
constexpr float kPatchMinTop = 0.4f;
// Eyes of a face w wide: kEyeGap w apart, kEyeDrop w below the top of the
// patch (the hairline); the mouth one eye gap below the eyes.
constexpr float kEyeGap = 0.42f;
constexpr float kEyeDrop = 0.42f;
constexpr float kMouthDrop = 1.0f;
// A portrait's eyes: a third down the picture, kPortraitGap apart.
constexpr float kPortraitEyeY = 0.62f;
constexpr float kPortraitGap = 0.14f;

struct Cells {
    std::array<bool, kGrid * kGrid> skin{};
    bool colour = false;

    bool at(int32_t x, int32_t y) const { return skin[static_cast<size_t>(y * kGrid + x)]; }
};

Cells judgeCells(const uint32_t* image)
{
    Cells cells;
    int32_t coloured = 0;
    for (int32_t gy = 0; gy < kGrid; ++gy) {
        for (int32_t gx = 0; gx < kGrid; ++gx) {
            float sum[3] = {};
            int32_t opaque = 0;
            for (int32_t y = gy * kCell; y < (gy + 1) * kCell; ++y) {
                const uint32_t* row = image + static_cast<size_t>(y) * kWorkSide + static_cast<size_t>(gx * kCell);
                for (int32_t x = 0; x < kCell; ++x) {
                    const uint32_t p = row[x];
                    if ((p >> 24) < 128)
                        continue;
                    sum[0] += static_cast<float>(p & 0xFFu);
                    sum[1] += static_cast<float>(p >> 8 & 0xFFu);
                    sum[2] += static_cast<float>(p >> 16 & 0xFFu);
                    ++opaque;
                }
            }
            if (opaque < kCell * kCell / 2)
                continue;
            const float r = sum[0] / static_cast<float>(opaque);
            const float g = sum[1] / static_cast<float>(opaque);
            const float b = sum[2] / static_cast<float>(opaque);
            const float luma = 0.299f * r + 0.587f * g + 0.114f * b;
            const float cb = 128 - 0.168736f * r - 0.331264f * g + 0.5f * b;
            const float cr = 128 + 0.5f * r - 0.418688f * g - 0.081312f * b;
            if (std::abs(cb - 128) + std::abs(cr - 128) > kGreyChroma)
                ++coloured;
            cells.skin[static_cast<size_t>(gy * kGrid + gx)] = cr >= kSkinCrLow && cr <= kSkinCrHigh &&
                cb >= kSkinCbLow && cb <= kSkinCbHigh && luma >= kSkinYLow && luma <= kSkinYHigh;
        }
    }
    cells.colour = static_cast<float>(coloured) > kColourShare * static_cast<float>(kGrid * kGrid);
    return cells;
}

// The share of skin cells in a work-normalised rectangle.
float skinShare(const Cells& cells, const float rect[4])
{
    const auto cell = [](float v) { return std::clamp(static_cast<int32_t>(v * kGrid), 0, kGrid - 1); };
    const int32_t x0 = cell(rect[0]), x1 = cell(rect[0] + rect[2]);
    const int32_t y0 = cell(rect[1]), y1 = cell(rect[1] + rect[3]);
    int32_t skin = 0;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            skin += cells.at(x, y) ? 1 : 0;
    return static_cast<float>(skin) / static_cast<float>((x1 - x0 + 1) * (y1 - y0 + 1));
}

// Both eyes and a mouth one eye gap below their midpoint, square to the eye
// line; eye 0 is the one with the larger x.
EyeMouthPoints pointsFromEyes(WorkPoint a, WorkPoint b)
{
    if (a.x < b.x)
        std::swap(a, b);
    const float dx = a.x - b.x, dy = a.y - b.y;
    const WorkPoint middle{(a.x + b.x) / 2, (a.y + b.y) / 2};
    // y is up: the perpendicular pointing down the face is (dy, -dx).
    return {a, b, {middle.x + kMouthDrop * dy, middle.y - kMouthDrop * dx}};
}

const FaceCandidate* bestCandidate(const Cells& cells, std::span<const FaceCandidate> candidates)
{
    const FaceCandidate* best = nullptr;
    float bestScore = cells.colour ? kCandidateSkin : 0;
    for (const FaceCandidate& c : candidates) {
        const float score = cells.colour ? skinShare(cells, c.rect) : c.rect[2];
        if (score > bestScore || (!cells.colour && !best)) {
            best = &c;
            bestScore = score;
        }
    }
    return best;
}

struct Patch {
    int32_t cells = 0;
    int32_t x0 = kGrid, x1 = -1, y0 = kGrid, y1 = -1;
};

// The 4-connected patches of skin cells.
std::vector<Patch> skinPatches(const Cells& cells)
{
    std::vector<Patch> patches;
    std::array<bool, kGrid * kGrid> seen{};
    std::vector<int32_t> stack;
    for (int32_t start = 0; start < kGrid * kGrid; ++start) {
        if (!cells.skin[static_cast<size_t>(start)] || seen[static_cast<size_t>(start)])
            continue;
        Patch patch;
        stack.assign(1, start);
        seen[static_cast<size_t>(start)] = true;
        while (!stack.empty()) {
            const int32_t i = stack.back();
            stack.pop_back();
            const int32_t x = i % kGrid, y = i / kGrid;
            ++patch.cells;
            patch.x0 = std::min(patch.x0, x);
            patch.x1 = std::max(patch.x1, x);
            patch.y0 = std::min(patch.y0, y);
            patch.y1 = std::max(patch.y1, y);
            const int32_t next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& [nx, ny] : next) {
                const int32_t n = ny * kGrid + nx;
                if (nx < 0 || ny < 0 || nx >= kGrid || ny >= kGrid || seen[static_cast<size_t>(n)] ||
                    !cells.skin[static_cast<size_t>(n)])
                    continue;
                seen[static_cast<size_t>(n)] = true;
                stack.push_back(n);
            }
        }
        patches.push_back(patch);
    }
    return patches;
}

bool faceShaped(const Patch& p)
{
    const int32_t w = p.x1 - p.x0 + 1, h = p.y1 - p.y0 + 1;
    return p.cells >= kPatchMinCells && static_cast<float>(p.cells) <= kPatchMaxShare * kGrid * kGrid && h >= w &&
        static_cast<float>(h) <= kPatchMaxAspect * static_cast<float>(w) &&
        static_cast<float>(p.y1 + 1) >= kPatchMinTop * kGrid &&
        static_cast<float>(p.cells) >= kPatchMinFill * static_cast<float>(w * h);
}

// The face on top of a patch (a neck or shoulders below it make the patch
// higher than the face): as wide as the patch's widest row within its top
// part, centred on that part's skin.
EyeMouthPoints faceOnPatch(const Cells& cells, const Patch& p)
{
    const int32_t width = p.x1 - p.x0 + 1;
    const int32_t bottom = std::max(p.y0, p.y1 + 1 - width);
    int32_t widest = 0;
    float sumX = 0;
    int32_t count = 0;
    for (int32_t y = bottom; y <= p.y1; ++y) {
        int32_t row = 0;
        for (int32_t x = p.x0; x <= p.x1; ++x) {
            if (!cells.at(x, y))
                continue;
            ++row;
            sumX += static_cast<float>(x) + 0.5f;
            ++count;
        }
        widest = std::max(widest, row);
    }
    const float face = static_cast<float>(widest) * kGridScale;
    const float centre = sumX / static_cast<float>(std::max(count, 1)) * kGridScale;
    const float eyeY = static_cast<float>(p.y1 + 1) * kGridScale - kEyeDrop * face;
    const float gap = kEyeGap * face;
    return pointsFromEyes({centre + gap / 2, eyeY}, {centre - gap / 2, eyeY});
}

} // namespace

EyeMouthPoints likelyFacePoints(const uint32_t* workImage, std::span<const FaceCandidate> candidates)
{
    const Cells cells = judgeCells(workImage);
    if (const FaceCandidate* c = bestCandidate(cells, candidates))
        return pointsFromEyes({c->eyes[0], c->eyes[1]}, {c->eyes[2], c->eyes[3]});
    if (cells.colour) {
        const std::vector<Patch> patches = skinPatches(cells);
        const Patch* best = nullptr;
        for (const Patch& p : patches)
            if (faceShaped(p) && (!best || p.cells > best->cells))
                best = &p;
        if (best)
            return faceOnPatch(cells, *best);
    }
    return pointsFromEyes({0.5f + kPortraitGap / 2, kPortraitEyeY}, {0.5f - kPortraitGap / 2, kPortraitEyeY});
}

} // namespace engine
