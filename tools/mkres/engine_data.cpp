/*
 * Fills the bundle tree by walking the engine's own resource lists. Each entry is either read from
 * the trained directory or computed by a recipe, and the address of its path buffer decides which.
 * The expression text, the zipped templates and the part classifiers follow. The first failure
 * ends the run, and files added before it stay in the tree.
 */
#include "tools/mkres/engine_data.h"

#include "engine/synthesis/data_paths.h"
#include "os/data/atomic_file.h"
#include "tools/mkres/depth_templates.h"
#include "tools/mkres/expression_text.h"
#include "tools/mkres/part_classifiers.h"
#include "tools/mkres/perceptron_weights.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>

namespace mkres {

namespace {

// The files the project's trainers make from labelled photos (tools/train),
// committed under resources/engine in the bundle's layout with their
// provenance: the face and eye classifiers, the mouth and brow nets, the eye
// point and jaw nets, and the shape priors (side-shape bitmaps, jaw template,
// chin-depth prior, mean head outline).
std::vector<const char*> trainedBuffers()
{
    std::vector<const char*> trained = {engine::boostParamPaths[0], engine::boostParamPaths[1],
        engine::boostParamPaths[2], engine::boostParamPaths[3], engine::mouOrgNetPaths[0], engine::mouOrgNetPaths[1],
        engine::bowOrgNetPaths[1], engine::bowOrgNetPaths[2], engine::headTemplatePath, engine::agoMapPath,
        engine::meanContPath};
    for (const char* path : engine::agoDataBmpPaths)
        trained.push_back(path);
    // An eye net whose index is not listed gets its weights from recognitionFile instead, so
    // editing the list switches the source.
    for (const int32_t k : kTrainedEyeOrgNets)
        trained.push_back(engine::eyeOrgNetPaths[k]);
    for (const int32_t k : kTrainedAgoOrg2Nets)
        trained.push_back(engine::agoOrg2NetPaths[k]);
    return trained;
}

// Compares pointers, not characters: `buffer` must be one of the engine's own path arrays, as a
// copy with the same text is not found.
bool isTrained(const char* buffer)
{
    const std::vector<const char*> trained = trainedBuffers();
    return std::find(trained.begin(), trained.end(), buffer) != trained.end();
}

bool readTrained(
    const std::string& trainedDirectory, const std::string& relativePath, std::vector<uint8_t>& out, std::string& error)
{
    const std::filesystem::path path = std::filesystem::path(trainedDirectory) / relativePath;
    std::optional<os::Bytes> file = os::readFile(path);
    if (!file) {
        error = "missing trained file " + path.string() + " (made by tools/train, see resources/engine/PROVENANCE)";
        return false;
    }
    out = std::move(*file);
    return true;
}

// The file behind one recognition path buffer that is made here.
std::vector<uint8_t> recognitionFile(const char* buffer)
{
    // Each group of buffers with the maker of its index-th file.
    const auto find = [&](const char(*buffers)[engine::kDataPathSize], int32_t count,
                          const std::function<std::vector<uint8_t>(int32_t)>& make, std::vector<uint8_t>& out) {
        for (int32_t i = 0; i < count; ++i) {
            // Also a comparison of addresses; the index of the matching row is the net number
            // handed to the maker.
            if (buffer == buffers[i]) {
                out = make(i);
                return true;
            }
        }
        return false;
    };
    // Wraps a net builder so that it returns the encoded file; no net is built until a row
    // matches.
    const auto weights = [](NetWeights (*net)(int32_t)) {
        return [net](int32_t i) { return encodeNetWeights(net(i)); };
    };

    std::vector<uint8_t> file;
    if (buffer == engine::bowOrgNetPaths[0])
        return encodeNetWeights(bowOrgSelectorNet());
    if (find(engine::eyeOrgNetPaths, engine::kEyeOrgNetCount, weights(eyeOrgNet), file) ||
        find(engine::agoOrg2NetPaths, engine::kAgoOrg2NetCount, weights(agoOrg2Net), file))
        return file;
    // Reached when a listed resource is neither trained nor covered by a recipe above. It is
    // thrown, not reported through `error`.
    throw std::logic_error("no recipe for an engine data file");
}

} // namespace

bool addEngineData(BundleTree& tree, const std::string& trainedDirectory, std::string& error)
{
    for (const auto& list : {engine::classifierResources(), engine::recognitionResources()}) {
        for (const engine::EngineResource& resource : list) {
            std::vector<uint8_t> file;
            if (!isTrained(resource.buffer))
                file = recognitionFile(resource.buffer);
            else if (!readTrained(trainedDirectory, resource.relativePath(), file, error))
                return false;
            // One relative path serves both for reading a trained file and for placing it, so the
            // two layouts must match.
            tree.add(resource.relativePath(), std::move(file));
        }
    }

    tree.addText(std::string(engine::kSynthesisDirectory) + "/faceanim.txt", faceAnimText());

    // Holds the makers as function pointers, so each template is built only when its turn to be
    // zipped comes.
    const std::pair<const char*, std::vector<uint8_t> (*)()> templates[] = {
        {engine::kZmTemplateName, faceTemplateFile},
        {engine::kZm2TemplateName, headTemplateFile},
        {engine::kZmapTemplateName, edgeTableFile},
    };
    for (const auto& [name, make] : templates) {
        std::vector<uint8_t> archive;
        if (!zipSingleEntry(name, make(), archive, error))
            return false;
        // The name is used twice: for the entry inside the archive and, with .zip appended, for
        // the archive itself.
        tree.add(std::string(engine::kTemplateDirectory) + "/" + name + ".zip", std::move(archive));
    }
    return addPartClassifiers(tree, trainedDirectory, error);
}

} // namespace mkres
