/*
 * Carries a photo through face search, part search, contour stages and synthesis to a face
 * package, or stops after the part search and returns the points for editing. The runs share one
 * recognition record, the detected photo and the FaceData.prm path; a stage reads what the one
 * before left there, so their order is fixed. Cancellation is polled here between stages, and a
 * stage that fails ends the run. Recognition hands its result to the synthesis through the
 * FaceData.prm file, which lets its buffers go before the synthesis starts.
 */
#include "engine/synthesis/FaceRuns.h"

#include "engine/detect/engine_paths.h"
#include "engine/recognize/face_data_prm.h"
#include "engine/recognize/stage1_parts.h"
#include "engine/recognize/stage1_work_image.h"
#include "engine/recognize/stage2.h"
#include "engine/recognize/stage3.h"
#include "engine/synthesis/LocalSynthesis.h"
#include "engine/synthesis/RunProgress.h"
#include "engine/synthesis/Utility.h"
#include "engine/synthesis/synth_entry.h"
#include "os/core/log.h"
#include "os/data/atomic_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>

namespace {

// The centre of the edit rotation handed to the synthesis: the middle of the
// photo.
constexpr float kRotationCentre = 0.5f;

// The rotations the detection tries, in order: upright, the two quarter
// turns, the half turn.
constexpr int32_t kDetectAngles[] = {0, 1, 3, 2};

// Logs a failed recognition stage; true when `result` is success.
bool stageSucceeded(int32_t result, const char* stage)
{
    if (result == engine::kRecogOk)
        return true;
    os::log("LocalSynthesis: %s failed (%d); no face is made", stage, result);
    return false;
}

} // namespace

FaceRuns::FaceRuns(RunProgress& progress)
    : m_progress(progress)
{
}

// Leaves no photo behind, which is what synthesizeDetectedFace tests: after a release it hands
// runSynthesis a null photo and the run ends unfinished.
void FaceRuns::releaseDetection()
{
    engine::freeStage1Buffers(recognition());
    m_detectedPhoto = {};
}

// ---- Detection ----------------------------------------------------------------

DetectionResult FaceRuns::detect(engine::RgbaPhoto photo)
{
    m_detectedPhoto = std::move(photo);
    m_progress.report(SynthesisState::Started, SynthesisProgress::Started, false);
    m_progress.announceStart();

    int32_t quarterTurns = 0;
    engine::EyeMouthPoints likelyFace;
    const bool found = detectInRotations(quarterTurns, likelyFace);
    if (!m_progress.isCancelled() && found) {
        m_progress.report(SynthesisState::Stage1, SynthesisProgress::FaceFound);
        engine::RecognitionState& s = recognition();
        const int32_t result =
            engine::locatePartsStage1(s.work, s.face.eyes, {s.nets, s.grids}, {s.crop, s.face, s.sides});
        if (m_progress.isCancelled() || result != engine::kRecogOk) {
            // A first part search that stopped has no mouth point to report:
            // the run ends as one that could not be carried out.
            if (result != engine::kRecogOk)
                os::log("LocalSynthesis: the first part search failed (%d)", result);
            // Frees the search's buffers before endUnfinished drops the photo, so that no later
            // synthesis starts from half a detection.
            engine::freeStage1Buffers(recognition());
            endUnfinished();
            return {};
        }
        m_progress.report(SynthesisState::Stage2, SynthesisProgress::Stage1Done);
        // The part search's points, from the face-crop window back into the
        // work image.
        const engine::RecognitionState& r = recognition();
        const engine::EyePair<engine::WorkPoint> eyes = engine::toWork(r.crop, r.face.cropEyes);
        DetectionResult answer;
        answer.outcome = DetectionResult::Outcome::FaceFound;
        answer.points = {eyes.eye0, eyes.eye1, engine::toWork(r.crop, r.face.mouth)};
        answer.faceRect = r.face.rect;
        answer.quarterTurns = quarterTurns;
        // A copy, because the record's own image is turned or freed by the runs that follow.
        answer.workImage = workImageCopy();
        // The photo, the work image and the crop window stay in place from here, ready for
        // synthesizeDetectedFace.
        m_progress.closeAlert(true);
        return answer;
    }
    // Also reached when a face was found but the run was cancelled meanwhile, so cancellation is
    // tested before the no-face answer is built.
    if (m_progress.isCancelled()) {
        engine::freeWorkImage(recognition());
        m_detectedPhoto = {};
        m_progress.endCancelled();
        return {};
    }
    m_progress.closeAlert(false);
    // Nothing needs the photo any more: the point editor works on the work
    // image, which stays.
    m_detectedPhoto = {};
    DetectionResult answer;
    answer.outcome = DetectionResult::Outcome::NoFace;
    answer.points = likelyFace;
    answer.workImage = workImageCopy();
    m_progress.tellProgress(SynthesisProgress::NoFace);
    m_progress.goIdle();
    return answer;
}

