/*
 * Carries out the controller's runs: a photo is tried in up to four rotations, the recognition
 * stages build on each other's results, FaceData.prm is written from them, and the synthesis makes
 * a face file from photo and prm. The re-entries skip the detection and join at the first stage.
 * The steps share the recognition record, the global engine input, the picked image and m_state. A
 * cancel request is a flag tested between steps, so it takes effect at the next test. A run that
 * stops early frees its recognition buffers before it resets the state to Idle.
 */
#include "engine/synthesis/LocalSynthesis_steps.h"

#include "engine/detect/engine_input.h"
#include "engine/recognize/face_data_prm.h"
#include "engine/recognize/recognition_state.h"
#include "engine/recognize/stage1_parts.h"
#include "engine/recognize/stage1_work_image.h"
#include "engine/recognize/stage2.h"
#include "engine/recognize/stage3.h"
#include "engine/synthesis/Utility.h"
#include "engine/synthesis/synth_entry.h"
#include "os/core/Thread.h"
#include "os/core/log.h"
#include "os/core/pending_work.h"
#include "os/core/reused_stack_thread.h"
#include "os/data/atomic_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <span>

// The controller's thread entries and runs, and the steps they share.

using local_synthesis::forgetEngineInputAt;

namespace {

// The centre of the edit rotation handed to the synthesis: the middle of the
// photo.
constexpr float kRotationCentre = 0.5f;

// The rotations the detection tries, in order: upright, the two quarter
// turns, the half turn.
constexpr int32_t kDetectAngles[] = {0, 1, 3, 2};

// Frees a rotated copy of the picked image; the engine input no longer names it.
void releaseRotation(PickedImage& rotation)
{
    if (rotation.bytes) {
        // The engine input must forget the buffer before it is freed, or it would go on pointing
        // at freed memory.
        forgetEngineInputAt(rotation.bytes);
        std::free(rotation.bytes);
    }
    // Emptying the record makes a second call harmless; detectInRotations relies on this, as it
    // releases the same variable on every attempt and once more at the end.
    rotation = {};
}

} // namespace

void LocalSynthesis::Steps::detachThreadOn(RunProcedure entry)
{
    // The captured pointer keeps the controller alive for the whole detached run, even if its
    // owner lets go meanwhile. The controller must already be owned by a shared_ptr, otherwise
    // shared_from_this throws.
    auto self = s.shared_from_this();
    // The run is pending work until its last message has been sent, so that
    // whoever drives the application can wait for what it hands on. Runs
    // follow each other: each takes the stack of one that has ended.
    os::detachThreadOnReusedStack(
        [self, entry, work = os::beginPendingWork()]() mutable {
            (self.get()->*entry)();
            // Ended explicitly once the entry has returned, not whenever the closure happens to be
            // destroyed. The lambda is mutable for this reset.
            work.reset();
        },
        "LocalSynthesis");
}

// Runs the procedure on the calling thread, after the alert's starting step when the dialog is in
// use, so the run bodies need not care about opening it.
void LocalSynthesis::Steps::runThreadEntry(RunProcedure procedure)
{
    if (s.m_useAlertDialog)
        performAlertStep(&LocalSynthesis::updateUIStartingWork, false);
    (s.*procedure)();
}

void LocalSynthesis::runDetect()
{
    steps().runThreadEntry(&LocalSynthesis::runDetectProcess);
}

void LocalSynthesis::runReenter12()
{
    steps().runThreadEntry(&LocalSynthesis::runReenterProcess12);
}

void LocalSynthesis::runProcess()
{
    steps().runThreadEntry(&LocalSynthesis::runMainProcess);
}

void LocalSynthesis::runReenter1()
{
    steps().runThreadEntry(&LocalSynthesis::runReenterProcess1);
}

void LocalSynthesis::runReenter2()
{
    steps().runThreadEntry(&LocalSynthesis::runReenterProcess2);
}

