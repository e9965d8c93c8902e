#include "tools/mkres/engine_data.h"

#include "engine/synthesis/data_paths.h"
#include "tools/mkres/classifier_files.h"
#include "tools/mkres/depth_templates.h"
#include "tools/mkres/expression_text.h"
#include "tools/mkres/perceptron_weights.h"
#include "tools/mkres/shape_data.h"

#include <functional>
#include <stdexcept>

namespace mkres {

namespace {

// The file behind one recognition path buffer.
std::vector<uint8_t> recognitionFile(const char* buffer)
{
    const auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    // Each group of buffers with the maker of its index-th file.
    const auto find = [&](auto& buffers, int32_t count, const std::function<std::vector<uint8_t>(int32_t)>& make,
                          std::vector<uint8_t>& out) {
        for (int32_t i = 0; i < count; ++i) {
            if (buffer == buffers[i]) {
                out = make(i);
                return true;
            }
        }
        return false;
    };
    const auto weights = [](NetWeights (*net)(int32_t)) {
        return [net](int32_t i) { return encodeNetWeights(net(i)); };
    };

    std::vector<uint8_t> file;
    if (find(engine::boostParamPaths, 4, [](int32_t) { return rejectingClassifierFile(); }, file) ||
        find(engine::mouOrgNetPaths, 2, weights(mouOrgNet), file) ||
        find(engine::bowOrgNetPaths, 3, weights(bowOrgNet), file) ||
        find(engine::eyeOrgNetPaths, engine::kEyeOrgNetCount, weights(eyeOrgNet), file) ||
        find(engine::agoOrg2NetPaths, engine::kAgoOrg2NetCount, weights(agoOrg2Net), file) ||
        find(engine::agoDataBmpPaths, engine::kAgoDataBmpCount, sideShapeBitmap, file))
        return file;
    if (buffer == engine::headTemplatePath)
        return text(headTemplateText());
    if (buffer == engine::agoMapPath)
        return chinDepthBitmap();
    if (buffer == engine::meanContPath)
        return text(meanContourText());
    throw std::logic_error("no recipe for an engine data file");
}

} // namespace

bool addEngineData(BundleTree& tree, std::string& error)
{
    for (const auto& list : {engine::classifierResources(), engine::recognitionResources()}) {
        for (const engine::EngineResource& resource : list)
            tree.add(resource.relativePath(), recognitionFile(resource.buffer));
    }

    tree.addText(std::string(engine::kSynthesisDirectory) + "/faceanim.txt", faceAnimText());

    const std::pair<const char*, std::vector<uint8_t> (*)()> templates[] = {
        {engine::kZmTemplateName, faceTemplateFile},
        {engine::kZm2TemplateName, headTemplateFile},
        {engine::kZmapTemplateName, edgeTableFile},
    };
    for (const auto& [name, make] : templates) {
        std::vector<uint8_t> archive;
        if (!zipSingleEntry(name, make(), archive, error))
            return false;
        tree.add(std::string(engine::kTemplateDirectory) + "/" + name + ".zip", std::move(archive));
    }
    return true;
}

} // namespace mkres
