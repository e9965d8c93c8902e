#pragma once

#include "engine/detect/rgba_photo.h"
#include "engine/synthesis/FaceRuns.h"
#include "engine/synthesis/LocalSynthesisDelegate.h"
#include "engine/synthesis/LocalSynthesisFaceParameter.h"
#include "engine/synthesis/RunProgress.h"
#include "engine/synthesis/SynthesisAlertView.h"
#include "engine/synthesis/synthesis_codes.h"
#include "engine/synthesis/synthesis_results.h"
#include "os/core/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// The object through which the application drives the face engine. The
// application makes one at start-up, sets its face parameters once and then
// sends one request at a time: a detection with a new photo, or a synthesis
// with the photo and the points the user confirmed. Each request takes its
// photo and points as values, runs on a worker thread the controller
// detaches, reports progress to the delegate and hands its result to the
// completion it was given. The controller owns the recognition record of its
// runs; the rest of the engine's state (its recogniser, synthesis record) is
// process-wide and without locks, so only one controller runs at a time and
// a request must not come while a run is under way.
//
// Every run thread keeps the controller alive until the run ends.
class LocalSynthesis : public std::enable_shared_from_this<LocalSynthesis> {
    struct Token { };

public:
    static constexpr std::string_view ErrorDomain = "LocalSynthesis";
    enum ErrorCode : int64_t {
        MissingExpressionText = 1, // the bundle has no "RIZuz/Synthesis/faceanim.txt"
        EngineDataFailed = 2,      // the engine's data paths or templates could not be set up; when
                                   // the temporary directory cannot be written, a file error
                                   // (os::FileErrorDomain, errno) lies underneath
    };

    // Makes the controller: defaults, the face parameters, the progress alert,
    // the path of the bundle's expression text, the engine's data paths and
    // the synthesis templates (unpacked through the sandbox's tmp directory).
    // Takes a noticeable time. `directory` receives the finished face
    // packages. Returns null and fills `error` when the bundle lacks the
    // expression text or the engine data cannot be set up.
    static std::shared_ptr<LocalSynthesis> initWithSavedDirectory(std::string directory, os::Error* error = nullptr);
    // The same without an output directory.
    static std::shared_ptr<LocalSynthesis> init(os::Error* error = nullptr);
    // The process's controller: made with init on the first call that
    // succeeds, then the same one for every call.
    static std::shared_ptr<LocalSynthesis> sharedInstance(os::Error* error = nullptr);

    explicit LocalSynthesis(Token);
    ~LocalSynthesis();
    LocalSynthesis(const LocalSynthesis&) = delete;
    LocalSynthesis& operator=(const LocalSynthesis&) = delete;

    // Not owned; the owner clears it before the delegate goes. Runs under way
    // report to the delegate set at the time of each message.
    LocalSynthesisDelegate* delegate() const { return m_progress.delegate(); }
    void setDelegate(LocalSynthesisDelegate* delegate) { m_progress.setDelegate(delegate); }

    // SynthesisState: what the last run came to.
    int32_t state() const { return m_progress.state(); }

    // The cancel request, tested by the runs between steps.
    bool isProcessCancelled() const { return m_progress.isCancelled(); }
    // Asks the running run to stop at its next test.
    void cancel() { m_progress.setCancelled(true); }

    // The progress alert and its spinner (SynthesisAlertView.h).
    RunProgress& progress() { return m_progress; }

    std::string faceSavedDirectory() const;
    void setFaceSavedDirectory(std::string directory);

    // Read by the synthesis when it starts; set once before any request.
    std::shared_ptr<LocalSynthesisFaceParameter> faceParameter() const;
    void setFaceParameter(std::shared_ptr<LocalSynthesisFaceParameter> faceParameter);

    // Path of the expression text "faceanim.txt" of the bundle.
    std::string faceAnimationSettingPath() const;
    void setFaceAnimationSettingPath(std::string path);

    // YES: the controller shows its own progress alert; NO: progress goes to
    // the delegate as codes. YES after creation; the application sets NO.
    bool useAlertDialog() const { return m_progress.useAlertDialog(); }
    void setUseAlertDialog(bool value) { m_progress.setUseAlertDialog(value); }

    // The head-contour factor the recognition of each run reads; 1 unless set.
    float contourImageFact() const;
    void setContourImageFact(float value);

    // "<LocalSynthesis: 0x...; delegate = ...; state = -1; ...>".
    std::string description() const;

    // Requests. Each returns at once; its run goes on on a new worker thread
    // and ends with its completion (synthesis_results.h).

    // The detection run on `photo` (RGBA, top row first; the application
    // hands a 512 x 512 one): the photo turned by 0, 1, 3 and 2 quarters
    // until a face is found, then the first part search. Progress codes 0,
    // then 1 and 2 with a face, or -1 without one.
    void detect(engine::RgbaPhoto photo, DetectionCompletion completion);
    // The synthesis run on an edited 512 x 512 photo (RGBA, top row first)
    // and the points the user confirmed in it: the photo is the work image
    // (rows reversed, alpha 255) and, opaque, the synthesis's photo; the
    // package is one file. What the last detection kept is released first.
    // Progress codes 0, 3, 4, 5.
    void synthesize(engine::RgbaPhoto photo, engine::EyeMouthPoints points, SynthesisCompletion completion);
    // The synthesis run on the last detection's own photo (the rotation that
    // showed the face) turned by the user's edit; ends unfinished without
    // such a detection. The package has the form the face parameters say.
    void synthesizeDetectedFace(DetectedFaceEdit edit, SynthesisCompletion completion);
    // The one-pass run: the detection's search, then the whole synthesis
    // from the points it found, without an edit step, on the rotation that
    // shows the face. A photo without a face shows "Cannot find face" (and
    // sends -1 without the alert) and ends unfinished.
    void detectAndSynthesize(engine::RgbaPhoto photo, SynthesisCompletion completion);
    // Releases what the last detection kept for a synthesis from its own
    // photo (the user gave up on the point editor). Not while a run is under
    // way.
    void releaseDetection();

    // The name the next saved face gets: the current date and time in the
    // user's locale, short date and medium time, with every character that
    // has no place in a file name (":", "/", ".", spaces) replaced by "-".
    static std::string savedFaceName();
    // The sandbox's temporary directory, without a trailing "/".
    static std::string getTemporaryDirectory();

private:
    // Starts `run` on a new detached thread that holds the controller; the
    // progress alert starts first in alert mode.
    void detachRun(std::function<void()> run);
    FaceRuns::Settings runSettings() const;

    RunProgress m_progress{*this};
    FaceRuns m_runs{m_progress};

    mutable std::mutex m_mutex; // guards the settings below
    std::string m_faceSavedDirectory;
    std::shared_ptr<LocalSynthesisFaceParameter> m_faceParameter;
    std::string m_faceAnimationSettingPath;
    float m_contourImageFact = 1.0f;
};
