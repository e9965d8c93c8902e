// FaceData.prm as the synthesis reads it: any text is read whole or refused
// with a message naming the line, and a refused text leaves the state alone.
#include "engine/synthesis/face_data_prm_reader.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto state = std::make_unique<engine::SynthState>();
    const int32_t contourBefore = state->contourCount;
    std::string error;
    const bool read = engine::parseFaceDataPrm(reinterpret_cast<const char*>(data), size, *state, error);
    fuzz::check(read == error.empty(), "a result and an error together");
    if (!read) {
        fuzz::check(state->contourCount == contourBefore, "a refused text changed the state");
        return 0;
    }
    fuzz::check(state->contourCount >= 0 && state->contourCount <= engine::kMaxHeadContourPoints,
        "a contour count out of its bounds");
    return 0;
}
