#include "engine/synthesis/LocalSynthesis.h"

#include "engine/detect/engine_input.h"
#include "engine/recognize/recognition_state.h"
#include "engine/recognize/stage1_parts.h"
#include "engine/recognize/stage1_work_image.h"
#include "engine/synthesis/DescriptionBuilder.h"
#include "engine/synthesis/LocalSynthesis_steps.h"
#include "engine/synthesis/Utility.h"
#include "engine/synthesis/data_paths.h"
#include "engine/synthesis/synth_entry.h"
#include "engine/synthesis/work_memory.h"
#include "os/core/date_format.h"
#include "os/core/log.h"
#include "os/data/Bundle.h"
#include "os/data/atomic_file.h"
#include "os/data/sandbox.h"

#include <cstdlib>
#include <mutex>

// Creation, properties and requests of the synthesis controller.

using local_synthesis::pixelCount;

namespace {

// Replaces what has no place in a file name: the separators ":", "/", "."
// and spaces (also the no-break and narrow spaces some locales put before
// the day period), and control characters.
std::string fileNameFromText(std::string_view text)
{
    static constexpr std::string_view kWideSpaces[] = {
        "\xC2\xA0",     // no-break space
        "\xE2\x80\x87", // figure space
        "\xE2\x80\x89", // thin space
        "\xE2\x80\xAF", // narrow no-break space
    };
    std::string name;
    name.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (std::string_view space : kWideSpaces) {
            if (text.substr(i, space.size()) == space) {
                name += '-';
                i += space.size();
                replaced = true;
                break;
            }
        }
        if (replaced)
            continue;
        const unsigned char c = static_cast<unsigned char>(text[i++]);
        const bool unsafe = c == ':' || c == '/' || c == '.' || c == ' ' || c == '\\' || c < 0x20 || c == 0x7F;
        name += unsafe ? '-' : static_cast<char>(c);
    }
    return name;
}

// The edited photo (RGBA, top row first) as a work image: rows bottom first
// and each pixel packed as the detection packs it, red in the low byte and
// alpha 255 in the high byte.
void fillReentryWorkImage(const uint8_t* photo, int32_t width, int32_t height, uint32_t* out)
{
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* source = photo + static_cast<size_t>(height - 1 - row) * rowBytes;
        uint32_t* target = out + static_cast<size_t>(row) * width;
        for (int32_t x = 0; x < width; ++x, source += 4)
            target[x] = static_cast<uint32_t>(source[0]) | static_cast<uint32_t>(source[1]) << 8 |
                static_cast<uint32_t>(source[2]) << 16 | 0xFF000000u;
    }
}

// The edited photo as the engine's input: its bytes in their order, alpha 255.
void fillReentryEngineInput(const uint8_t* photo, int64_t count, uint32_t* out)
{
    auto* target = reinterpret_cast<uint8_t*>(out);
    for (int64_t i = 0; i < count; ++i, photo += 4, target += 4) {
        target[0] = photo[0];
        target[1] = photo[1];
        target[2] = photo[2];
        target[3] = 255;
    }
}

// Where the re-entries' parameters hold the mouth point and the edit rotation.
constexpr int32_t kMouthIndex = 4;
constexpr int32_t kEditRotationIndex = 6;

} // namespace

LocalSynthesis::LocalSynthesis(Token) { }

LocalSynthesis::~LocalSynthesis()
{
    engine::releaseSynthHook();
    releasePickedImage();
    steps().releaseReenterImageData();
}

std::shared_ptr<LocalSynthesis> LocalSynthesis::initWithSavedDirectory(std::string directory, os::Error* error)
{
    engine::keepWorkMemoryBetweenRuns();
    auto synthesis = std::make_shared<LocalSynthesis>(Token{});
    synthesis->m_faceSavedDirectory = std::move(directory);
    synthesis->m_faceParameter = std::make_shared<LocalSynthesisFaceParameter>();
    synthesis->m_alertView = synthesis->initAlertView();
    synthesis->m_indicatorView = synthesisAlertFactory()->makeActivityIndicator();

    const os::Bundle bundle = os::Bundle::main();
    const auto faceAnim = bundle.pathForResource("faceanim", "txt", engine::kSynthesisDirectory);
    if (!faceAnim) {
        const std::string message = "The expression text faceanim.txt is missing from " +
            bundle.pathForDirectory(engine::kSynthesisDirectory).string() + ".";
        os::log("LocalSynthesis: %s", message.c_str());
        os::setError(error, os::Error::withMessage(std::string(ErrorDomain), MissingExpressionText, message));
        return nullptr;
    }
    synthesis->m_faceAnimationSettingPath = faceAnim->string();

    std::string message;
    int cause = 0;
    if (engine::setUpEngineData(message, &cause) != 0) {
        os::Error failure = os::Error::withMessage(
            std::string(ErrorDomain), EngineDataFailed, "The face engine's data could not be set up: " + message);
        // A temporary directory that cannot be written is the system's
        // failure, not the data's: the file error goes underneath.
        if (cause != 0)
            failure.underlying =
                std::make_shared<os::Error>(os::Error::withMessage(std::string(os::FileErrorDomain), cause, message));
        os::log("LocalSynthesis: %s", failure.localizedDescription().c_str());
        os::setError(error, std::move(failure));
        return nullptr;
    }
    // A recogniser whose classifiers did not load says which on standard
    // error and finds no face; the user then places the points.
    engine::initSynthHook(engine::initRecognition());
    return synthesis;
}

