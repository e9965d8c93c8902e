/*
 * Builds the controller in a fixed order and turns each request into a run on a detached thread. A
 * request first copies the settings it needs while still on the caller's thread, then packs them
 * with its photo and completion into a closure. That closure goes through detachRun, which keeps
 * the controller alive, and on the worker it calls m_runs and hands the result to the completion.
 * The settings are shared between threads under m_mutex, while the engine's process-wide state has
 * no such guard, so requests must follow one another.
 */
#include "engine/synthesis/LocalSynthesis.h"

#include "engine/recognize/stage1_work_image.h"
#include "engine/synthesis/DescriptionBuilder.h"
#include "engine/synthesis/Utility.h"
#include "engine/synthesis/data_paths.h"
#include "engine/synthesis/synth_entry.h"
#include "engine/synthesis/work_memory.h"
#include "os/core/date_format.h"
#include "os/core/log.h"
#include "os/core/pending_work.h"
#include "os/core/reused_stack_thread.h"
#include "os/data/Bundle.h"
#include "os/data/sandbox.h"

#include <mutex>

// Creation, properties and requests of the synthesis controller.

namespace {

// Replaces what has no place in a file name: the separators ":", "/", "."
// and spaces (also the no-break and narrow spaces some locales put before
// the day period), and control characters.
std::string fileNameFromText(std::string_view text)
{
    // These are UTF-8 sequences of two or three bytes, so they are compared whole, before the
    // single-byte test below; no byte of them would match that test on its own.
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
            // Near the end of the text substr returns fewer bytes than asked for, so a sequence
            // that is cut short compares unequal and its bytes are copied one by one.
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
        // The byte is unsigned here because a signed char would make the bytes of accented or
        // non-Latin letters negative, and so below 0x20. As it is, they pass unchanged. "1/2/24,
        // 3:04:05 PM" becomes "1-2-24,-3-04-05-PM": the comma stays, and a three-byte space before
        // "PM" also gives a single "-".
        const bool unsafe = c == ':' || c == '/' || c == '.' || c == ' ' || c == '\\' || c < 0x20 || c == 0x7F;
        name += unsafe ? '-' : static_cast<char>(c);
    }
    return name;
}

} // namespace

namespace {

// The application's screen, on which the progress alert is centred.
constexpr float kScreenWidth = 320;
constexpr float kScreenHeight = 480;
constexpr float kAlertWidth = 320;
constexpr float kAlertHeight = 200;

// Makes the alert without showing it. With the constants above it lies at x = (320 - 320) / 2 = 0
// and y = (480 - 200) / 2 = 140.
std::shared_ptr<SynthesisAlertView> makeProgressAlert()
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

} // namespace

// Public because std::make_shared must reach it; the private Token keeps it for the factory
// functions. The object has to live in a shared_ptr, since detachRun calls shared_from_this.
LocalSynthesis::LocalSynthesis(Token) { }

// Undoes initSynthHook. Each run holds a reference to the controller, so this cannot happen in the
// middle of a run. It also happens when initWithSavedDirectory returns null, as the half-made
// controller then loses its only owner.
LocalSynthesis::~LocalSynthesis()
{
    engine::releaseSynthHook();
}

// Fills the members without taking m_mutex, because no other thread can know the object before it
// is returned. The expression text is looked up before the engine data is set up, so a bundle that
// lacks it fails without reaching that slower step.
std::shared_ptr<LocalSynthesis> LocalSynthesis::initWithSavedDirectory(std::string directory, os::Error* error)
{
    engine::keepWorkMemoryBetweenRuns();
    auto synthesis = std::make_shared<LocalSynthesis>(Token{});
    synthesis->m_faceSavedDirectory = std::move(directory);
    synthesis->m_faceParameter = std::make_shared<LocalSynthesisFaceParameter>();
    synthesis->m_progress.setAlertView(makeProgressAlert());
    synthesis->m_progress.setIndicatorView(synthesisAlertFactory()->makeActivityIndicator());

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
        // Logged before setError, which takes the error by move and leaves nothing dependable to
        // read.
        os::log("LocalSynthesis: %s", failure.localizedDescription().c_str());
        os::setError(error, std::move(failure));
        return nullptr;
    }
    // A recogniser whose classifiers did not load says which on standard
    // error and finds no face; the user then places the points.
    engine::initSynthHook(engine::initRecognition(*synthesis->m_runs.recognition().recognizer));
    return synthesis;
}

std::shared_ptr<LocalSynthesis> LocalSynthesis::init(os::Error* error)
{
    return initWithSavedDirectory(std::string(), error);
}

std::shared_ptr<LocalSynthesis> LocalSynthesis::sharedInstance(os::Error* error)
{
    // Kept for the life of the process and never destroyed, so that no
    // engine state is torn down behind other static objects at exit.
    static std::mutex mutex;
    static auto* instance = new std::shared_ptr<LocalSynthesis>();
    // Held during init as well, so threads that ask at the same time wait and get the same
    // controller. A failed init leaves the pointer null, which makes the next call try again;
    // `error` is handed on only when init is called.
    std::lock_guard lock(mutex);
    if (!*instance)
        *instance = init(error);
    return *instance;
}

// Returns a copy made under the lock; a reference could be read while a setter on another thread
// replaces the string.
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

// The lock covers the pointer only. The object behind it is shared with the runs and has no lock
// of its own, which is why its values are set before the first request.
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

