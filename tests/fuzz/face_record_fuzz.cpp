// Face model records: any bytes either fail face creation with error 2 or 3
// or give a face that can be prepared for drawing (grid lookups, meshes,
// movement) and released, all inside the record's bytes.
#include "runtime/lib/face_model.h"
#include "runtime/lib/runtime_core.h"
#include "runtime/lib/runtime_init.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/faces/face_record_builder.h"

#include <vector>

namespace {

runtime::RenderContext renderContext{};
std::unique_ptr<runtime::ExpressionTable> table;
constexpr int32_t kImageSide = 64;
std::vector<uint8_t> depthMap(kImageSide* kImageSide, 128);
std::vector<uint8_t> torsoMap(kImageSide* kImageSide, 64);
std::vector<uint8_t> eyeDepthMap(kImageSide* kImageSide, 140);

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::check(runtime::zuInit(&renderContext, nullptr) == 1, "zuInit failed");
    table = runtime::test::sampleExpressionTable(17);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    runtime::FaceModel* face = runtime::zuCreateFace(data, size, table.get());
    if (!face) {
        fuzz::check(runtime::runtimeErrorCode == 2 || runtime::runtimeErrorCode == 3,
            "a refused record without its error code");
        return 0;
    }
    // Faces with drawn eyes have a second depth map.
    const int32_t ids[] = {0, 1, 2};
    uint8_t* const images[] = {depthMap.data(), torsoMap.data(), eyeDepthMap.data()};
    if (runtime::zuSetFaceImages(face, 3, ids, kImageSide, kImageSide, images, 1.0f, 0.0f))
        runtime::zuPrepareFace(face);
    runtime::zuFreeFaceData(face);
    return 0;
}
