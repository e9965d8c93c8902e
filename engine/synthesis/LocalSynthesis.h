#pragma once

#include "engine/recognize/recognition_state.h"
#include "engine/synthesis/LocalSynthesisDelegate.h"
#include "engine/synthesis/LocalSynthesisFaceParameter.h"
#include "engine/synthesis/SynthesisAlertView.h"
#include "os/core/Error.h"
#include "os/graphics/Geometry.h"
#include "os/graphics/Image.h"
#include "os/graphics/ImagePickerInfo.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// The values of LocalSynthesis::state(); the alert names each by a
// localisation key (LocalSynthesis::alertMessage).
namespace SynthesisState {
constexpr int32_t Idle = -1;    // after creation, after a run without a face or a cancelled run
constexpr int32_t Checking = 0; // named by the alert only; no run sets 0, 1, 2 or 8
constexpr int32_t Uploading = 1;
constexpr int32_t Processing = 2;
constexpr int32_t Started = 3;   // a run started
constexpr int32_t Stage1 = 4;    // detection: a face was found; synthesis: stage 1 from the edited points
constexpr int32_t Stage2 = 5;    // detection: stage 1 done; synthesis: stage 2
constexpr int32_t Stage3 = 6;    // synthesis: stage 3
constexpr int32_t Synthesis = 7; // synthesis: the result file is written, the face is synthesized
constexpr int32_t Downloading = 8;
}

// The codes of LocalSynthesisDelegate::synthesisProcessChanged.
namespace SynthesisProgress {
constexpr int32_t NoFace = -1;          // detection: no face in any rotation of the photo
constexpr int32_t Started = 0;          // a run started
constexpr int32_t FaceFound = 1;        // detection: a face was found
constexpr int32_t Stage1Done = 2;       // detection: stage 1 is done
constexpr int32_t Stage3Started = 3;    // synthesis: stage 3 starts
constexpr int32_t SynthesisStarted = 4; // synthesis: the result file and the face synthesis start
constexpr int32_t Finished = 5;         // synthesis: the face package is written and reported
}

// The photo being worked on: RGBA, 4 bytes a pixel, rows of width x 4 bytes
// without gaps. `bytes` is a C-heap block (malloc/calloc) owned by the
// controller and freed with free().
struct PickedImage {
    struct Size {
        float width = 0; // whole numbers stored as floats
        float height = 0;
    };
    char* bytes = nullptr;
    int32_t length = 0; // width x height x 4
    Size size;
};