std::shared_ptr<LocalSynthesis> LocalSynthesis::init(os::Error* error)
{
    return initWithSavedDirectory(std::string(), error);
}

std::shared_ptr<SynthesisAlertView> LocalSynthesis::alertView() const
{
    std::lock_guard lock(m_mutex);
    return m_alertView;
}

void LocalSynthesis::setAlertView(std::shared_ptr<SynthesisAlertView> alertView)
{
    std::lock_guard lock(m_mutex);
    m_alertView = std::move(alertView);
}

std::shared_ptr<SynthesisActivityIndicator> LocalSynthesis::indicatorView() const
{
    std::lock_guard lock(m_mutex);
    return m_indicatorView;
}

void LocalSynthesis::setIndicatorView(std::shared_ptr<SynthesisActivityIndicator> indicatorView)
{
    std::lock_guard lock(m_mutex);
    m_indicatorView = std::move(indicatorView);
}

std::string LocalSynthesis::faceSavedDirectory() const
{
    std::lock_guard lock(m_mutex);
    return m_faceSavedDirectory;
}

void LocalSynthesis::setFaceSavedDirectory(std::string directory)
{
    std::lock_guard lock(m_mutex);
    m_faceSavedDirectory = std::move(directory);
}

std::shared_ptr<LocalSynthesisFaceParameter> LocalSynthesis::faceParameter() const
{
    std::lock_guard lock(m_mutex);
    return m_faceParameter;
}

void LocalSynthesis::setFaceParameter(std::shared_ptr<LocalSynthesisFaceParameter> faceParameter)
{
    std::lock_guard lock(m_mutex);
    m_faceParameter = std::move(faceParameter);
}

std::string LocalSynthesis::faceAnimationSettingPath() const
{
    std::lock_guard lock(m_mutex);
    return m_faceAnimationSettingPath;
}

void LocalSynthesis::setFaceAnimationSettingPath(std::string path)
{
    std::lock_guard lock(m_mutex);
    m_faceAnimationSettingPath = std::move(path);
}

void LocalSynthesis::setContourImageFact(float value)
{
    engine::contourImageFact = value;
}

std::string LocalSynthesis::description() const
{
    using Value = DescriptionBuilder::Value;
    std::lock_guard lock(m_mutex);
    const auto optionalString = [](const std::string& text) {
        return Value::string(text.empty() ? std::nullopt : std::optional<std::string>(text));
    };
    return DescriptionBuilder::reflectDescription("LocalSynthesis", DescriptionBuilder::hashOf(this),
        {
            {"delegate", Value::objectAt(m_delegate.load())},
            {"state", Value::integer(m_state)},
            {"isProcessCancelled", Value::yesNo(m_isProcessCancelled)},
            {"alertView", Value::objectAt(m_alertView.get())},
            {"indicatorView", Value::objectAt(m_indicatorView.get())},
            {"faceSavedDirectory", optionalString(m_faceSavedDirectory)},
            {"faceParameter", Value::objectAt(m_faceParameter.get())},
            {"pickedImage", Value::record()},
            {"useEditedPickedImage", Value::yesNo(m_useEditedPickedImage)},
            {"faceAnimationSettingPath", optionalString(m_faceAnimationSettingPath)},
            {"useAlertDialog", Value::yesNo(m_useAlertDialog)},
            {"EditRotation", Value::real(m_editRotation)},
            {"reenterImageData", Value::pointer(m_reenterImageData)},
        });
}

void LocalSynthesis::startDetectWithData(char* bytes, int32_t width, int32_t height)
{
    m_isProcessCancelled = false;
    initPickedImageWithData(bytes, width, height);
    steps().detachThreadOn(&LocalSynthesis::runDetect);
}

void LocalSynthesis::reEnterProcessFrom10(char* bytes, int32_t width, int32_t height, const float* points, bool clear)
{
    if (clear)
        engine::freeStage1BuffersKeepImage(recognition());
    engine::freeWorkImage2(recognition());
    reEnterProcessFrom12(bytes, width, height, points);
}