bool FaceRuns::detectInRotations(int32_t& quarterTurns, engine::EyeMouthPoints& likelyFace)
{
    // Each attempt works on its own turned copy of the photo; the copy with
    // the face replaces the photo.
    for (size_t attempt = 0; attempt < std::size(kDetectAngles); ++attempt) {
        // Each turn starts from the photo as it came, since m_detectedPhoto is replaced only on
        // the way out with a face: the third attempt turns by 3 quarters, not by 0 + 1 + 3.
        engine::RgbaPhoto rotation = m_detectedPhoto.rotated(kDetectAngles[attempt]);
        engine::RecognitionState& s = recognition();
        const std::optional<engine::FoundFace> found = engine::detectFaceRect(*s.recognizer, s.work, rotation);
        engine::keepDetectedFace(s.face, found);
        if (found) {
            m_detectedPhoto = std::move(rotation);
            quarterTurns = kDetectAngles[attempt];
            return true;
        }
        // The last attempt's work image stays for the point editor.
        if (attempt + 1 < std::size(kDetectAngles))
            engine::freeWorkImage(recognition());
    }
    // A face too small for the whole view, or shown in part: the upright
    // photo zoomed. Without a face there either, the last attempt's work
    // image is made again for the point editor.
    // The faces single zoomed views saw tell where one most likely is.
    std::vector<engine::FaceCandidate> unconfirmed;
    engine::RecognitionState& s = recognition();
    const std::optional<engine::FoundFace> zoomed =
        engine::detectZoomedFaceRect(*s.recognizer, s.work, m_detectedPhoto, &unconfirmed);
    engine::keepDetectedFace(s.face, zoomed);
    if (zoomed) {
        // The zoomed search looked at the photo as it came, so no turn is reported and
        // m_detectedPhoto stays as it is.
        quarterTurns = kDetectAngles[0];
        return true;
    }
    // Has to come before the resampling below, which puts the half-turned photo (2 quarters, the
    // last angle) into the work image, while these points belong to the upright view. Without an
    // image likelyFace keeps the caller's value.
    if (const uint32_t* upright = engine::getWorkImage(recognition()))
        likelyFace = engine::likelyFacePoints(upright, unconfirmed);
    engine::resampleWorkImage(s.work, m_detectedPhoto.rotated(kDetectAngles[std::size(kDetectAngles) - 1]));
    return false;
}

std::vector<uint32_t> FaceRuns::workImageCopy()
{
    const uint32_t* image = engine::getWorkImage(recognition());
    if (!image)
        return {};
    // The count is 512 x 512 = 262144 pixels whatever size the photo has.
    return std::vector<uint32_t>(image, image + engine::kWorkPixelCount);
}

// ---- Syntheses ----------------------------------------------------------------

std::optional<FacePackage> FaceRuns::synthesizeEditedPhoto(
    engine::RgbaPhoto photo, const engine::EyeMouthPoints& points, const Settings& settings)
{
    releaseDetection();
    // The work image is packed first, from the photo's own alpha; makeOpaque changes the photo
    // only for the synthesis. A failed load does not return here: it becomes a null photo, so the
    // run still reports its start and its end.
    const bool loaded = loadEditedPhoto(photo);
    // The engine reads the edited photo with its bytes in their order and
    // alpha 255.
    photo.makeOpaque();
    return runSynthesis(
        {points, "the part search from the edited points", true, false, 0}, loaded ? &photo : nullptr, settings);
}

bool FaceRuns::loadEditedPhoto(const engine::RgbaPhoto& photo)
{
    if (photo.empty()) {
        os::log("LocalSynthesis: the edited photo (%d x %d) cannot be synthesized", photo.width(), photo.height());
        return false;
    }
    const std::vector<uint32_t> work = engine::packEditedPhoto(photo);
    if (engine::loadWorkImage(recognition(), work.data(), photo.width(), photo.height()) != engine::kRecogOk) {
        os::log("LocalSynthesis: the edited photo (%d x %d) is not a work image", photo.width(), photo.height());
        return false;
    }
    return true;
}