// The object through which the application drives the face engine. The
// application makes one at start-up, sets its face parameters once and then
// sends one request at a time: a detection with a new photo, or a synthesis
// with the photo and the points the user confirmed. Each request runs on a
// worker thread the controller detaches; progress and results go to the
// delegate. The controller owns the recognition record of its runs; the
// rest of the engine's state (its input photo, recogniser, synthesis record)
// is process-wide and without locks, so only one controller runs at a time
// and a request must not come while a run is under way.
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

    explicit LocalSynthesis(Token);
    ~LocalSynthesis();
    LocalSynthesis(const LocalSynthesis&) = delete;
    LocalSynthesis& operator=(const LocalSynthesis&) = delete;

    // Not owned; the owner clears it before the delegate goes. Runs under way
    // report to the delegate set at the time of each message.
    LocalSynthesisDelegate* delegate() const { return m_delegate; }
    void setDelegate(LocalSynthesisDelegate* delegate) { m_delegate = delegate; }

    int32_t state() const { return m_state; }

    // The cancel request, tested by the runs between steps.
    bool isProcessCancelled() const { return m_isProcessCancelled; }
    void setIsProcessCancelled(bool value) { m_isProcessCancelled = value; }

    std::shared_ptr<SynthesisAlertView> alertView() const;
    void setAlertView(std::shared_ptr<SynthesisAlertView> alertView);
    std::shared_ptr<SynthesisActivityIndicator> indicatorView() const;
    void setIndicatorView(std::shared_ptr<SynthesisActivityIndicator> indicatorView);

    std::string faceSavedDirectory() const;
    void setFaceSavedDirectory(std::string directory);

    // Read by the synthesis when it starts; set once before any request.
    std::shared_ptr<LocalSynthesisFaceParameter> faceParameter() const;
    void setFaceParameter(std::shared_ptr<LocalSynthesisFaceParameter> faceParameter);

    bool useEditedPickedImage() const { return m_useEditedPickedImage; }
    void setUseEditedPickedImage(bool value) { m_useEditedPickedImage = value; }

    // Path of the expression text "faceanim.txt" of the bundle.
    std::string faceAnimationSettingPath() const;
    void setFaceAnimationSettingPath(std::string path);

    // YES: the controller shows its own progress alert; NO: progress goes to
    // the delegate as codes. YES after creation; the application sets NO.
    bool useAlertDialog() const { return m_useAlertDialog; }
    void setUseAlertDialog(bool value) { m_useAlertDialog = value; }

    // Stores the head-contour factor the recognition reads (engine::contourImageFact).
    void setContourImageFact(float value);

    // The localised text of the current state for the progress alert.
    std::string alertMessage() const;

    // "<LocalSynthesis: 0x...; delegate = ...; state = -1; ...>".
    std::string description() const;

    // Requests. Each returns at once; its run goes on on a new worker thread.

    // Takes ownership of the RGBA photo (a C-heap block; the caller neither
    // uses nor frees it afterwards) and starts the detection run.
    void startDetectWithData(char* bytes, int32_t width, int32_t height);
    // Start the synthesis run on an edited photo (RGBA, top row first) and its
    // six points (eye 0 x, y, eye 1 x, y, mouth x, y, work-normalised; longer
    // arrays are read up to the sixth float). Both free `bytes` before they
    // return. From10 follows a detection (`clear` when it had found a face),
    // From12 re-makes a saved face without one.
    void reEnterProcessFrom10(char* bytes, int32_t width, int32_t height, const float* points, bool clear);
    void reEnterProcessFrom12(char* bytes, int32_t width, int32_t height, const float* points);
    // Asks the running run to stop at its next test.
    void cancel() { m_isProcessCancelled = true; }

    // Releases of the detection's buffers when the user gives up on the point
    // editor: cancelProcessAt1 the work image (no points were found),
    // cancelProcessAt2 the work image and the first part search's buffers.
    void cancelProcessAt1();
    void cancelProcessAt2();
    // The 512 x 512 work image of the last detection (4 bytes a pixel, red
    // first, row 0 the bottom of the picture), owned by the engine; null when
    // there is none. Both write 512, 512 into `size` in any case.
    // getImageForDetection follows a detection without a face (the work image
    // of the half turn, its last attempt), getImageAfterDetection one with a
    // face.
    uint32_t* getImageForDetection(int32_t size[2]);
    uint32_t* getImageAfterDetection(int32_t size[2]);

    // Further requests, which the application does not send.

    // The one-pass run: the detection's search through the rotations, then
    // the whole synthesis from the points it found, without an edit step, on
    // the rotation that shows the face. Takes ownership of `bytes` as
    // startDetectWithData does. A photo without a face shows "Cannot find
    // face" (and sends -1 without the alert) and ends as a cancelled run.
    void startProcessWithData(char* bytes, int32_t width, int32_t height);
    // A detection or a one-pass run on a platform image
    // (initPickedImageWithUIImage), or on the image picker's result: its
    // edited image when useEditedPickedImage is set
    // (initEditedPickedImageWithInfo), else the original cut to the picker's
    // crop rectangle (initPickedImageWithInfo).
    void startDetectWithUIImage(const os::Image& image);
    void startProcessWithUIImage(const os::Image& image);
    void startDetectWithImagePickerInfo(const os::ImagePickerInfo& info);
    void startProcessWithImagePickerInfo(const os::ImagePickerInfo& info);
    // Synthesis runs after a detection with a face, on its work image and
    // picked image. params: eye 0 x, y, eye 1 x, y, mouth x, y and at index
    // 6 the edit rotation in radians, by which the synthesis turns the photo.
    // From1: the points are work-normalised; the work image is turned by the
    // rotation about its centre (`clear` first releases the first part
    // search's buffers) and stage 1 runs again from the points. From2: the
    // points are crop-normalised; the work image is turned about the
    // face-crop centre and the crop pyramid with it, stage 1 goes on from
    // the crop images, and the synthesis turns the photo about the crop
    // centre. Without params (or without a picked image) the run ends as a
    // cancelled one.
    void reEnterProcessFrom1(const float* params, bool clear);
    void reEnterProcessFrom2(const float* params);
    // Resamples the work image from the picked image on the caller's thread,
    // then tells the delegate there that no face is shown (-1) and goes idle.
    void refreshProcess();
    // cancelProcessAt1_0 releases nothing; cancelProcessAt2_0 releases the
    // first part search's buffers and keeps the work image.
    void cancelProcessAt1_0();
    void cancelProcessAt2_0();
    // A controller made with init (no output directory) for the caller.
    static std::shared_ptr<LocalSynthesis> synthesis(os::Error* error = nullptr);
    // The process's controller: made with init on the first call that
    // succeeds, then the same one for every call.
    static std::shared_ptr<LocalSynthesis> sharedInstance(os::Error* error = nullptr);
    // Nothing to clear: every buffer of a run is released by the run or by
    // the request that replaces it.
    void clear() { }

    // Photo intake.

    // Renders image's bitmap (as stored, orientation not applied) scaled to
    // size, or to the image's size in points where a side of size is 0, into
    // a new zero-filled C-heap buffer of RGBA pixels, premultiplied, top row
    // first, rows of 4 x width bytes; sides are whole pixels (fractions are
    // dropped). The caller owns *bytes. A size without pixels, or whose
    // bytes do not fit an int32, gives *bytes null and *length 0.
    static void newBytesNewByteLengthFromUIImageBySize(
        char** bytes, int32_t* length, const os::Image& image, os::Size size);
    static void newBytesNewByteLengthFromUIImage(char** bytes, int32_t* length, const os::Image& image);
    // The picked image from a platform image: its bitmap, scaled down so
    // that its shorter side is the face parameters' texture size when it is
    // longer (3000 x 2000 at 512 gives 768 x 512).
    void initPickedImageWithUIImage(const os::Image& image);
    // The picked image from the picker's original image: the crop rectangle
    // (x and y exchanged when the bitmap is turned against the displayed
    // image; the whole bitmap without one), with rendering and rectangle
    // scaled down together when the rectangle's shorter side is longer than
    // the texture size. Window pixels past the bitmap repeat its edge.
    void initPickedImageWithInfo(const os::ImagePickerInfo& info);
    // The picked image from the picker's edited image at its size in points.
    void initEditedPickedImageWithInfo(const os::ImagePickerInfo& info);
    // Each intake releases the picked image it replaces; an image it cannot
    // read leaves no picked image (the detection then finds no face).

    // The picked image and its steps.
    const PickedImage& pickedImage() const { return m_pickedImage; }
    // Adopts `bytes` (not copied) as the picked image; a different image held
    // before is released first.
    void initPickedImageWithData(char* bytes, int32_t width, int32_t height);
    // A rotated copy in a new zero-filled buffer of image.length bytes:
    // angle 1 and 3 the quarter turns (size swapped), 2 the half turn, any
    // other value a plain copy. Nothing is copied (the buffer stays zero)
    // when the size is not positive or `length` does not cover it. `bytes` is
    // null when the buffer cannot be allocated (or `length` is not positive).
    static PickedImage rotatePickedImage(const PickedImage& image, int32_t angle);
    // Frees the picked image when there is one and zeroes the record.
    void releasePickedImage();

    // The name the next saved face gets: the current date and time in the
    // user's locale, short date and medium time, with every character that
    // has no place in a file name (":", "/", ".", spaces) replaced by "-".
    std::string savedFaceName() const;
    // The sandbox's temporary directory, without a trailing "/".
    static std::string getTemporaryDirectory();

    // The edit rotation handed to the synthesis, in radians.
    float editRotation() const { return m_editRotation; }

    // The recognition record every engine step of this controller's runs
    // works on, owned by the controller: what a detection leaves (points,
    // work image, face-crop window) is read from it between runs.
    engine::RecognitionState& recognition() { return *m_recognition; }

