#pragma once

// The synthesis controller's own steps, shared by its source files:
// LocalSynthesis.cpp (creation, properties, requests), LocalSynthesis_runs.cpp
// (thread entries and runs), LocalSynthesis_intake.cpp (photo intake) and
// LocalSynthesis_alert.cpp (the progress alert). Only those files include it.

#include "engine/detect/engine_input.h"
#include "engine/detect/engine_paths.h"
#include "engine/synthesis/LocalSynthesis.h"

#include <cstdint>
#include <string>

namespace local_synthesis {

// The pixel count of a width x height image when its byte length (x 4) fits
// an int32, else 0.
inline int64_t pixelCount(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0 || width * height > INT32_MAX / 4)
        return 0;
    return width * height;
}

// Called before pixels are freed: the engine's input no longer names them.
inline void forgetEngineInputAt(const void* pixels)
{
    if (pixels && engine::engineInputImage.pixels == pixels)
        engine::engineInputImage = {};
}

} // namespace local_synthesis

// The steps work on the controller `s` they are made for (LocalSynthesis::steps()).
struct LocalSynthesis::Steps {
    LocalSynthesis& s;

    engine::RecognitionState& recognition() { return s.recognition(); }

    // Starts `entry` on a new detached thread that holds the controller.
    void detachThreadOn(RunProcedure entry);
    // A thread entry's body: the progress alert in alert mode, then `procedure`.
    void runThreadEntry(RunProcedure procedure);

    // Makes a rendering the picked image, or, without one, leaves none.
    void adoptRendering(char* bytes, int32_t width, int32_t height);
    // The picked image from the picker's result as useEditedPickedImage says.
    void initPickedImageWithPickerInfo(const os::ImagePickerInfo& info);
    // The re-entries' shared request step: the edit rotation and the points.
    bool takeReentryParams(const float* params);
    void releaseReenterImageData();

    // Sets `state`; then, unless the run was cancelled (not tested at a run's
    // first step), shows the state in the alert (alert mode) or sends `code`.
    void reportProgress(int32_t state, int32_t code, bool testCancel = true);
    // Ends a run that could not be carried out or was cancelled: closes the
    // alert (alert mode, unless cancelled) and ends as a cancelled run.
    void endUnfinishedRun();
    // Removes an old FaceData.prm from the temporary directory and names the
    // new one in the recognition state; false when the path does not fit.
    bool setFaceDataPrmPath();
    // Copies `path` into an engine path buffer; false (with a log line naming
    // `what`, the buffer emptied) when it does not fit.
    static bool copyPath(char (&buffer)[engine::kDataPathSize], const std::string& path, const char* what);
    // Logs a failed recognition stage; true when `result` is success.
    static bool stageSucceeded(int32_t result, const char* stage);
    // The detection's search: the picked image in the rotations 0, 1, 3, 2
    // until the recogniser finds a face; that rotation becomes the picked
    // image and the engine's input. Every other rotation is freed, and the
    // last attempt's work image stays when no rotation shows a face.
    bool detectInRotations();
    // How a synthesis run that starts from given points goes.
    struct SynthesisPlan {
        int32_t (*stage1)(engine::RecognitionState&); // stage 1 from the points
        const char* stage1Name;
        bool fromPickedImage; // the photo: the picked image, else the re-entry copy
        bool oneFilePackage;  // the package is written as one file whatever the parameters say
        bool rotateAboutCrop; // the photo turns about the face-crop centre, else its middle
    };
    void runSynthesis(const SynthesisPlan& plan);
    // Stage 3 and FaceData.prm, with their progress steps and cancel points;
    // the recognition buffers are released. False when the run has ended.
    bool finishRecognition();
    // The synthesis run's last part: FaceData.prm and `photo` (the engine's
    // input, with the size it has) through synthOnlyMain into the face
    // package, turned by `rotation` about `centre`, and the success messages.
    void synthesizeFace(uint8_t* photo, bool oneFilePackage, float rotation, const float centre[2]);

    // Calls `message` on the delegate when one is set.
    template<typename Message>
    void tellDelegate(Message&& message);
    // Runs an alert step on the main thread.
    void performAlertStep(void (LocalSynthesis::*step)(), bool wait);
};

inline LocalSynthesis::Steps LocalSynthesis::steps()
{
    return Steps{*this};
}

template<typename Message>
void LocalSynthesis::Steps::tellDelegate(Message&& message)
{
    if (LocalSynthesisDelegate* delegate = s.m_delegate)
        message(*delegate);
}