std::optional<FacePackage> FaceRuns::synthesizeDetectedFace(const DetectedFaceEdit& edit, const Settings& settings)
{
    prepareDetectedFace(edit);
    const bool aboutCrop = edit.pivot == DetectedFaceEdit::Pivot::CropCentre;
    // About the crop centre the plan carries no points, because prepareDetectedFace has already
    // put them into the record in crop coordinates. About the work centre stage 1 starts over and
    // needs them in work coordinates.
    const SynthesisPlan plan = aboutCrop
        ? SynthesisPlan{std::nullopt, "the part search from the edited crop points", false, true, edit.rotation}
        : SynthesisPlan{edit.points, "the part search from the edited points", false, false, edit.rotation};
    // Points at the member itself, so m_detectedPhoto must stay untouched until the synthesis has
    // read it.
    const engine::RgbaPhoto* photo = m_detectedPhoto.empty() ? nullptr : &m_detectedPhoto;
    return runSynthesis(plan, photo, settings);
}

void FaceRuns::prepareDetectedFace(const DetectedFaceEdit& edit)
{
    engine::RecognitionState& s = recognition();
    if (edit.pivot == DetectedFaceEdit::Pivot::WorkCentre) {
        // The crop window was cut from the unturned image, so it is dropped and only the image is
        // kept and turned; stage 1 then builds its results again from the edited points.
        engine::freeStage1BuffersKeepImage(s);
        engine::rotateWorkImage(s.work, edit.rotation);
        return;
    }
    // The part search goes on from the detection's face-crop window, in
    // whose coordinates it takes the points.
    const engine::EyePair<engine::WorkPoint> eyes = {edit.points.eye0, edit.points.eye1};
    // Both conversions use the window as the detection left it, so they come before rotatePyramid
    // changes s.crop. The results are stored only after the turns, replacing the detection's own
    // points.
    const engine::EyePair<engine::CropPoint> cropEyes = engine::toCrop(s.crop, eyes);
    const engine::CropPoint mouth = engine::toCrop(s.crop, edit.points.mouth);
    engine::rotateWorkImageAboutCrop(s.work, s.face.cropCenterPx, edit.rotation);
    engine::rotatePyramid(s.crop, edit.rotation);
    s.face.cropEyes = cropEyes;
    s.face.mouth = mouth;
}

std::optional<FacePackage> FaceRuns::runSynthesis(
    const SynthesisPlan& plan, const engine::RgbaPhoto* photo, const Settings& settings)
{
    m_progress.report(SynthesisState::Started, SynthesisProgress::Started, false);
    setFaceDataPrmPath();
    m_progress.announceStart();
    // Tested after the start has been announced, so that a run without a photo goes through the
    // same start and end reports as one that fails later.
    if (!photo)
        return endUnfinished();

    // A stage that fails stops the run: the next one would read results that
    // were never made, and FaceData.prm must not carry them.
    m_progress.setState(SynthesisState::Stage1);
    engine::RecognitionState& r = recognition();
    const engine::Stage1Tools tools = {r.nets, r.grids};
    // The edited points go through the whole first stage on the work image; without them only its
    // tail runs, on the crop window and the points already in r.face.
    const int32_t stage1 = plan.points
        ? engine::locatePartsStage1FromEdit(r.work, *plan.points, tools, {r.crop, r.face, r.sides})
        : engine::locatePartsStage1Tail(r.crop, tools, r.face, r.sides);
    bool done = stageSucceeded(stage1, plan.stage1Name);
    m_progress.setState(SynthesisState::Stage2);
    // The short circuit keeps stage 2 from running on the results of a failed stage 1.
    done = done && stageSucceeded(runStage2(settings), "stage 2");
    if (m_progress.isCancelled() || !done) {
        engine::freeStage2Buffers(recognition());
        return endUnfinished();
    }
    // finishRecognition has already ended the run when it returns false; calling endUnfinished
    // here would end it twice.
    if (!finishRecognition())
        return std::nullopt;
    // In work-normalised coordinates, where 0.5 is work pixel 256 of 512. The crop centre is read
    // after finishRecognition has released the recognition buffers, so that release must leave the
    // face record's centre standing.
    float centre[2] = {kRotationCentre, kRotationCentre};
    if (plan.rotateAboutCrop) {
        const engine::WorkPoint cropCentre = engine::cropCenterOf(recognition().face);
        centre[0] = cropCentre.x;
        centre[1] = cropCentre.y;
    }
    return synthesizeFace(*photo, plan.oneFilePackage, plan.rotation, centre, settings);
}

