// Layer texts (the control points of hair and beard items): any text is
// refused or read into a layer text whose points the layers are built from.
#include "runtime/lib/glasses.h"
#include "runtime/lib/runtime_core.h"
#include "runtime/lib/runtime_init.h"
#include "tests/fuzz/fuzz_support.h"

#include <vector>

namespace {

runtime::RenderContext renderContext{};
constexpr int32_t kDepthSide = 16;
std::vector<uint8_t> depthMap(kDepthSide* kDepthSide, 100);

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::check(runtime::zuInit(&renderContext, nullptr) == 1, "zuInit failed");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The texts are C strings: a zero byte ends one.
    const std::string source(fuzz::text(data, size));
    runtime::LayerText text{};
    const bool parsed = runtime::parseLayerText(source.c_str(), &text);
    fuzz::check(!parsed || (text.count >= runtime::kLayerControlPoints && text.count <= runtime::kMaxLayerTextPoints),
        "a parsed text with a count out of range");
    if (parsed) {
        runtime::LayerControl control{};
        runtime::deriveLayerControl(text, &control);
    }

    runtime::BeardLayer* beard = runtime::createBeardLayerFromText(source.c_str());
    fuzz::check((beard != nullptr) == parsed, "the beard layer and the parser disagree");
    runtime::zuDeleteBeardLayer(beard);
    runtime::HairLayer* hair = runtime::zuCreateHairZS(source.c_str(), depthMap.data(), kDepthSide, 0);
    fuzz::check((hair != nullptr) == parsed, "the hair layer and the parser disagree");
    runtime::zuDeleteHairLayer(hair, nullptr);
    return 0;
}