// Detection on its own: finds the face and its parts and hands the eye and mouth points to the
// delegate. On success it ends without any release, so the picked image, now the rotated copy, and
// the recognition results remain and m_state stays at Stage2.
void LocalSynthesis::runDetectProcess()
{
    steps().reportProgress(SynthesisState::Started, SynthesisProgress::Started, false);
    if (m_useAlertDialog)
        steps().tellDelegate([this](LocalSynthesisDelegate& delegate) { delegate.synthesisProcessDidStart(*this); });

    // The loop over the rotations does not look at the cancel flag, so a request made meanwhile is
    // noticed here, even when a face was found.
    const bool found = steps().detectInRotations();
    if (!m_isProcessCancelled && found) {
        steps().reportProgress(SynthesisState::Stage1, SynthesisProgress::FaceFound);
        const int32_t result = engine::locatePartsStage1(recognition());
        if (m_isProcessCancelled || result != engine::kRecogOk) {
            // A first part search that stopped has no mouth point to report:
            // the run ends as one that could not be carried out.
            if (result != engine::kRecogOk)
                os::log("LocalSynthesis: the first part search failed (%d)", result);
            engine::freeStage1Buffers(recognition());
            steps().endUnfinishedRun();
            return;
        }
        steps().reportProgress(SynthesisState::Stage2, SynthesisProgress::Stage1Done);
        const float* eyes = engine::uncropEyePoints(recognition());
        const float* mouth = engine::uncropMouthPoint(recognition());
        // Three x, y pairs in a row: the two eyes, then the mouth. The delegate gets a view of
        // this local array, which is gone once the run returns.
        const float points[6] = {eyes[0], eyes[1], eyes[2], eyes[3], mouth[0], mouth[1]};
        steps().tellDelegate([&points](LocalSynthesisDelegate& delegate) {
            delegate.synthesisDetectDidSucceed(std::span<const float, 6>(points));
        });
        if (m_useAlertDialog)
            steps().performAlertStep(&LocalSynthesis::updateUIEndingWork, true);
        return;
    }
    if (m_isProcessCancelled) {
        // detectInRotations leaves the last attempt's work image behind for the point editor; a
        // cancelled run has no use for it.
        engine::freeWorkImage2(recognition());
        cancelMainProcess();
        procAtNoFace();
        return;
    }
    if (m_useAlertDialog)
        steps().performAlertStep(&LocalSynthesis::closeAlertView, true);
    // The photo goes but the work image stays, so the user can still place the points by hand.
    releasePickedImage();
    steps().tellDelegate(
        [](LocalSynthesisDelegate& delegate) { delegate.synthesisProcessChanged(SynthesisProgress::NoFace); });
    procAtNoFace();
}

// Returns true with m_pickedImage replaced by the copy in which the face was found; on false
// m_pickedImage is untouched.
bool LocalSynthesis::Steps::detectInRotations()
{
    // Each attempt works on its own rotated copy of the photo, which is the
    // engine's input while it is tried. The copy with the face becomes the
    // picked image; the others are freed.
    engine::engineInputImage = {};
    PickedImage rotation;
    bool found = false;
    for (size_t attempt = 0; attempt < std::size(kDetectAngles); ++attempt) {
        // Each copy is turned from the original photo and not from the previous copy, so the
        // angles do not add up. The new copy is made before the old one is freed, which means that
        // up to three images exist at once.
        PickedImage next = s.rotatePickedImage(s.m_pickedImage, kDetectAngles[attempt]);
        releaseRotation(rotation);
        rotation = next;
        // Must follow the release above, since that takes the former copy out of the engine input.
        engine::engineInputImage = {reinterpret_cast<uint8_t*>(rotation.bytes),
            static_cast<int32_t>(rotation.size.width), static_cast<int32_t>(rotation.size.height)};
        if (engine::detectFaceRect(recognition()) == 0) {
            // The original is freed before the copy takes its place. Emptying rotation then hands
            // over ownership: without it the release after the loop would free the new picked
            // image.
            s.releasePickedImage();
            s.m_pickedImage = rotation;
            rotation = {};
            found = true;
            break;
        }
        // The last attempt's work image stays for the point editor.
        if (attempt + 1 < std::size(kDetectAngles))
            engine::freeWorkImage2(recognition());
    }
    // Without a face nothing needs the rotated copies any more: the point
    // editor works on the work image.
    releaseRotation(rotation);
    return found;
}

// Shares its first stage with runReenterProcess1; only the flags differ. They are positional, so
// they must follow the field order of SynthesisPlan.
void LocalSynthesis::runReenterProcess12()
{
    steps().runSynthesis(
        {engine::locatePartsStage1FromEdit, "the part search from the edited points", false, true, false});
}

void LocalSynthesis::runReenterProcess1()
{
    steps().runSynthesis(
        {engine::locatePartsStage1FromEdit, "the part search from the edited points", true, false, false});
}

// Enters stage 1 by another procedure than the other two re-entries, and differs from
// runReenterProcess1 in the last flag as well.
void LocalSynthesis::runReenterProcess2()
{
    steps().runSynthesis(
        {engine::locatePartsStage1Tail, "the part search from the edited crop points", true, false, true});
}

