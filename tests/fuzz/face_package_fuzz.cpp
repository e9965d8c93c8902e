// Face packages (the length word, the model record and the image records) as
// the face player loads them: any bytes either give a prepared face or are
// refused with everything the load made released again.
#include "runtime/lib/face_model.h"
#include "runtime/lib/runtime_core.h"
#include "runtime/lib/runtime_init.h"
#include "runtime/platform/face_package.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/faces/face_record_builder.h"

#include <algorithm>

namespace {

runtime::RenderContext renderContext{};
std::unique_ptr<runtime::ExpressionTable> table;

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::check(runtime::zuInit(&renderContext, nullptr) == 1, "zuInit failed");
    table = runtime::test::sampleExpressionTable(5);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    runtime::TextureId* holders[runtime::kFaceTextureSlots] = {};
    uint8_t* images[runtime::kGrayImageSlots] = {};
    runtime::FaceModel* face = runtime::zuLoadFacePackage(
        fuzz::scratchDirectory().c_str(), data, size, holders, images, table.get(), &renderContext);
    if (!face) {
        fuzz::check(std::all_of(std::begin(holders), std::end(holders), [](auto* h) { return h == nullptr; }) &&
                std::all_of(std::begin(images), std::end(images), [](auto* i) { return i == nullptr; }),
            "a refused package left textures or images behind");
        fuzz::check(runtime::loadingFace == nullptr, "a refused package left its loading face");
        return 0;
    }
    runtime::zuReleaseFacePackage(face, holders, images);
    return 0;
}
