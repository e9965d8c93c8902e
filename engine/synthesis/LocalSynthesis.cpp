#include "engine/synthesis/LocalSynthesis.h"

#include "common/DescriptionBuilder.h"
#include "engine/detect/engine_input.h"
#include "engine/detect/image_sample.h"
#include "engine/recognize/face_data_prm.h"
#include "engine/recognize/recognition_state.h"
#include "engine/recognize/stage1_parts.h"
#include "engine/recognize/stage1_work_image.h"
#include "engine/recognize/stage2.h"
#include "engine/recognize/stage3.h"
#include "engine/synthesis/Utility.h"
#include "engine/synthesis/data_paths.h"
#include "engine/synthesis/synth_entry.h"
#include "os/core/Thread.h"
#include "os/core/date_format.h"
#include "os/core/log.h"
#include "os/data/Bundle.h"
#include "os/data/atomic_file.h"
#include "os/data/sandbox.h"
#include "os/graphics/BitmapContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <vector>

namespace {

// The application's screen, on which the progress alert is centred.
constexpr float kScreenWidth = 320;
constexpr float kScreenHeight = 480;
constexpr float kAlertWidth = 320;
constexpr float kAlertHeight = 200;
// Where the spinner sits inside the progress alert.
constexpr float kSpinnerCenterX = 142;
constexpr float kSpinnerCenterY = 70;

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

// The pixel count of a width x height image when its byte length (x 4) fits
// an int32, else 0.
int64_t pixelCount(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0 || width * height > INT32_MAX / 4)
        return 0;
    return width * height;
}

void forgetEngineInputAt(const void* pixels)
{
    if (pixels && engine::engineInputImage.pixels == pixels)
        engine::engineInputImage = {};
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

// The centre of the edit rotation handed to the synthesis: the middle of the
// photo.
constexpr float kRotationCentre = 0.5f;

// Where the re-entries' parameters hold the mouth point and the edit rotation.
constexpr int32_t kMouthIndex = 4;
constexpr int32_t kEditRotationIndex = 6;

// The rotations the detection tries, in order: upright, the two quarter
// turns, the half turn.
constexpr int32_t kDetectAngles[] = {0, 1, 3, 2};

// Frees a rotated copy of the picked image; the engine input no longer names it.
void releaseRotation(PickedImage& rotation)
{
    if (rotation.bytes) {
        forgetEngineInputAt(rotation.bytes);
        std::free(rotation.bytes);
    }
    rotation = {};
}

} // namespace

// Creation and destruction.

LocalSynthesis::LocalSynthesis(Token) { }

LocalSynthesis::~LocalSynthesis()
{
    engine::releaseSynthHook();
    releasePickedImage();
    releaseReenterImageData();
}