// The common body of the re-entries. The plan chooses the first stage, the photo, the output type
// and the centre of rotation; from stage 2 on the path is that of runMainProcess.
void LocalSynthesis::Steps::runSynthesis(const SynthesisPlan& plan)
{
    reportProgress(SynthesisState::Started, SynthesisProgress::Started, false);
    // The result is tested only after the start message, so that the delegate hears of the start
    // before it hears of the end.
    const bool prmPathSet = setFaceDataPrmPath();
    if (s.m_useAlertDialog)
        tellDelegate([this](LocalSynthesisDelegate& delegate) { delegate.synthesisProcessDidStart(s); });
    auto* photo = reinterpret_cast<uint8_t*>(
        plan.fromPickedImage ? static_cast<void*>(s.m_pickedImage.bytes) : static_cast<void*>(s.m_reenterImageData));
    if (!photo || !prmPathSet) {
        endUnfinishedRun();
        return;
    }

    // A stage that fails stops the run: the next one would read results that
    // were never made, and FaceData.prm must not carry them.
    s.m_state = SynthesisState::Stage1;
    bool done = stageSucceeded(plan.stage1(recognition()), plan.stage1Name);
    s.m_state = SynthesisState::Stage2;
    // The && keeps stage 2 from being called after a failed stage 1: done is then false, the
    // buffers are freed and the run ends as unfinished.
    done = done && stageSucceeded(engine::sp_proc3(recognition()), "stage 2");
    if (s.m_isProcessCancelled || !done) {
        engine::freeStage2Buffers2(recognition());
        endUnfinishedRun();
        return;
    }
    // On false the run has already been ended and its buffers freed; ending it again would send
    // the delegate a second cancel message.
    if (!finishRecognition())
        return;
    // synthesizeFace takes width and height from the engine input and replaces just the pixels. A
    // run on m_reenterImageData therefore uses the size that already stands there.
    if (plan.fromPickedImage) {
        engine::engineInputImage = {
            photo, static_cast<int32_t>(s.m_pickedImage.size.width), static_cast<int32_t>(s.m_pickedImage.size.height)};
    }
    float centre[2] = {kRotationCentre, kRotationCentre};
    if (plan.rotateAboutCrop)
        engine::getCropCenter(recognition(), centre);
    synthesizeFace(photo, plan.oneFilePackage, s.m_editRotation, centre);
}

// The tail shared by the main run and the re-entries: head contour, then FaceData.prm. On false it
// has cleaned up and ended the run itself, so the caller just returns.
bool LocalSynthesis::Steps::finishRecognition()
{
    reportProgress(SynthesisState::Stage3, SynthesisProgress::Stage3Started);
    bool done = stageSucceeded(engine::segmentFaceRegionStage3(recognition()), "the head contour");
    if (s.m_isProcessCancelled || !done) {
        engine::freeStage2Buffers(recognition());
        endUnfinishedRun();
        return false;
    }
    reportProgress(SynthesisState::Synthesis, SynthesisProgress::SynthesisStarted);
    done = stageSucceeded(engine::writeFaceDataPrm(recognition(), engine::writePrmHook()), "writing FaceData.prm");
    // The file is written from these buffers, so they can go only now, and they go whatever the
    // outcome. synthesizeFace later reads faceDataPrmPath and faceCropCenter from the record, so
    // those two must survive this call.
    engine::freeRecognitionBuffers(recognition());
    if (s.m_isProcessCancelled || !done) {
        endUnfinishedRun();
        return false;
    }
    return true;
}

