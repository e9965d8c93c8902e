#pragma once

// Training samples read the way a cascade scan reads its windows: for a
// window of a scan scale, the block sum behind every point of the classifier
// window, with the points scaled (and mirrored) by the engine's
// scaleFeatures and the sums taken by its block reader. A pixel-pair feature
// of the window is then the engine's mean difference of two of these sums.

#include "engine/detect/cascade.h"
#include "engine/detect/cascade_window.h"
#include "engine/detect/machine_param.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace train {

class WindowSampler {
public:
    // A classifier window of width x height points; point k is
    // (k % width, k / width).
    WindowSampler(int32_t width, int32_t height);
    ~WindowSampler();
    WindowSampler(const WindowSampler&) = delete;
    WindowSampler& operator=(const WindowSampler&) = delete;

    int32_t points() const { return m_width * m_height; }

    // Fills sums (points() values) for the window whose top-left pixel is
    // (x, y) at scale sc of an imageWidth x imageHeight integral image, with
    // the window mirrored as the scanners mirror it. False (sums untouched)
    // when the scanner would not visit the window: a block would leave the
    // image or the position is below 1.
    bool sample(const int32_t* integral, int32_t imageWidth, int32_t imageHeight, int32_t x, int32_t y,
        const engine::ScanScale& sc, bool mirror, int32_t* sums);

private:
    void prepare(const engine::ScanScale& sc, bool mirror, int32_t imageWidth);

    int32_t m_width;
    int32_t m_height;
    std::vector<int32_t> m_geometry;
    std::vector<int32_t> m_scaled;
    std::vector<int32_t> m_offsets;
    engine::MachineParam m_grid;                   // borrows the vectors above
    std::unique_ptr<engine::CandidateList> m_list; // orientation 0
    engine::ScanScale m_scale;
    bool m_mirror = false;
    int32_t m_imageWidth = -1;
    int32_t m_extentX = 0;
    int32_t m_extentY = 0;
};

// Feature value of a pixel pair from two block sums at a scale whose
// 1 / block area is inverseArea: the engine's mean difference.
inline int32_t pairValue(int32_t sum0, int32_t sum1, float inverseArea)
{
    return engine::meanDifference(sum0 - sum1, engine::BlockGeometry{0, 0, inverseArea});
}

} // namespace train