private:
    using RunProcedure = void (LocalSynthesis::*)();

    // The controller's own steps, shared by its source files
    // (LocalSynthesis_steps.h); not part of its interface.
    struct Steps;
    Steps steps();

    // Creation steps.
    std::shared_ptr<SynthesisAlertView> initAlertView() const;

    // Thread entries: each runs on its own detached thread, starts the
    // progress alert in alert mode and then runs its procedure.
    void runDetect();
    void runReenter12();
    void runProcess();
    void runReenter1();
    void runReenter2();

    // Run procedures.
    void runDetectProcess();
    void runReenterProcess12();
    void runMainProcess();
    void runReenterProcess1();
    void runReenterProcess2();
    void runRefresh();
    void runRefreshProcess();
    void procAtNoFace();
    void cancelMainProcess();

    // Alert steps, on the main thread.
    void updateUIStartingWork();
    void updateMessage();
    void updateUIEndingWork();
    void updateUICancellingWork();
    void closeAlertView();
    void popupGeneralAlertViewWithMessage(const std::string& message);

    std::atomic<LocalSynthesisDelegate*> m_delegate = nullptr;
    std::atomic<int32_t> m_state = SynthesisState::Idle;
    std::atomic<bool> m_isProcessCancelled = false;
    std::atomic<bool> m_useEditedPickedImage = false;
    std::atomic<bool> m_useAlertDialog = true;
    float m_editRotation = 0;

    mutable std::mutex m_mutex; // guards the shared objects and strings below
    std::shared_ptr<SynthesisAlertView> m_alertView;
    std::shared_ptr<SynthesisActivityIndicator> m_indicatorView;
    std::string m_faceSavedDirectory;
    std::shared_ptr<LocalSynthesisFaceParameter> m_faceParameter;
    std::string m_faceAnimationSettingPath;

    // Touched by the requests and then by their runs, one at a time.
    engine::RecognitionStateOwner m_recognition = engine::makeRecognitionState();
    PickedImage m_pickedImage;
    uint32_t* m_reenterImageData = nullptr;
};