void LocalSynthesis::runMainProcess()
{
    steps().reportProgress(SynthesisState::Started, SynthesisProgress::Started, false);
    const bool prmPathSet = steps().setFaceDataPrmPath();
    if (m_useAlertDialog)
        steps().tellDelegate([this](LocalSynthesisDelegate& delegate) { delegate.synthesisProcessDidStart(*this); });
    if (!prmPathSet) {
        steps().endUnfinishedRun();
        return;
    }

    const bool found = steps().detectInRotations();
    // Unlike the detection run, this one does not keep the work image when there is no face: both
    // outcomes free it and end as cancelled.
    if (m_isProcessCancelled || !found) {
        engine::freeWorkImage2(recognition());
        if (!m_isProcessCancelled) {
            if (m_useAlertDialog)
                steps().performAlertStep(&LocalSynthesis::closeAlertView, true);
            auto self = shared_from_this();
            const std::string message = Utility::localizedStringForKey("Cannot find face");
            // The block holds the controller and the text by value, so it needs nothing from this
            // run's stack if it is carried out after the run has ended.
            os::performOnMainThread([self, message] { self->popupGeneralAlertViewWithMessage(message); }, false);
            // Without the dialog the delegate gets the NoFace code and then, from
            // cancelMainProcess, the cancel message too.
            if (!m_useAlertDialog) {
                steps().tellDelegate([](LocalSynthesisDelegate& delegate) {
                    delegate.synthesisProcessChanged(SynthesisProgress::NoFace);
                });
            }
        }
        cancelMainProcess();
        return;
    }

    steps().reportProgress(SynthesisState::Stage1, SynthesisProgress::FaceFound);
    bool done = Steps::stageSucceeded(engine::locatePartsStage1(recognition()), "the first part search");
    if (m_isProcessCancelled || !done) {
        engine::freeStage1Buffers(recognition());
        steps().endUnfinishedRun();
        return;
    }
    steps().reportProgress(SynthesisState::Stage2, SynthesisProgress::Stage1Done);
    done = Steps::stageSucceeded(engine::sp_proc3(recognition()), "stage 2");
    if (m_isProcessCancelled || !done) {
        engine::freeStage2Buffers2(recognition());
        steps().endUnfinishedRun();
        return;
    }
    if (!steps().finishRecognition())
        return;
    // The photo is the rotation in which the face was found, unturned.
    const float centre[2] = {kRotationCentre, kRotationCentre};
    // m_pickedImage is the turned copy by now, hence a rotation of 0. Its width and height are
    // still in the engine input from the successful attempt.
    steps().synthesizeFace(reinterpret_cast<uint8_t*>(m_pickedImage.bytes), false, 0.0f, centre);
}

// Any code but kRecogOk counts as a failure and is logged, also when a cancel request is pending
// at the time.
bool LocalSynthesis::Steps::stageSucceeded(int32_t result, const char* stage)
{
    if (result == engine::kRecogOk)
        return true;
    os::log("LocalSynthesis: %s failed (%d); no face is made", stage, result);
    return false;
}

// Reads FaceData.prm back from disk and makes the face file from it. Name "a" in directory
// "/faces" gives "/faces/a.data" and "/faces/a.jpg"; the second path is merely passed on to the
// delegate here.
void LocalSynthesis::Steps::synthesizeFace(uint8_t* photo, bool oneFilePackage, float rotation, const float centre[2])
{
    const std::string prmPath = recognition().faceDataPrmPath;
    const std::optional<os::Bytes> prmFile = os::readFile(prmPath);
    if (!prmFile) {
        os::log("LocalSynthesis: %s cannot be read; no face is made", prmPath.c_str());
        endUnfinishedRun();
        return;
    }
    const os::Bytes& prm = *prmFile;
    const std::string name = s.savedFaceName();
    const std::string directory = s.faceSavedDirectory();
    const std::string base = directory + "/" + name;
    const std::string facePath = base + ".data";
    const std::string thumbnailPath = base + ".jpg";
    if (!copyPath(engine::faceAnimPath, s.faceAnimationSettingPath(), "the expression text")) {
        endUnfinishedRun();
        return;
    }

    engine::engineInputImage.pixels = photo;
    std::shared_ptr<LocalSynthesisFaceParameter> parameter = s.faceParameter();
    if (!parameter)
        parameter = std::make_shared<LocalSynthesisFaceParameter>();
    if (oneFilePackage)
        parameter->setOuputDataType(0);
    engine::SynthArguments arguments;
    arguments.image = engine::engineInputImage.pixels;
    arguments.width = engine::engineInputImage.width;
    arguments.height = engine::engineInputImage.height;
    // The arguments hold bare pointers into prmFile and facePath, so both must outlive the call to
    // synthOnlyMain.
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
    std::copy(
        std::begin(recognition().faceCropCenter), std::end(recognition().faceCropCenter), arguments.faceCropCenter);
    std::string error;
    const int32_t status = engine::synthOnlyMain(arguments, error);
    // The photo may be this very buffer, so it can be released only after the synthesis has
    // returned. endUnfinishedRun releases it again on the failure path, so a repeated call must do
    // no harm.
    releaseReenterImageData();

    // Only a finished synthesis leaves a package; whatever else stands at the
    // face path is not this face.
    if (s.m_isProcessCancelled || status != engine::kSynthDone) {
        if (status != engine::kSynthDone)
            os::log("LocalSynthesis: the face synthesis failed (%d): %s", status, error.c_str());
        std::error_code ignored;
        // The error code overload does not throw, so a file that was never written is no obstacle.
        std::filesystem::remove(facePath, ignored);
        endUnfinishedRun();
        return;
    }
    // photo may point into the picked image, so it must not be used from here on.
    s.releasePickedImage();
    const os::Value info = os::Dictionary{{"FaceSavedName", name}, {"FaceSavedDirectory", directory}};
    tellDelegate([&](LocalSynthesisDelegate& delegate) {
        delegate.synthesisProcessDidSucceed(s, facePath, thumbnailPath, info);
    });
    if (s.m_useAlertDialog)
        performAlertStep(&LocalSynthesis::updateUIEndingWork, true);
    // Comes after the alert's ending step, so a delegate that wants to show something of its own
    // waits for this second message.
    tellDelegate([&](LocalSynthesisDelegate& delegate) {
        delegate.synthesisProcessDidSucceedAfterUI(s, facePath, thumbnailPath, info);
    });
    if (!s.m_useAlertDialog) {
        tellDelegate(
            [](LocalSynthesisDelegate& delegate) { delegate.synthesisProcessChanged(SynthesisProgress::Finished); });
    }
}