std::optional<FacePackage> FaceRuns::detectAndSynthesize(engine::RgbaPhoto photo, const Settings& settings)
{
    m_detectedPhoto = std::move(photo);
    m_progress.report(SynthesisState::Started, SynthesisProgress::Started, false);
    setFaceDataPrmPath();
    m_progress.announceStart();

    // Both are filled because detectInRotations asks for them but are not read here: the turn is
    // already in m_detectedPhoto, and no editor follows that could use likely points.
    int32_t quarterTurns = 0;
    engine::EyeMouthPoints likelyFace;
    const bool found = detectInRotations(quarterTurns, likelyFace);
    // No point editor follows in this run, so the last attempt's work image goes too. A cancelled
    // run skips the message about the missing face, and both cases finish through endCancelled.
    if (m_progress.isCancelled() || !found) {
        engine::freeWorkImage(recognition());
        if (!m_progress.isCancelled()) {
            m_progress.closeAlert(false);
            m_progress.popupMessage(Utility::localizedStringForKey("Cannot find face"));
            // With the alert dialog in use the outcome is not sent as progress as well;
            // synthesizeFace does the same at its end.
            if (!m_progress.useAlertDialog())
                m_progress.tellProgress(SynthesisProgress::NoFace);
        }
        m_detectedPhoto = {};
        m_progress.endCancelled();
        return std::nullopt;
    }

    m_progress.report(SynthesisState::Stage1, SynthesisProgress::FaceFound);
    engine::RecognitionState& r = recognition();
    bool done =
        stageSucceeded(engine::locatePartsStage1(r.work, r.face.eyes, {r.nets, r.grids}, {r.crop, r.face, r.sides}),
            "the first part search");
    if (m_progress.isCancelled() || !done) {
        engine::freeStage1Buffers(recognition());
        return endUnfinished();
    }
    m_progress.report(SynthesisState::Stage2, SynthesisProgress::Stage1Done);
    done = stageSucceeded(runStage2(settings), "stage 2");
    if (m_progress.isCancelled() || !done) {
        engine::freeStage2Buffers(recognition());
        return endUnfinished();
    }
    if (!finishRecognition())
        return std::nullopt;
    // The photo is the rotation in which the face was found, unturned.
    const float centre[2] = {kRotationCentre, kRotationCentre};
    // Rotation 0, because the pixels of m_detectedPhoto have been turned already; passing the
    // quarter turns here would turn the face a second time.
    return synthesizeFace(m_detectedPhoto, false, 0.0f, centre, settings);
}

int32_t FaceRuns::runStage2(const Settings& settings)
{
    engine::RecognitionState& r = recognition();
    return engine::sp_proc3(
        {r.work, r.crop, r.face, r.sides}, {r.nets, r.eyeFit}, {r.stage2, r.prm}, settings.contourImageFact);
}

// Ends the run itself on failure or cancellation, so a caller has only to return. On success the
// recognition buffers are gone and the result is in the file at m_faceDataPrmPath.
bool FaceRuns::finishRecognition()
{
    m_progress.report(SynthesisState::Stage3, SynthesisProgress::Stage3Started);
    engine::RecognitionState& r = recognition();
    bool done = stageSucceeded(engine::segmentFaceRegionStage3({r.stage2, r.prm, r.work}, r.head), "the head contour");
    if (m_progress.isCancelled() || !done) {
        engine::freeStage2Buffers(recognition());
        endUnfinished();
        return false;
    }
    m_progress.report(SynthesisState::Synthesis, SynthesisProgress::SynthesisStarted);
    done = stageSucceeded(engine::writeFaceDataPrm(r.prm, r.head, m_faceDataPrmPath), "writing FaceData.prm");
    // Released after the file is written, since writing reads r.prm and r.head, and before the
    // test below, so that success, failure and cancellation all free them.
    engine::freeRecognitionBuffers(recognition());
    if (m_progress.isCancelled() || !done) {
        endUnfinished();
        return false;
    }
    return true;
}

