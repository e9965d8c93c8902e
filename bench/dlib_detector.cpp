/*
 * Wraps dlib behind a private state: gray() fills the image, detect() keeps its faces, and
 * shapeParts() reads both, so they run in that order.
 */
#include "bench/dlib_detector.h"

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>

#include <vector>

struct DlibDetector::State {
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    dlib::shape_predictor predictor;
    dlib::array2d<unsigned char> image;
    std::vector<dlib::rectangle> faces;
};

DlibDetector::DlibDetector()
    : m_state(std::make_unique<State>())
{
    dlib::deserialize(VESPERINE_DLIB_SHAPE_MODEL) >> m_state->predictor;
}

DlibDetector::~DlibDetector() = default;

void DlibDetector::gray(const uint8_t* rgba, int32_t side)
{
    m_state->image.set_size(side, side);
    const uint8_t* px = rgba;
    // The weights add up to 256, so white gives 65280 >> 8 = 255 and no sum overflows the byte.
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x, px += 4)
            m_state->image[y][x] = static_cast<unsigned char>((px[0] * 77 + px[1] * 150 + px[2] * 29) >> 8);
}

bool DlibDetector::detect()
{
    m_state->faces = m_state->detector(m_state->image, 0);
    return !m_state->faces.empty();
}

unsigned long DlibDetector::shapeParts()
{
    // Needs a detect() that returned true on this image, as front() requires a non-empty list.
    return m_state->predictor(m_state->image, m_state->faces.front()).num_parts();
}