float LocalSynthesis::contourImageFact() const
{
    std::lock_guard lock(m_mutex);
    return m_contourImageFact;
}

void LocalSynthesis::setContourImageFact(float value)
{
    std::lock_guard lock(m_mutex);
    m_contourImageFact = value;
}

// Reads the members directly instead of through the getters: they lock m_mutex too, and locking a
// std::mutex twice on one thread is undefined and usually hangs. Empty strings are passed as
// missing values.
std::string LocalSynthesis::description() const
{
    using Value = DescriptionBuilder::Value;
    std::lock_guard lock(m_mutex);
    const auto optionalString = [](const std::string& text) {
        return Value::string(text.empty() ? std::nullopt : std::optional<std::string>(text));
    };
    return DescriptionBuilder::reflectDescription("LocalSynthesis", DescriptionBuilder::hashOf(this),
        {
            {"delegate", Value::objectAt(m_progress.delegate())},
            {"state", Value::integer(m_progress.state())},
            {"isProcessCancelled", Value::yesNo(m_progress.isCancelled())},
            {"alertView", Value::objectAt(m_progress.alertView().get())},
            {"indicatorView", Value::objectAt(m_progress.indicatorView().get())},
            {"faceSavedDirectory", optionalString(m_faceSavedDirectory)},
            {"faceParameter", Value::objectAt(m_faceParameter.get())},
            {"faceAnimationSettingPath", optionalString(m_faceAnimationSettingPath)},
            {"useAlertDialog", Value::yesNo(m_progress.useAlertDialog())},
        });
}

// Takes all the settings under one lock, so a run cannot get the directory from before a change
// and the path from after it.
FaceRuns::Settings LocalSynthesis::runSettings() const
{
    std::lock_guard lock(m_mutex);
    return {m_faceSavedDirectory, m_faceParameter, m_faceAnimationSettingPath, m_contourImageFact};
}

void LocalSynthesis::detachRun(std::function<void()> run)
{
    // The requests' closures capture a bare `this`; it stays valid on the worker because this
    // reference is held beside them. The pending work is begun while the closure is being built,
    // so it is already counted when the request returns.
    auto self = shared_from_this();
    // The run is pending work until its completion has been called, so that
    // whoever drives the application can wait for what it hands on. Runs
    // follow each other: each takes the stack of one that has ended.
    os::detachThreadOnReusedStack(
        [self, run = std::move(run), work = os::beginPendingWork()]() mutable {
            self->m_progress.begin();
            run();
            // Destroys the closure, with its completion and whatever it still holds of the photo,
            // before the pending work ends. Whoever waits for that work then finds the request's
            // objects gone.
            run = nullptr;
            work.reset();
        },
        "LocalSynthesis");
}

void LocalSynthesis::detect(engine::RgbaPhoto photo, DetectionCompletion completion)
{
    // Cleared on the caller's thread before the worker exists, so that a cancel() made after this
    // method returns cannot be wiped out by a late reset.
    m_progress.setCancelled(false);
    detachRun([this, photo = std::move(photo), completion = std::move(completion)]() mutable {
        DetectionResult result = m_runs.detect(std::move(photo));
        if (completion)
            completion(std::move(result));
    });
}

void LocalSynthesis::synthesize(engine::RgbaPhoto photo, engine::EyeMouthPoints points, SynthesisCompletion completion)
{
    // runSettings() is evaluated here, on the caller's thread, so a setter called after the
    // request no longer affects this run. The photo is moved out of the closure, which can
    // therefore run only once.
    detachRun([this, photo = std::move(photo), points, settings = runSettings(),
                  completion = std::move(completion)]() mutable {
        std::optional<FacePackage> package = m_runs.synthesizeEditedPhoto(std::move(photo), points, settings);
        if (completion)
            completion(std::move(package));
    });
}

// Takes no photo, since m_runs works from what the last detect kept. Neither releaseDetection nor
// synthesize may come in between, as both give that up.
void LocalSynthesis::synthesizeDetectedFace(DetectedFaceEdit edit, SynthesisCompletion completion)
{
    detachRun([this, edit, settings = runSettings(), completion = std::move(completion)] {
        std::optional<FacePackage> package = m_runs.synthesizeDetectedFace(edit, settings);
        if (completion)
            completion(std::move(package));
    });
}

void LocalSynthesis::detectAndSynthesize(engine::RgbaPhoto photo, SynthesisCompletion completion)
{
    m_progress.setCancelled(false);
    detachRun([this, photo = std::move(photo), settings = runSettings(), completion = std::move(completion)]() mutable {
        std::optional<FacePackage> package = m_runs.detectAndSynthesize(std::move(photo), settings);
        if (completion)
            completion(std::move(package));
    });
}

// Works directly on the caller's thread and without a lock, unlike the requests, so a run in
// progress could still be using what it releases.
void LocalSynthesis::releaseDetection()
{
    m_runs.releaseDetection();
}

std::string LocalSynthesis::savedFaceName()
{
    return fileNameFromText(os::formatShortDateMediumTime(os::Date::now(), os::currentLocaleIdentifier()));
}

std::string LocalSynthesis::getTemporaryDirectory()
{
    std::string path = os::temporaryDirectory().string();
    // Strips repeated slashes too, so "/tmp//" gives "/tmp". The size test keeps the root "/" from
    // becoming empty and protects back() from an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}
