#pragma once

// The runs of the synthesis controller, each on the worker thread its
// request detached: the detection, the syntheses from an edited photo or
// from the detection's own photo, and the one-pass run. A run takes its
// photo and points as arguments, reports through the controller's
// RunProgress and hands back its typed result. Between runs this part keeps
// only what the detection leaves for a synthesis from its own photo (the
// photo turned as it showed the face, the work image and the first part
// search's buffers), until releaseDetection or the next run.
//
// A part of LocalSynthesis; one run at a time.

#include "engine/detect/rgba_photo.h"
#include "engine/recognize/recognition_state.h"
#include "engine/synthesis/LocalSynthesisFaceParameter.h"
#include "engine/synthesis/synth_state.h"
#include "engine/synthesis/synthesis_results.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class RunProgress;

class FaceRuns {
public:
    // What a synthesis run reads of the controller when it starts.
    struct Settings {
        std::string faceSavedDirectory;
        std::shared_ptr<LocalSynthesisFaceParameter> faceParameter;
        std::string faceAnimationSettingPath;
        float contourImageFact = 1.0f; // read by stage 2
    };

    explicit FaceRuns(RunProgress& progress);

    // The detection on `photo` turned by 0, 1, 3 and 2 quarters until the
    // recogniser finds a face, then the first part search.
    DetectionResult detect(engine::RgbaPhoto photo);
    // The synthesis from an edited 512 x 512 photo (RGBA, top row first) and
    // its points; whatever the detection kept is released first.
    std::optional<FacePackage> synthesizeEditedPhoto(
        engine::RgbaPhoto photo, const engine::EyeMouthPoints& points, const Settings& settings);
    // The synthesis from the last detection's own photo, turned as `edit`
    // says; ends unfinished when no detection with a face is kept.
    std::optional<FacePackage> synthesizeDetectedFace(const DetectedFaceEdit& edit, const Settings& settings);
    // The detection's search and then every stage and the synthesis, without
    // an edit step, on the rotation that shows the face.
    std::optional<FacePackage> detectAndSynthesize(engine::RgbaPhoto photo, const Settings& settings);

    // Releases what the last detection kept.
    void releaseDetection();

    // The recognition record every run works on.
    engine::RecognitionState& recognition() { return *m_recognition; }

private:
    // How a synthesis run that starts from given points goes.
    struct SynthesisPlan {
        // Stage 1 starts from these points (work-normalised), or without them
        // from the record's face-crop points in its turned pyramid.
        std::optional<engine::EyeMouthPoints> points;
        const char* stage1Name;
        bool oneFilePackage;  // the package is written as one file whatever the parameters say
        bool rotateAboutCrop; // the photo turns about the face-crop centre, else its middle
        float rotation;       // the edit rotation the synthesis turns the photo by
    };

    // Tries the rotations of m_detectedPhoto; the one with the face replaces
    // it. The last attempt's work image stays when no rotation shows a face,
    // and `likelyFace` tells where one most likely is in the upright photo.
    bool detectInRotations(int32_t& quarterTurns, engine::EyeMouthPoints& likelyFace);
    // Loads the edited photo as the work image; false (logged) when the
    // photo cannot be one.
    bool loadEditedPhoto(const engine::RgbaPhoto& photo);
    void prepareDetectedFace(const DetectedFaceEdit& edit);
    // `photo` null: the run has no photo and ends unfinished.
    std::optional<FacePackage> runSynthesis(
        const SynthesisPlan& plan, const engine::RgbaPhoto* photo, const Settings& settings);
    // Stage 2 on stage 1's results, with the run's contour factor.
    int32_t runStage2(const Settings& settings);
    // Stage 3 and FaceData.prm, with their progress steps and cancel points;
    // the recognition buffers are released. False when the run has ended.
    bool finishRecognition();
    // FaceData.prm and `photo` through synthOnlyMain into the face package,
    // the photo turned by `rotation` about `centre`.
    std::optional<FacePackage> synthesizeFace(const engine::RgbaPhoto& photo, bool oneFilePackage, float rotation,
        const float centre[2], const Settings& settings);
    // Ends a run that could not be carried out or was cancelled.
    std::optional<FacePackage> endUnfinished();
    // A copy of the work image, empty when there is none.
    std::vector<uint32_t> workImageCopy();
    // Removes an old FaceData.prm from the temporary directory and names the
    // new one.
    void setFaceDataPrmPath();

    RunProgress& m_progress;
    engine::RecognitionStateOwner m_recognition = engine::makeRecognitionState();
    // The synthesis's record, kept from one run to the next with its work
    // memory.
    engine::SynthState m_synthesis;
    engine::RgbaPhoto m_detectedPhoto;
    // Where the run's FaceData.prm goes, in the temporary directory.
    std::string m_faceDataPrmPath;
};
