#pragma once

// The making of a face, from the 512 x 512 detection input to a face stored
// in Documents: the synthesis controller (SynthesisStarter), the detection
// and its answer for the point editor, the photo the synthesis takes (the
// editor's picture turned and zoomed as the user left it, or a saved face's
// editing copy shifted on the re-create screen), the synthesis, and storing
// the package among the saved faces or over a re-created face's package.
// The face on display (its Documents path) is kept here too.
//
// The shell starts each step on the main thread; the runs go on on the
// synthesis controller's worker threads, where the package is moved into
// Documents. Every callback comes on the main thread. The owner sets the
// callbacks where it makes the flow and clears them before it goes.

#include "app/screens/EditViewController.h"
#include "app/screens/ZuTModViewController.h"
#include "app/shell/DetectionAnswer.h"
#include "app/shell/SynthesisStarter.h"
#include "engine/detect/rgba_photo.h"
#include "engine/synthesis/synthesis_results.h"

#include "os/core/Error.h"
#include "os/graphics/Image.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class FaceMaking : public std::enable_shared_from_this<FaceMaking>, public LocalSynthesisDelegate {
public:
    // The suffix of a face's own files in Documents.
    static constexpr std::string_view kFaceFileSuffix = "_nv120917";

    FaceMaking();
    ~FaceMaking() override;

    // A detection ended with a picture to place the points on (detection()).
    std::function<void()> onDetected;
    // A detection or a synthesis ended without a result.
    std::function<void()> onRunUnfinished;
    // A new face is stored and is the current face; `index` is its place in
    // the saved-face table.
    std::function<void(int index)> onNewFaceStored;
    // A re-created face is back on display; `failure` says why its new
    // package could not be stored (the old one stays).
    std::function<void(std::optional<std::string> failure)> onFaceRecreated;
    // The face could not be stored (or not made at all): why.
    std::function<void(std::string message)> onFaceNotStored;

    // The synthesis controller, made once whichever thread asks first (the
    // start-up thread or the first photo); null when it cannot be made.
    std::shared_ptr<LocalSynthesis> startEngine();
    std::shared_ptr<LocalSynthesis> synthesis() const { return m_starter.synthesis(); }
    // Why the synthesis controller could not be made (when it could not).
    os::Error engineStartError() const { return m_starter.startError(); }
    SynthesisStarter& starter() { return m_starter; }

    // The synthesis's progress codes (its worker thread).
    void synthesisProcessChanged(int32_t code) override;
    // How far the synthesis has come: 0.3, 0.5, 0.7, 0.8 and 0.95 at its
    // progress codes 1 to 5.
    float progressValue() const { return m_progressValue; }
    void resetProgress() { m_progressValue = 0; }

    // ---- A new face ----
    // Starts the detection on the 512 x 512 input; onDetected or
    // onRunUnfinished follows.
    void detect(engine::RgbaPhoto input);
    const DetectionAnswer& detection() const { return m_detection; }
    // The detection's picture as the point editor shows it, which becomes
    // the photo the face is made from; empty when the run left none.
    const engine::RgbaPhoto& takeEditorPhoto();
    // The user gave up on the point editor: nothing the detection left is
    // kept.
    void giveUpEditing();
    // The user confirmed the points: the photo turned, moved and zoomed as
    // the editor showed it (S, the side of its square, in points; the
    // screen's height when the editor gives none) goes to the synthesis.
    void makeFace(const EditorParams& params);

    // ---- Re-creating the current face ----
    // The current face's editing copy (its own only) as the re-create screen
    // shows it, opaque; it becomes the photo the face is made from. Null
    // when the face has none.
    std::shared_ptr<os::Image> takeRecreationPhoto();
    // Moves the photo as the re-create screen moved it; false when there is
    // no photo.
    bool shiftRecreationPhoto(const RecreateParams& params);
    // Makes the current face again from the moved photo and `points`; its
    // plate caches go first. False (onFaceNotStored follows) when the
    // synthesis controller cannot be made.
    bool recreateFace(const app::FacePoints& points);

    // ---- The synthesis's answers (its worker thread) ----
    void newFaceMade(std::optional<FacePackage> package);
    // `base`: the re-created face's Documents path without extension.
    void faceRecreated(const std::string& base, std::optional<FacePackage> package);

    // The face on display: its Documents path without extension.
    const std::string& faceOnDisplay() const { return m_faceOnDisplay; }
    void setFaceOnDisplay(std::string path) { m_faceOnDisplay = std::move(path); }

private:
    // Posts `step` to the main thread, the flow kept until it has run.
    void onMainThread(std::function<void(FaceMaking&)> step);
    void faceNotStored(const os::Error& error);
    void storeNewFace(const FacePackage& package);
    void takeNewFace(const std::string& base, const std::string& name);

    SynthesisStarter m_starter;
    std::atomic<float> m_progressValue = 0;
    DetectionAnswer m_detection;
    // The photo the next synthesis takes.
    engine::RgbaPhoto m_photo;
    std::string m_faceOnDisplay;
};
