#pragma once

// dlib's HOG face detector and 68-point shape predictor, the references the
// engine's detection and recognition are measured against. Its own file, so
// that dlib's templates are compiled once, apart from the benchmarks.

#include <cstdint>
#include <memory>

class DlibDetector {
public:
    DlibDetector();
    ~DlibDetector();
    DlibDetector(const DlibDetector&) = delete;
    DlibDetector& operator=(const DlibDetector&) = delete;

    // The square RGBA picture (side x side, top row first) as the gray image
    // the detector works on.
    void gray(const uint8_t* rgba, int32_t side);
    // The HOG detector on the gray image at its own size, without enlarging.
    // True with a face.
    bool detect();
    // The shape predictor on the first face detect() found: its point count.
    unsigned long shapeParts();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
