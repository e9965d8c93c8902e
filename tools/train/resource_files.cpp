/*
 * Moves trained classifiers, network weights and shape data between memory and the engine's
 * resource directory. The engine's own path buffers serve as keys: each is looked up in the
 * engine's resource lists to get a relative path, so the trainer writes where the engine's lists
 * point. Writing funnels through one helper that replaces a file atomically. The group writers
 * stop at the first failure, and files written before it stay in place, so a failed run can leave
 * a mix of new and old resources.
 */
#include "tools/train/resource_files.h"

#include "engine/detect/machine_param.h"
#include "engine/synthesis/data_paths.h"
#include "os/data/atomic_file.h"
#include "tools/train/shape_priors.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace train {

namespace fs = std::filesystem;

// Compares addresses, not text, so the argument must be the engine's own array and not a copy of
// it. An unknown buffer is a programming mistake and throws, unlike file failures, which return
// false.
std::string resourcePathOf(const char* buffer)
{
    for (const auto& list : {engine::classifierResources(), engine::recognitionResources()})
        for (const engine::EngineResource& r : list)
            if (r.buffer == buffer)
                return r.relativePath();
    throw std::logic_error("not an engine data path buffer");
}

bool writeResource(const std::string& resourceDirectory, const std::string& relativePath,
    const std::vector<uint8_t>& bytes, std::string& error)
{
    const fs::path path = fs::path(resourceDirectory) / relativePath;
    std::error_code ec;
    // The error code keeps this call from throwing. It is not examined, because a directory that
    // could not be made shows up as a failed write just below.
    fs::create_directories(path.parent_path(), ec);
    os::Error failure;
    if (!os::writeFileAtomically(path, bytes, &failure)) {
        error = failure.localizedDescription();
        return false;
    }
    return true;
}

bool writeClassifiers(const TrainedClassifiers& c, const std::string& resourceDirectory, std::string& error)
{
    const std::pair<const char*, const std::vector<uint8_t>*> files[] = {
        {engine::boostParamPaths[0], &c.trunk},
        {engine::boostParamPaths[1], &c.upright},
        {engine::boostParamPaths[2], &c.tilted},
        {engine::boostParamPaths[3], &c.eye},
    };
    for (const auto& [buffer, bytes] : files)
        if (!writeResource(resourceDirectory, resourcePathOf(buffer), *bytes, error))
            return false;
    return true;
}

// Loads the raw bytes without decoding them and leaves c.eye untouched. If a later file cannot be
// read, the members before it have already been replaced.
bool readFaceClassifiers(const std::string& resourceDirectory, TrainedClassifiers& c, std::string& error)
{
    const std::pair<const char*, std::vector<uint8_t>*> files[] = {
        {engine::boostParamPaths[0], &c.trunk},
        {engine::boostParamPaths[1], &c.upright},
        {engine::boostParamPaths[2], &c.tilted},
    };
    for (const auto& [buffer, bytes] : files) {
        const std::string path = (fs::path(resourceDirectory) / resourcePathOf(buffer)).string();
        std::optional<os::Bytes> file = os::readFile(path);
        if (!file) {
            error = "cannot read " + path;
            return false;
        }
        bytes->assign(file->begin(), file->end());
    }
    return true;
}

// Decodes the file, shifts one threshold and writes the result back to the same path. The change
// accumulates: two runs with margin 0.5 raise the threshold by 1.
bool raiseFinalThreshold(
    const std::string& resourceDirectory, const std::string& relativePath, float margin, std::string& error)
{
    const std::string path = (fs::path(resourceDirectory) / relativePath).string();
    const std::optional<os::Bytes> file = os::readFile(path);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    engine::MachineParam m;
    // At least one stage is required because the last one is indexed by stageCount - 1 below.
    if (engine::decodeMachine(m, file->data(), file->size(), path.c_str()) != 0 || m.stageCount < 1) {
        engine::releaseMachine(m);
        error = path + " is not a classifier file";
        return false;
    }
    m.stageThresholds[m.stageCount - 1] += margin;
    // Encoding has to come before the release, which gives up the decoded data; the bytes are a
    // separate vector and outlive it.
    const std::vector<uint8_t> bytes = engine::encodeMachine(m);
    engine::releaseMachine(m);
    return writeResource(resourceDirectory, relativePath, bytes, error);
}