std::optional<FacePackage> FaceRuns::synthesizeFace(const engine::RgbaPhoto& photo, bool oneFilePackage, float rotation,
    const float centre[2], const Settings& settings)
{
    // The bytes must live until synthOnlyMain returns, as the arguments hold only a pointer and a
    // length.
    const std::optional<os::Bytes> prm = os::readFile(m_faceDataPrmPath);
    if (!prm) {
        os::log("LocalSynthesis: %s cannot be read; no face is made", m_faceDataPrmPath.c_str());
        return endUnfinished();
    }
    FacePackage package;
    package.name = LocalSynthesis::savedFaceName();
    package.directory = settings.faceSavedDirectory;
    // Both files share one stem: directory "faces" and name "a" give "faces/a.data" and
    // "faces/a.jpg".
    const std::string base = package.directory + "/" + package.name;
    package.path = base + ".data";
    package.thumbnailPath = base + ".jpg";

    std::shared_ptr<LocalSynthesisFaceParameter> parameter = settings.faceParameter;
    if (!parameter)
        parameter = std::make_shared<LocalSynthesisFaceParameter>();
    // The parameter object is shared with the settings, so the 0 set here stays in it after the
    // run. It has to be set before ouputDataType is copied into the arguments.
    if (oneFilePackage)
        parameter->setOuputDataType(0);
    // Borrows its pointers: the photo, the prm bytes, package.path and the settings' text must
    // neither move nor change before the call below returns.
    engine::SynthArguments arguments;
    arguments.image = photo.data();
    arguments.width = photo.width();
    arguments.height = photo.height();
    arguments.prm = reinterpret_cast<const char*>(prm->data());
    arguments.prmLength = prm->size();
    arguments.outputPath = package.path.c_str();
    arguments.isDrillEyes = parameter->isDrillEyes();
    arguments.expandLevel = parameter->expandLevel();
    arguments.bokashiLevel = parameter->bokashiLevel();
    arguments.modelSize = parameter->modelSize();
    arguments.textureSize = parameter->textureSize();
    arguments.y = parameter->y();
    arguments.scale = parameter->scale();
    arguments.isFilterUsed = parameter->isFilterUsed();
    arguments.ouputDataType = parameter->ouputDataType();
    arguments.expressionText = settings.faceAnimationSettingPath.c_str();
    arguments.rotation = rotation;
    arguments.centreX = centre[0];
    arguments.centreY = centre[1];
    arguments.faceCropCenter[0] = recognition().face.cropCenter.x;
    arguments.faceCropCenter[1] = recognition().face.cropCenter.y;
    std::string error;
    const int32_t status = engine::synthOnlyMain(m_synthesis, arguments, error);

    // Only a finished synthesis leaves a package; whatever else stands at the
    // face path is not this face.
    if (m_progress.isCancelled() || status != engine::kSynthDone) {
        if (status != engine::kSynthDone)
            os::log("LocalSynthesis: the face synthesis failed (%d): %s", status, error.c_str());
        // The error_code form does not throw when there is no file to remove, as when the
        // synthesis stopped before writing one.
        std::error_code ignored;
        std::filesystem::remove(package.path, ignored);
        return endUnfinished();
    }
    // `photo` may refer to this very member, so it is cleared only now that the synthesis is done
    // with it. A second synthesis from the same detection therefore finds no photo.
    m_detectedPhoto = {};
    m_progress.closeAlert(true);
    if (!m_progress.useAlertDialog())
        m_progress.tellProgress(SynthesisProgress::Finished);
    return package;
}

// Returns an empty optional so that a run can end and return in one statement; detect and
// finishRecognition ignore the value. Recognition buffers are not touched here, so callers free
// them first.
std::optional<FacePackage> FaceRuns::endUnfinished()
{
    m_detectedPhoto = {};
    m_progress.endUnfinished();
    return std::nullopt;
}

void FaceRuns::setFaceDataPrmPath()
{
    // Removing the old file keeps synthesizeFace from reading an earlier run's data if this run
    // writes none. A file that is not there is no error.
    m_faceDataPrmPath = LocalSynthesis::getTemporaryDirectory() + "/FaceData.prm";
    std::error_code ignored;
    std::filesystem::remove(m_faceDataPrmPath, ignored);
}
