/*
 * Reads the block sum behind each point of a classifier window by posing as a lookup machine with
 * one feature per point. The constructor lays out that machine, prepare lets the engine scale it
 * and caches the pixel offsets, and sample checks the position and reads the sums.
 */
#include "tools/train/window_sampler.h"

#include "engine/detect/cascade_window.h"

#include <algorithm>
#include <cstring>

namespace train {

WindowSampler::WindowSampler(int32_t width, int32_t height)
    : m_width(width)
    , m_height(height)
    , m_list(std::make_unique<engine::CandidateList>())
{
    const int32_t n = width * height;
    m_geometry.resize(static_cast<size_t>(n) * engine::kFeaturePointInts);
    for (int32_t k = 0; k < n; ++k) {
        int32_t* g = &m_geometry[static_cast<size_t>(k) * engine::kFeaturePointInts];
        // Both points of the feature are set to grid point k: with width 20, k = 45 is (5, 2).
        g[0] = g[2] = k % width;
        g[1] = g[3] = k / width;
    }
    m_scaled.resize(m_geometry.size());
    m_offsets.resize(static_cast<size_t>(2 * n));
    m_grid.type = engine::kMachineLookup;
    m_grid.windowWidth = width;
    m_grid.windowHeight = height;
    m_grid.featureCount = n;
    m_grid.geometryStride = engine::kFeaturePointInts;
    m_grid.geometry = m_geometry.data();
    m_grid.scaledGeometry = m_scaled.data();
    m_grid.blockOffsets = m_offsets.data();
}

WindowSampler::~WindowSampler()
{
    // The arrays belong to the vectors, not to the record.
    m_grid.geometry = nullptr;
    m_grid.scaledGeometry = nullptr;
    m_grid.blockOffsets = nullptr;
}

void WindowSampler::prepare(const engine::ScanScale& sc, bool mirror, int32_t imageWidth)
{
    // Offsets are relative to the window's corner, so they serve all positions of one scale. The
    // initial width of -1 fails the first test, so m_scale is not compared before it is set.
    if (imageWidth == m_imageWidth && mirror == m_mirror && std::memcmp(&sc, &m_scale, sizeof sc) == 0)
        return;
    m_scale = sc;
    m_mirror = mirror;
    m_imageWidth = imageWidth;
    engine::scaleFeatures(*m_list, m_grid, sc.windowScale, sc.widthFactor, mirror ? 1 : 0);
    const int32_t last = sc.blockSize - 1;
    m_extentX = m_extentY = 0;
    for (int32_t k = 0; k < points(); ++k) {
        const int32_t* g = &m_scaled[static_cast<size_t>(k) * engine::kFeaturePointInts];
        m_offsets[static_cast<size_t>(k)] = engine::blockOffset(g[0], g[1], imageWidth);
        m_extentX = std::max(m_extentX, g[0] + last);
        m_extentY = std::max(m_extentY, g[1] + last);
    }
}

bool WindowSampler::sample(const int32_t* integral, int32_t imageWidth, int32_t imageHeight, int32_t x, int32_t y,
    const engine::ScanScale& sc, bool mirror, int32_t* sums)
{
    if (sc.blockSize <= 0)
        return false;
    prepare(sc, mirror, imageWidth);
    // The extents include the last pixel of the furthest block: in an image 90 wide with an extent
    // of 60, x may run from 1 to 29.
    if (x < 1 || y < 1 || x > imageWidth - 1 - m_extentX || y > imageHeight - 1 - m_extentY)
        return false;
    const engine::BlockGeometry b = engine::blockGeometry(sc, imageWidth);
    const int32_t* window = integral + static_cast<size_t>(y) * imageWidth + x;
    for (int32_t k = 0; k < points(); ++k)
        sums[k] = engine::blockSum(window + m_offsets[static_cast<size_t>(k)], b);
    return true;
}

} // namespace train