void LocalSynthesis::reEnterProcessFrom12(char* bytes, int32_t width, int32_t height, const float* points)
{
    steps().releaseReenterImageData();
    m_editRotation = 0;
    const int64_t count = pixelCount(width, height);
    if (!bytes || !points || count == 0) {
        os::log("LocalSynthesis: the edited photo (%d x %d) cannot be synthesized", width, height);
    } else if (auto* copy = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(count) * 4))) {
        const auto* photo = reinterpret_cast<const uint8_t*>(bytes);
        fillReentryWorkImage(photo, width, height, copy);
        if (engine::loadWorkImage(recognition(), copy, width, height) == engine::kRecogOk) {
            engine::setEyePoints(recognition(), points);
            engine::setMouthPoint(recognition(), points + 4);
            fillReentryEngineInput(photo, count, copy);
            m_reenterImageData = copy;
            engine::engineInputImage = {reinterpret_cast<uint8_t*>(copy), width, height};
        } else {
            os::log("LocalSynthesis: the edited photo (%d x %d) is not a work image", width, height);
            std::free(copy);
        }
    } else {
        os::log("LocalSynthesis: no memory for the edited photo (%d x %d)", width, height);
    }
    std::free(bytes);
    steps().detachThreadOn(&LocalSynthesis::runReenter12);
}

void LocalSynthesis::cancelProcessAt1()
{
    engine::freeWorkImage(recognition());
}

void LocalSynthesis::cancelProcessAt2()
{
    engine::freeStage1Buffers(recognition());
}

uint32_t* LocalSynthesis::getImageForDetection(int32_t size[2])
{
    engine::getWorkImageSize(size);
    return engine::getWorkImage(recognition());
}

uint32_t* LocalSynthesis::getImageAfterDetection(int32_t size[2])
{
    engine::getWorkImageSize2(size);
    return engine::getWorkImage2(recognition());
}

std::string LocalSynthesis::savedFaceName() const
{
    return fileNameFromText(os::formatShortDateMediumTime(os::Date::now(), os::currentLocaleIdentifier()));
}

std::string LocalSynthesis::getTemporaryDirectory()
{
    std::string path = os::temporaryDirectory().string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

void LocalSynthesis::startProcessWithData(char* bytes, int32_t width, int32_t height)
{
    m_isProcessCancelled = false;
    initPickedImageWithData(bytes, width, height);
    steps().detachThreadOn(&LocalSynthesis::runProcess);
}

void LocalSynthesis::startDetectWithUIImage(const os::Image& image)
{
    m_isProcessCancelled = false;
    initPickedImageWithUIImage(image);
    steps().detachThreadOn(&LocalSynthesis::runDetect);
}

void LocalSynthesis::startProcessWithUIImage(const os::Image& image)
{
    m_isProcessCancelled = false;
    initPickedImageWithUIImage(image);
    steps().detachThreadOn(&LocalSynthesis::runProcess);
}

void LocalSynthesis::startDetectWithImagePickerInfo(const os::ImagePickerInfo& info)
{
    m_isProcessCancelled = false;
    steps().initPickedImageWithPickerInfo(info);
    steps().detachThreadOn(&LocalSynthesis::runDetect);
}

void LocalSynthesis::startProcessWithImagePickerInfo(const os::ImagePickerInfo& info)
{
    m_isProcessCancelled = false;
    steps().initPickedImageWithPickerInfo(info);
    steps().detachThreadOn(&LocalSynthesis::runProcess);
}

void LocalSynthesis::reEnterProcessFrom1(const float* params, bool clear)
{
    if (clear)
        engine::freeStage1BuffersKeepImage(recognition());
    if (steps().takeReentryParams(params)) {
        engine::rotateWorkImage(recognition(), m_editRotation);
        engine::setEyePoints(recognition(), params);
        engine::setMouthPoint(recognition(), params + kMouthIndex);
    }
    steps().detachThreadOn(&LocalSynthesis::runReenter1);
}

void LocalSynthesis::reEnterProcessFrom2(const float* params)
{
    if (steps().takeReentryParams(params)) {
        engine::rotateWorkImageAboutCrop(recognition(), m_editRotation);
        engine::rotatePyramid(recognition(), m_editRotation);
        engine::setCropEyePoints(recognition(), params);
        engine::setMouthPoint(recognition(), params + kMouthIndex);
    }
    steps().detachThreadOn(&LocalSynthesis::runReenter2);
}

bool LocalSynthesis::Steps::takeReentryParams(const float* params)
{
    if (!params) {
        // Without points there is nothing to synthesize: the run finds no
        // photo and ends as a cancelled run.
        os::log("LocalSynthesis: a re-entry came without its points");
        s.releasePickedImage();
        return false;
    }
    s.m_editRotation = params[kEditRotationIndex];
    return true;
}

void LocalSynthesis::refreshProcess()
{
    m_isProcessCancelled = false;
    runRefresh();
}

void LocalSynthesis::cancelProcessAt1_0()
{
    engine::cancelRecogHook();
}

void LocalSynthesis::cancelProcessAt2_0()
{
    engine::freeStage1BuffersKeepImage(recognition());
}

std::shared_ptr<LocalSynthesis> LocalSynthesis::synthesis(os::Error* error)
{
    return init(error);
}

std::shared_ptr<LocalSynthesis> LocalSynthesis::sharedInstance(os::Error* error)
{
    // Kept for the life of the process and never destroyed, so that no
    // engine state is torn down behind other static objects at exit.
    static std::mutex mutex;
    static auto* instance = new std::shared_ptr<LocalSynthesis>();
    std::lock_guard lock(mutex);
    if (!*instance)
        *instance = init(error);
    return *instance;
}