std::shared_ptr<LocalSynthesis> LocalSynthesis::initWithSavedDirectory(std::string directory, os::Error* error)
{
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
    if (engine::setUpEngineData(message) != 0) {
        message = "The face engine's data could not be set up: " + message;
        os::log("LocalSynthesis: %s", message.c_str());
        os::setError(error, os::Error::withMessage(std::string(ErrorDomain), EngineDataFailed, message));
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

std::shared_ptr<SynthesisAlertView> LocalSynthesis::initAlertView() const
{
    SynthesisAlertContent content;
    content.message = Utility::localizedStringForKey("Processing");
    content.cancelButtonTitle = Utility::localizedStringForKey("cancel");
    content.x = (kScreenWidth - kAlertWidth) / 2;
    content.y = (kScreenHeight - kAlertHeight) / 2;
    content.width = kAlertWidth;
    content.height = kAlertHeight;
    return synthesisAlertFactory()->makeAlertView(content);
}

// Properties.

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

std::string LocalSynthesis::alertMessage() const
{
    switch (m_state) {
    case SynthesisState::Checking:
        return Utility::localizedStringForKey("Checking");
    case SynthesisState::Uploading:
        return Utility::localizedStringForKey("Uploading");
    case SynthesisState::Processing:
        return Utility::localizedStringForKey("Processing");
    case SynthesisState::Started:
        return Utility::localizedStringForKey("Processing1");
    case SynthesisState::Stage1:
        return Utility::localizedStringForKey("Processing2");
    case SynthesisState::Stage2:
        return Utility::localizedStringForKey("Processing3");
    case SynthesisState::Stage3:
        return Utility::localizedStringForKey("Processing4");
    case SynthesisState::Downloading:
        return Utility::localizedStringForKey("Downloading");
    default:
        return Utility::localizedStringForKey("Processing5");
    }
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

// Requests.

void LocalSynthesis::startDetectWithData(char* bytes, int32_t width, int32_t height)
{
    m_isProcessCancelled = false;
    initPickedImageWithData(bytes, width, height);
    detachThreadOn(&LocalSynthesis::runDetect);
}

void LocalSynthesis::reEnterProcessFrom10(char* bytes, int32_t width, int32_t height, const float* points, bool clear)
{
    if (clear)
        engine::freeStage1BuffersKeepImage();
    engine::freeWorkImage2();
    reEnterProcessFrom12(bytes, width, height, points);
}

void LocalSynthesis::reEnterProcessFrom12(char* bytes, int32_t width, int32_t height, const float* points)
{
    releaseReenterImageData();
    m_editRotation = 0;
    const int64_t count = pixelCount(width, height);
    if (!bytes || !points || count == 0) {
        os::log("LocalSynthesis: the edited photo (%d x %d) cannot be synthesized", width, height);
    } else if (auto* copy = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(count) * 4))) {
        const auto* photo = reinterpret_cast<const uint8_t*>(bytes);
        fillReentryWorkImage(photo, width, height, copy);
        if (engine::loadWorkImage(copy, width, height) == engine::kRecogOk) {
            engine::setEyePoints(points);
            engine::setMouthPoint(points + 4);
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
    detachThreadOn(&LocalSynthesis::runReenter12);
}

void LocalSynthesis::cancelProcessAt1()
{
    engine::freeWorkImage();
}

void LocalSynthesis::cancelProcessAt2()
{
    engine::freeStage1Buffers();
}

uint32_t* LocalSynthesis::getImageForDetection(int32_t size[2])
{
    engine::getWorkImageSize(size);
    return engine::getWorkImage();
}

uint32_t* LocalSynthesis::getImageAfterDetection(int32_t size[2])
{
    engine::getWorkImageSize2(size);
    return engine::getWorkImage2();
}

// Picked image.

void LocalSynthesis::initPickedImageWithData(char* bytes, int32_t width, int32_t height)
{
    if (m_pickedImage.bytes != bytes)
        releasePickedImage();
    m_pickedImage.bytes = bytes;
    m_pickedImage.length = static_cast<int32_t>(pixelCount(width, height) * 4);
    m_pickedImage.size = {static_cast<float>(width), static_cast<float>(height)};
}

PickedImage LocalSynthesis::rotatePickedImage(const PickedImage& image, int32_t angle)
{
    const bool quarterTurn = angle == 1 || angle == 3;
    PickedImage result;
    result.size = quarterTurn ? PickedImage::Size{image.size.height, image.size.width} : image.size;
    if (image.length <= 0)
        return result;
    result.bytes = static_cast<char*>(std::calloc(static_cast<size_t>(image.length), 1));
    if (!result.bytes)
        return result;
    result.length = image.length;

    const int64_t width = static_cast<int64_t>(image.size.width);
    const int64_t height = static_cast<int64_t>(image.size.height);
    const int64_t count = pixelCount(width, height);
    if (!image.bytes || count == 0 || count * 4 > image.length)
        return result;

    if (angle != 1 && angle != 2 && angle != 3) {
        std::memcpy(result.bytes, image.bytes, static_cast<size_t>(count) * 4);
        return result;
    }
    // Result row by result row: the first source pixel of the row and the
    // step to the next one, in pixels.
    const int64_t rows = quarterTurn ? width : height;
    const int64_t columns = quarterTurn ? height : width;
    const char* source = image.bytes;
    char* target = result.bytes;
    for (int64_t y = 0; y < rows; ++y) {
        int64_t from = 0;
        int64_t step = 0;
        if (angle == 1) { // (x, y) <- (y, H - 1 - x)
            from = (height - 1) * width + y;
            step = -width;
        } else if (angle == 3) { // (x, y) <- (W - 1 - y, x)
            from = width - 1 - y;
            step = width;
        } else { // (x, y) <- (W - 1 - x, H - 1 - y)
            from = (height - 1 - y) * width + width - 1;
            step = -1;
        }
        for (int64_t x = 0; x < columns; ++x, from += step, target += 4)
            std::memcpy(target, source + from * 4, 4);
    }
    return result;
}

void LocalSynthesis::releasePickedImage()
{
    if (m_pickedImage.bytes) {
        forgetEngineInputAt(m_pickedImage.bytes);
        std::free(m_pickedImage.bytes);
    }
    m_pickedImage = {};
}

void LocalSynthesis::releaseReenterImageData()
{
    if (!m_reenterImageData)
        return;
    forgetEngineInputAt(m_reenterImageData);
    std::free(m_reenterImageData);
    m_reenterImageData = nullptr;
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

// Thread entries.

void LocalSynthesis::detachThreadOn(RunProcedure entry)
{
    auto self = shared_from_this();
    os::detachThread([self, entry] { (self.get()->*entry)(); }, "LocalSynthesis");
}

void LocalSynthesis::runThreadEntry(RunProcedure procedure)
{
    if (m_useAlertDialog)
        performAlertStep(&LocalSynthesis::updateUIStartingWork, false);
    (this->*procedure)();
}

void LocalSynthesis::runDetect()
{
    runThreadEntry(&LocalSynthesis::runDetectProcess);
}

void LocalSynthesis::runReenter12()
{
    runThreadEntry(&LocalSynthesis::runReenterProcess12);
}

void LocalSynthesis::runProcess()
{
    runThreadEntry(&LocalSynthesis::runMainProcess);
}

void LocalSynthesis::runReenter1()
{
    runThreadEntry(&LocalSynthesis::runReenterProcess1);
}

void LocalSynthesis::runReenter2()
{
    runThreadEntry(&LocalSynthesis::runReenterProcess2);
}

// Runs.

void LocalSynthesis::runDetectProcess()
{
    reportProgress(SynthesisState::Started, SynthesisProgress::Started, false);
    if (m_useAlertDialog)
        tellDelegate([this](LocalSynthesisDelegate& delegate) { delegate.synthesisProcessDidStart(*this); });

    const bool found = detectInRotations();
    if (!m_isProcessCancelled && found) {
        reportProgress(SynthesisState::Stage1, SynthesisProgress::FaceFound);
        const int32_t result = engine::locatePartsStage1();
        if (m_isProcessCancelled || result != engine::kRecogOk) {
            // A first part search that stopped has no mouth point to report:
            // the run ends as one that could not be carried out.
            if (result != engine::kRecogOk)
                os::log("LocalSynthesis: the first part search failed (%d)", result);
            engine::freeStage1Buffers();
            endUnfinishedRun();
            return;
        }
        reportProgress(SynthesisState::Stage2, SynthesisProgress::Stage1Done);
        const float* eyes = engine::uncropEyePoints();
        const float* mouth = engine::uncropMouthPoint();
        const float points[6] = {eyes[0], eyes[1], eyes[2], eyes[3], mouth[0], mouth[1]};
        tellDelegate([&points](LocalSynthesisDelegate& delegate) {
            delegate.synthesisDetectDidSucceed(std::span<const float, 6>(points));
        });
        if (m_useAlertDialog)
            performAlertStep(&LocalSynthesis::updateUIEndingWork, true);
        return;
    }
    if (m_isProcessCancelled) {
        engine::freeWorkImage2();
        cancelMainProcess();
        procAtNoFace();
        return;
    }
    if (m_useAlertDialog)
        performAlertStep(&LocalSynthesis::closeAlertView, true);
    releasePickedImage();
    tellDelegate([](LocalSynthesisDelegate& delegate) { delegate.synthesisProcessChanged(SynthesisProgress::NoFace); });
    procAtNoFace();
}

bool LocalSynthesis::detectInRotations()
{
    // Each attempt works on its own rotated copy of the photo, which is the
    // engine's input while it is tried. The copy with the face becomes the
    // picked image; the others are freed.
    engine::engineInputImage = {};
    PickedImage rotation;
    bool found = false;
    for (size_t attempt = 0; attempt < std::size(kDetectAngles); ++attempt) {
        PickedImage next = rotatePickedImage(m_pickedImage, kDetectAngles[attempt]);
        releaseRotation(rotation);
        rotation = next;
        engine::engineInputImage = {reinterpret_cast<uint8_t*>(rotation.bytes),
            static_cast<int32_t>(rotation.size.width), static_cast<int32_t>(rotation.size.height)};
        if (engine::detectFaceRect() == 0) {
            releasePickedImage();
            m_pickedImage = rotation;
            rotation = {};
            found = true;
            break;
        }
        // The last attempt's work image stays for the point editor.
        if (attempt + 1 < std::size(kDetectAngles))
            engine::freeWorkImage2();
    }
    // Without a face nothing needs the rotated copies any more: the point
    // editor works on the work image.
    releaseRotation(rotation);
    return found;
}

void LocalSynthesis::runReenterProcess12()
{
    runSynthesis({engine::locatePartsStage1FromEdit, "the part search from the edited points", false, true, false});
}

void LocalSynthesis::runReenterProcess1()
{
    runSynthesis({engine::locatePartsStage1FromEdit, "the part search from the edited points", true, false, false});
}

void LocalSynthesis::runReenterProcess2()
{
    runSynthesis({engine::locatePartsStage1Tail, "the part search from the edited crop points", true, false, true});
}

void LocalSynthesis::runSynthesis(const SynthesisPlan& plan)
{
    reportProgress(SynthesisState::Started, SynthesisProgress::Started, false);
    const bool prmPathSet = setFaceDataPrmPath();
    if (m_useAlertDialog)
        tellDelegate([this](LocalSynthesisDelegate& delegate) { delegate.synthesisProcessDidStart(*this); });
    auto* photo = reinterpret_cast<uint8_t*>(
        plan.fromPickedImage ? static_cast<void*>(m_pickedImage.bytes) : static_cast<void*>(m_reenterImageData));
    if (!photo || !prmPathSet) {
        endUnfinishedRun();
        return;
    }

    // A stage that fails stops the run: the next one would read results that
    // were never made, and FaceData.prm must not carry them.
    m_state = SynthesisState::Stage1;
    bool done = stageSucceeded(plan.stage1(), plan.stage1Name);
    m_state = SynthesisState::Stage2;
    done = done && stageSucceeded(engine::sp_proc3(), "stage 2");
    if (m_isProcessCancelled || !done) {
        engine::freeStage2Buffers2();
        endUnfinishedRun();
        return;
    }
    if (!finishRecognition())
        return;
    if (plan.fromPickedImage) {
        engine::engineInputImage = {
            photo, static_cast<int32_t>(m_pickedImage.size.width), static_cast<int32_t>(m_pickedImage.size.height)};
    }
    float centre[2] = {kRotationCentre, kRotationCentre};
    if (plan.rotateAboutCrop)
        engine::getCropCenter(centre);
    synthesizeFace(photo, plan.oneFilePackage, m_editRotation, centre);
}

bool LocalSynthesis::finishRecognition()
{
    reportProgress(SynthesisState::Stage3, SynthesisProgress::Stage3Started);
    bool done = stageSucceeded(engine::segmentFaceRegionStage3(), "the head contour");
    if (m_isProcessCancelled || !done) {
        engine::freeStage2Buffers();
        endUnfinishedRun();
        return false;
    }
    reportProgress(SynthesisState::Synthesis, SynthesisProgress::SynthesisStarted);
    done = stageSucceeded(engine::writeFaceDataPrm(engine::writePrmHook()), "writing FaceData.prm");
    engine::freeRecognitionBuffers();
    if (m_isProcessCancelled || !done) {
        endUnfinishedRun();
        return false;
    }
    return true;
}

void LocalSynthesis::runMainProcess()
{
    reportProgress(SynthesisState::Started, SynthesisProgress::Started, false);
    const bool prmPathSet = setFaceDataPrmPath();
    if (m_useAlertDialog)
        tellDelegate([this](LocalSynthesisDelegate& delegate) { delegate.synthesisProcessDidStart(*this); });
    if (!prmPathSet) {
        endUnfinishedRun();
        return;
    }

    const bool found = detectInRotations();
    if (m_isProcessCancelled || !found) {
        engine::freeWorkImage2();
        if (!m_isProcessCancelled) {
            if (m_useAlertDialog)
                performAlertStep(&LocalSynthesis::closeAlertView, true);
            auto self = shared_from_this();
            const std::string message = Utility::localizedStringForKey("Cannot find face");
            os::performOnMainThread([self, message] { self->popupGeneralAlertViewWithMessage(message); }, false);
            if (!m_useAlertDialog) {
                tellDelegate([](LocalSynthesisDelegate& delegate) {
                    delegate.synthesisProcessChanged(SynthesisProgress::NoFace);
                });
            }
        }
        cancelMainProcess();
        return;
    }

    reportProgress(SynthesisState::Stage1, SynthesisProgress::FaceFound);
    bool done = stageSucceeded(engine::locatePartsStage1(), "the first part search");
    if (m_isProcessCancelled || !done) {
        engine::freeStage1Buffers();
        endUnfinishedRun();
        return;
    }
    reportProgress(SynthesisState::Stage2, SynthesisProgress::Stage1Done);
    done = stageSucceeded(engine::sp_proc3(), "stage 2");
    if (m_isProcessCancelled || !done) {
        engine::freeStage2Buffers2();
        endUnfinishedRun();
        return;
    }
    if (!finishRecognition())
        return;
    // The photo is the rotation in which the face was found, unturned.
    const float centre[2] = {kRotationCentre, kRotationCentre};
    synthesizeFace(reinterpret_cast<uint8_t*>(m_pickedImage.bytes), false, 0.0f, centre);
}

bool LocalSynthesis::stageSucceeded(int32_t result, const char* stage)
{
    if (result == engine::kRecogOk)
        return true;
    os::log("LocalSynthesis: %s failed (%d); no face is made", stage, result);
    return false;
}

void LocalSynthesis::synthesizeFace(uint8_t* photo, bool oneFilePackage, float rotation, const float centre[2])
{
    const std::string prmPath = engine::recogState.faceDataPrmPath;
    const std::optional<os::Bytes> prmFile = os::readFile(prmPath);
    if (!prmFile) {
        os::log("LocalSynthesis: %s cannot be read; no face is made", prmPath.c_str());
        endUnfinishedRun();
        return;
    }
    const os::Bytes& prm = *prmFile;
    const std::string name = savedFaceName();
    const std::string directory = faceSavedDirectory();
    const std::string base = directory + "/" + name;
    const std::string facePath = base + ".data";
    const std::string thumbnailPath = base + ".jpg";
    if (!copyPath(engine::faceAnimPath, faceAnimationSettingPath(), "the expression text")) {
        endUnfinishedRun();
        return;
    }

    engine::engineInputImage.pixels = photo;
    std::shared_ptr<LocalSynthesisFaceParameter> parameter = faceParameter();
    if (!parameter)
        parameter = std::make_shared<LocalSynthesisFaceParameter>();
    if (oneFilePackage)
        parameter->setOuputDataType(0);
    engine::SynthArguments arguments;
    arguments.image = engine::engineInputImage.pixels;
    arguments.width = engine::engineInputImage.width;
    arguments.height = engine::engineInputImage.height;
    arguments.prm = reinterpret_cast<const char*>(prm.data());
    arguments.prmLength = prm.size();
    arguments.outputPath = facePath.c_str();
    arguments.isDrillEyes = parameter->isDrillEyes();
    arguments.expandLevel = parameter->expandLevel();
    arguments.bokashiLevel = parameter->bokashiLevel();
    arguments.modelSize = parameter->modelSize();
    arguments.textureSize = parameter->textureSize();
    arguments.y = parameter->y();
    arguments.scale = parameter->scale();
    arguments.isFilterUsed = parameter->isFilterUsed();
    arguments.ouputDataType = parameter->ouputDataType();
    arguments.rotation = rotation;
    arguments.centreX = centre[0];
    arguments.centreY = centre[1];
    std::copy(std::begin(engine::recogState.faceCropCenter), std::end(engine::recogState.faceCropCenter),
        arguments.faceCropCenter);
    std::string error;
    const int32_t status = engine::synthOnlyMain(arguments, error);
    releaseReenterImageData();

    // Only a finished synthesis leaves a package; whatever else stands at the
    // face path is not this face.
    if (m_isProcessCancelled || status != engine::kSynthDone) {
        if (status != engine::kSynthDone)
            os::log("LocalSynthesis: the face synthesis failed (%d): %s", status, error.c_str());
        std::error_code ignored;
        std::filesystem::remove(facePath, ignored);
        endUnfinishedRun();
        return;
    }
    releasePickedImage();
    const os::Value info = os::Dictionary{{"FaceSavedName", name}, {"FaceSavedDirectory", directory}};
    tellDelegate([&](LocalSynthesisDelegate& delegate) {
        delegate.synthesisProcessDidSucceed(*this, facePath, thumbnailPath, info);
    });
    if (m_useAlertDialog)
        performAlertStep(&LocalSynthesis::updateUIEndingWork, true);
    tellDelegate([&](LocalSynthesisDelegate& delegate) {
        delegate.synthesisProcessDidSucceedAfterUI(*this, facePath, thumbnailPath, info);
    });
    if (!m_useAlertDialog) {
        tellDelegate(
            [](LocalSynthesisDelegate& delegate) { delegate.synthesisProcessChanged(SynthesisProgress::Finished); });
    }
}

bool LocalSynthesis::setFaceDataPrmPath()
{
    const std::string path = getTemporaryDirectory() + "/FaceData.prm";
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return copyPath(engine::recogState.faceDataPrmPath, path, "FaceData.prm");
}

bool LocalSynthesis::copyPath(char (&buffer)[engine::kDataPathSize], const std::string& path, const char* what)
{
    if (path.size() >= engine::kDataPathSize) {
        os::log("LocalSynthesis: the path of %s is too long: %s", what, path.c_str());
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

void LocalSynthesis::endUnfinishedRun()
{
    releaseReenterImageData();
    if (m_useAlertDialog && !m_isProcessCancelled)
        performAlertStep(&LocalSynthesis::closeAlertView, true);
    cancelMainProcess();
}

// Shared steps of the runs.

void LocalSynthesis::reportProgress(int32_t state, int32_t code, bool testCancel)
{
    m_state = state;
    if (testCancel && m_isProcessCancelled)
        return;
    if (m_useAlertDialog)
        performAlertStep(&LocalSynthesis::updateMessage, false);
    else
        tellDelegate([code](LocalSynthesisDelegate& delegate) { delegate.synthesisProcessChanged(code); });
}

void LocalSynthesis::procAtNoFace()
{
    m_isProcessCancelled = false;
    m_state = SynthesisState::Idle;
}

void LocalSynthesis::cancelMainProcess()
{
    m_isProcessCancelled = false;
    m_state = SynthesisState::Idle;
    releasePickedImage();
    if (m_useAlertDialog)
        performAlertStep(&LocalSynthesis::updateUICancellingWork, false);
    tellDelegate([this](LocalSynthesisDelegate& delegate) { delegate.synthesisProcessDidCancelled(*this); });
}

template<typename Message>
void LocalSynthesis::tellDelegate(Message&& message)
{
    if (LocalSynthesisDelegate* delegate = m_delegate)
        message(*delegate);
}

void LocalSynthesis::performAlertStep(void (LocalSynthesis::*step)(), bool wait)
{
    auto self = shared_from_this();
    os::performOnMainThread([self, step] { (self.get()->*step)(); }, wait);
}

// Alert steps.

void LocalSynthesis::updateUIStartingWork()
{
    tellDelegate([this](LocalSynthesisDelegate& delegate) { delegate.synthesisUIDidStart(*this); });
    const auto alert = alertView();
    if (!alert)
        return;
    alert->show();
    if (const auto indicator = indicatorView())
        indicator->start(*alert, kSpinnerCenterX, kSpinnerCenterY);
}

void LocalSynthesis::updateMessage()
{
    const auto alert = alertView();
    if (!alert)
        return;
    std::optional<std::string> message;
    tellDelegate([&](LocalSynthesisDelegate& delegate) { message = delegate.localSynthesis(*this, m_state); });
    alert->setMessage(message ? *message : alertMessage());
}

void LocalSynthesis::updateUIEndingWork()
{
    closeAlertView();
    tellDelegate([this](LocalSynthesisDelegate& delegate) { delegate.synthesisUIDidEnd(*this); });
}

void LocalSynthesis::updateUICancellingWork()
{
    if (const auto indicator = indicatorView())
        indicator->stop();
}

void LocalSynthesis::closeAlertView()
{
    updateUICancellingWork();
    if (m_isProcessCancelled) {
        m_isProcessCancelled = false;
        m_state = SynthesisState::Idle;
        return;
    }
    if (const auto alert = alertView())
        alert->dismiss(0, true);
}

void LocalSynthesis::popupGeneralAlertViewWithMessage(const std::string& message)
{
    SynthesisAlertContent content;
    content.message = message;
    content.cancelButtonTitle = "OK";
    synthesisAlertFactory()->makeAlertView(content)->show();
}

// Further requests.

void LocalSynthesis::startProcessWithData(char* bytes, int32_t width, int32_t height)
{
    m_isProcessCancelled = false;
    initPickedImageWithData(bytes, width, height);
    detachThreadOn(&LocalSynthesis::runProcess);
}

void LocalSynthesis::startDetectWithUIImage(const os::Image& image)
{
    m_isProcessCancelled = false;
    initPickedImageWithUIImage(image);
    detachThreadOn(&LocalSynthesis::runDetect);
}

void LocalSynthesis::startProcessWithUIImage(const os::Image& image)
{
    m_isProcessCancelled = false;
    initPickedImageWithUIImage(image);
    detachThreadOn(&LocalSynthesis::runProcess);
}

void LocalSynthesis::startDetectWithImagePickerInfo(const os::ImagePickerInfo& info)
{
    m_isProcessCancelled = false;
    initPickedImageWithPickerInfo(info);
    detachThreadOn(&LocalSynthesis::runDetect);
}

void LocalSynthesis::startProcessWithImagePickerInfo(const os::ImagePickerInfo& info)
{
    m_isProcessCancelled = false;
    initPickedImageWithPickerInfo(info);
    detachThreadOn(&LocalSynthesis::runProcess);
}

void LocalSynthesis::initPickedImageWithPickerInfo(const os::ImagePickerInfo& info)
{
    if (m_useEditedPickedImage)
        initEditedPickedImageWithInfo(info);
    else
        initPickedImageWithInfo(info);
}

void LocalSynthesis::reEnterProcessFrom1(const float* params, bool clear)
{
    if (clear)
        engine::freeStage1BuffersKeepImage();
    if (takeReentryParams(params)) {
        engine::rotateWorkImage(m_editRotation);
        engine::setEyePoints(params);
        engine::setMouthPoint(params + kMouthIndex);
    }
    detachThreadOn(&LocalSynthesis::runReenter1);
}

void LocalSynthesis::reEnterProcessFrom2(const float* params)
{
    if (takeReentryParams(params)) {
        engine::rotateWorkImageAboutCrop(m_editRotation);
        engine::rotatePyramid(m_editRotation);
        engine::setCropEyePoints(params);
        engine::setMouthPoint(params + kMouthIndex);
    }
    detachThreadOn(&LocalSynthesis::runReenter2);
}

bool LocalSynthesis::takeReentryParams(const float* params)
{
    if (!params) {
        // Without points there is nothing to synthesize: the run finds no
        // photo and ends as a cancelled run.
        os::log("LocalSynthesis: a re-entry came without its points");
        releasePickedImage();
        return false;
    }
    m_editRotation = params[kEditRotationIndex];
    return true;
}

void LocalSynthesis::refreshProcess()
{
    m_isProcessCancelled = false;
    runRefresh();
}

void LocalSynthesis::runRefresh()
{
    runRefreshProcess();
}

void LocalSynthesis::runRefreshProcess()
{
    engine::engineInputImage = {reinterpret_cast<uint8_t*>(m_pickedImage.bytes),
        static_cast<int32_t>(m_pickedImage.size.width), static_cast<int32_t>(m_pickedImage.size.height)};
    engine::refreshWorkImage();
    tellDelegate([](LocalSynthesisDelegate& delegate) { delegate.synthesisProcessChanged(SynthesisProgress::NoFace); });
    procAtNoFace();
}

void LocalSynthesis::cancelProcessAt1_0()
{
    engine::cancelRecogHook();
}

void LocalSynthesis::cancelProcessAt2_0()
{
    engine::freeStage1BuffersKeepImage();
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

// Photo intake.

void LocalSynthesis::newBytesNewByteLengthFromUIImageBySize(
    char** bytes, int32_t* length, const os::Image& image, os::Size size)
{
    *bytes = nullptr;
    *length = 0;
    const os::Size points = image.size();
    const double width = std::trunc(size.width != 0 ? size.width : points.width);
    const double height = std::trunc(size.height != 0 ? size.height : points.height);
    if (!(width >= 1 && height >= 1 && width * height <= INT32_MAX / 4)) {
        os::log("LocalSynthesis: an image cannot be rendered at %g x %g pixels", width, height);
        return;
    }
    const auto w = static_cast<int32_t>(width);
    const auto h = static_cast<int32_t>(height);
    const auto count = static_cast<size_t>(pixelCount(w, h)) * 4;
    auto* buffer = static_cast<char*>(std::calloc(count, 1));
    if (!buffer) {
        os::log("LocalSynthesis: no memory to render an image at %d x %d pixels", w, h);
        return;
    }
    auto context = os::BitmapContext::create(reinterpret_cast<uint8_t*>(buffer), w, h, os::PixelFormat::RGBA);
    if (!context) {
        std::free(buffer);
        os::log("LocalSynthesis: an image cannot be rendered at %d x %d pixels", w, h);
        return;
    }
    context->drawImage(image, os::Rect(0, 0, w, h));
    *bytes = buffer;
    *length = static_cast<int32_t>(count);
}

void LocalSynthesis::newBytesNewByteLengthFromUIImage(char** bytes, int32_t* length, const os::Image& image)
{
    newBytesNewByteLengthFromUIImageBySize(bytes, length, image, os::Size{});
}

void LocalSynthesis::initPickedImageWithUIImage(const os::Image& image)
{
    int32_t width = image.pixelWidth();
    int32_t height = image.pixelHeight();
    const int32_t textureSize = faceParameter()->textureSize();
    const int32_t shorter = std::min(width, height);
    if (textureSize < shorter) {
        const float f = static_cast<float>(textureSize) / static_cast<float>(shorter);
        width = static_cast<int32_t>(static_cast<float>(width) * f);
        height = static_cast<int32_t>(static_cast<float>(height) * f);
    }
    char* bytes = nullptr;
    int32_t length = 0;
    newBytesNewByteLengthFromUIImageBySize(&bytes, &length, image, os::Size{double(width), double(height)});
    adoptRendering(bytes, width, height);
}

void LocalSynthesis::initPickedImageWithInfo(const os::ImagePickerInfo& info)
{
    if (!info.originalImage) {
        os::log("LocalSynthesis: the picker's result has no original image");
        adoptRendering(nullptr, 0, 0);
        return;
    }
    const os::Image& image = *info.originalImage;
    int32_t width = image.pixelWidth();
    int32_t height = image.pixelHeight();
    const os::Rect crop = info.cropRect.value_or(os::Rect(0, 0, width, height));
    // The rectangle is given for the image as displayed; a bitmap stored
    // turned by a quarter has its x and y the other way round.
    const bool asStored = width == static_cast<int32_t>(image.size().width);
    float x = static_cast<float>(asStored ? crop.x() : crop.y());
    float y = static_cast<float>(asStored ? crop.y() : crop.x());
    int32_t w = static_cast<int32_t>(crop.width());
    int32_t h = static_cast<int32_t>(crop.height());
    const int32_t textureSize = faceParameter()->textureSize();
    const int32_t shorter = std::min(w, h);
    if (textureSize < shorter) {
        const float f = static_cast<float>(textureSize) / static_cast<float>(shorter);
        width = static_cast<int32_t>(static_cast<float>(width) * f);
        height = static_cast<int32_t>(static_cast<float>(height) * f);
        x *= f;
        y *= f;
        w = static_cast<int32_t>(static_cast<float>(w) * f);
        h = static_cast<int32_t>(static_cast<float>(h) * f);
    }
    if (pixelCount(w, h) == 0) {
        os::log("LocalSynthesis: the picker's crop rectangle (%g, %g, %g, %g) holds no pixels", crop.x(), crop.y(),
            crop.width(), crop.height());
        adoptRendering(nullptr, 0, 0);
        return;
    }
    char* rendering = nullptr;
    int32_t length = 0;
    newBytesNewByteLengthFromUIImageBySize(&rendering, &length, image, os::Size{double(width), double(height)});
    char* window = rendering ? static_cast<char*>(std::malloc(static_cast<size_t>(pixelCount(w, h)) * 4)) : nullptr;
    if (window)
        engine::cropRgba(reinterpret_cast<const uint8_t*>(rendering), reinterpret_cast<uint8_t*>(window), width, height,
            static_cast<int32_t>(x), static_cast<int32_t>(y), w, h);
    std::free(rendering);
    adoptRendering(window, w, h);
}

void LocalSynthesis::initEditedPickedImageWithInfo(const os::ImagePickerInfo& info)
{
    if (!info.editedImage) {
        os::log("LocalSynthesis: the picker's result has no edited image");
        adoptRendering(nullptr, 0, 0);
        return;
    }
    char* bytes = nullptr;
    int32_t length = 0;
    newBytesNewByteLengthFromUIImage(&bytes, &length, *info.editedImage);
    const os::Size size = info.editedImage->size();
    adoptRendering(bytes, static_cast<int32_t>(size.width), static_cast<int32_t>(size.height));
}

void LocalSynthesis::adoptRendering(char* bytes, int32_t width, int32_t height)
{
    if (bytes)
        initPickedImageWithData(bytes, width, height);
    else
        releasePickedImage();
}