bool writeStage1Nets(const Stage1Nets& nets, const std::string& resourceDirectory, std::string& error)
{
    // The brow weights go to two path slots, 1 and 2, so both files hold the same net. Slot 0 of
    // that array is not written here.
    const std::pair<const char*, const mkres::NetWeights*> files[] = {
        {engine::mouOrgNetPaths[0], &nets.mouthA},
        {engine::mouOrgNetPaths[1], &nets.mouthB},
        {engine::bowOrgNetPaths[1], &nets.brow},
        {engine::bowOrgNetPaths[2], &nets.brow},
    };
    for (const auto& [buffer, net] : files)
        if (!writeResource(resourceDirectory, resourcePathOf(buffer), mkres::encodeNetWeights(*net), error))
            return false;
    return true;
}

namespace {

// Writes nets[k] to paths[k] for every k (trainedOnly: every k in trained).
template<typename Nets, typename Trained>
bool writeNets(const Nets& nets, const char (*paths)[engine::kDataPathSize], const Trained& trained, bool trainedOnly,
    const std::string& resourceDirectory, std::string& error)
{
    // The index k selects net and path together, so paths must have at least as many entries as
    // nets, in the same order.
    for (size_t k = 0; k < nets.size(); ++k) {
        const bool isTrained = std::find(trained.begin(), trained.end(), static_cast<int32_t>(k)) != trained.end();
        // With trainedOnly set, nets not listed in trained are skipped and their existing files
        // stay as they are.
        if ((isTrained || !trainedOnly) &&
            !writeResource(resourceDirectory, resourcePathOf(paths[k]), mkres::encodeNetWeights(nets[k]), error))
            return false;
    }
    return true;
}

} // namespace

bool writeEyeNets(const EyeNets& nets, bool trainedOnly, const std::string& resourceDirectory, std::string& error)
{
    return writeNets(nets, engine::eyeOrgNetPaths, kTrainedEyeNets, trainedOnly, resourceDirectory, error);
}

bool writeJawNets(const JawNets& nets, bool trainedOnly, const std::string& resourceDirectory, std::string& error)
{
    return writeNets(nets, engine::agoOrg2NetPaths, kTrainedJawNets, trainedOnly, resourceDirectory, error);
}

// Writes the side bitmaps first, then the jaw template, the chin depth map and the mean contour.
// The report is filled in after everything has been written, so it is unchanged on failure.
bool writeShapePriors(const std::vector<LabelledPhoto>& photos, const std::string& resourceDirectory,
    std::string& report, std::string& error)
{
    constexpr int32_t kContourPoints = 64;
    int32_t marked = 0;
    const std::vector<std::vector<uint8_t>> sides = sideShapeBitmaps(photos, marked);
    // The engine's count drives the loop, so sides must hold at least that many bitmaps.
    for (int32_t k = 0; k < engine::kAgoDataBmpCount; ++k)
        if (!writeResource(
                resourceDirectory, resourcePathOf(engine::agoDataBmpPaths[k]), sides[static_cast<size_t>(k)], error))
            return false;
    // Copies the characters without a terminating zero, so the file holds just the text.
    const auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
    // The chain stops at the first failed write, so error describes that file and the later ones
    // are not computed.
    if (!writeResource(resourceDirectory, resourcePathOf(engine::headTemplatePath),
            text(jawTemplateText(jawTemplate(photos))), error) ||
        !writeResource(resourceDirectory, resourcePathOf(engine::agoMapPath), chinDepthMap(photos), error) ||
        !writeResource(resourceDirectory, resourcePathOf(engine::meanContPath),
            text(meanContourText(meanContour(photos, kContourPoints))), error))
        return false;
    report = "side shapes allowed: " + std::to_string(marked);
    return true;
}

} // namespace train