// The file of an earlier run is removed first, so synthesizeFace cannot read old results in place
// of new ones. Returns false only when the path does not fit the record's buffer.
bool LocalSynthesis::Steps::setFaceDataPrmPath()
{
    const std::string path = s.getTemporaryDirectory() + "/FaceData.prm";
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return copyPath(recognition().faceDataPrmPath, path, "FaceData.prm");
}

bool LocalSynthesis::Steps::copyPath(char (&buffer)[engine::kDataPathSize], const std::string& path, const char* what)
{
    // Equality is refused as well, because the terminator needs a place: a buffer of N bytes takes
    // a path of at most N - 1.
    if (path.size() >= engine::kDataPathSize) {
        os::log("LocalSynthesis: the path of %s is too long: %s", what, path.c_str());
        // Emptied so that no path from an earlier run stays in use.
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

void LocalSynthesis::Steps::endUnfinishedRun()
{
    releaseReenterImageData();
    // The flag must be read before cancelMainProcess clears it. A failed run closes the alert
    // here; a cancelled one leaves it to the cancelling step there.
    if (s.m_useAlertDialog && !s.m_isProcessCancelled)
        performAlertStep(&LocalSynthesis::closeAlertView, true);
    s.cancelMainProcess();
}

void LocalSynthesis::Steps::reportProgress(int32_t state, int32_t code, bool testCancel)
{
    // The state is set even when a cancel request suppresses the report. Started is reported with
    // testCancel false, so a request already pending does not swallow it.
    s.m_state = state;
    if (testCancel && s.m_isProcessCancelled)
        return;
    if (s.m_useAlertDialog)
        performAlertStep(&LocalSynthesis::updateMessage, false);
    else
        tellDelegate([code](LocalSynthesisDelegate& delegate) { delegate.synthesisProcessChanged(code); });
}

// Resets the flag and the state without a message and without releasing the picked image; callers
// see to both where they are wanted.
void LocalSynthesis::procAtNoFace()
{
    m_isProcessCancelled = false;
    m_state = SynthesisState::Idle;
}

void LocalSynthesis::cancelMainProcess()
{
    // Clears the cancel request, so callers must test the flag before they call this. State and
    // picked image are reset before the delegate is told.
    m_isProcessCancelled = false;
    m_state = SynthesisState::Idle;
    releasePickedImage();
    if (m_useAlertDialog)
        steps().performAlertStep(&LocalSynthesis::updateUICancellingWork, false);
    steps().tellDelegate([this](LocalSynthesisDelegate& delegate) { delegate.synthesisProcessDidCancelled(*this); });
}

// Called directly and not through runThreadEntry, so no alert step comes before it.
void LocalSynthesis::runRefresh()
{
    runRefreshProcess();
}

void LocalSynthesis::runRefreshProcess()
{
    engine::engineInputImage = {reinterpret_cast<uint8_t*>(m_pickedImage.bytes),
        static_cast<int32_t>(m_pickedImage.size.width), static_cast<int32_t>(m_pickedImage.size.height)};
    // Works from the engine input set just above, so that assignment must come first. There is no
    // test for a cancel request; procAtNoFace just drops it at the end.
    engine::refreshWorkImage(recognition());
    steps().tellDelegate(
        [](LocalSynthesisDelegate& delegate) { delegate.synthesisProcessChanged(SynthesisProgress::NoFace); });
    procAtNoFace();
}
