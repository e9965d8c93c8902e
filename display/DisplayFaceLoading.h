#pragma once

// Loading the display's face: a curtain (the wall, with a spinner) covers
// the screen while the loading thread reads the face package, the main
// thread creates the face through the face player in the GL view's context,
// the loading thread prepares the photo plate, and the main thread uploads
// it, loads the face parts, starts the frame loop and slides the curtain
// away. Failures report once to the delegate, draw nothing and leave no
// face. `terminateGL` releases what the loading made with the GL view.
// Main thread, apart from the loading thread's steps. A part the display's
// stage holds.

#include "display/DisplayBars.h"
#include "display/DisplaySounds.h"
#include "display/EAGLView.h"
#include "display/ZuTDisplayViewControllerDelegate.h"
#include "display/display_frame_clock.h"

#include "os/ui/View.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class DisplayFaceLoading {
public:
    // What the loading acts on, the screen's.
    struct Screen {
        // The GL view; terminateGL lets it go.
        std::shared_ptr<EAGLView>& glView;
        ZuTDisplayViewControllerDelegate* const& delegate;
        DisplayBars& bars;
        DisplaySounds& sounds;
        DisplayFrameClock& clock;
        // Set once the face runs.
        bool& faceRunning;
        // The screen's view, for the curtain.
        std::function<os::View&()> view;
        // `step` made to run only while the screen lives.
        std::function<std::function<void()>(std::function<void()>)> whileAlive;
        // The screen kept alive while the loading thread runs.
        std::function<std::shared_ptr<void>()> keepAlive;
    };

    explicit DisplayFaceLoading(Screen screen);
    DisplayFaceLoading(const DisplayFaceLoading&) = delete;
    DisplayFaceLoading& operator=(const DisplayFaceLoading&) = delete;

    // The face player's answer to creating the face (-1 before).
    int32_t createFaceResult() const { return m_createFaceResult; }

    // Releases the face parts, the GL view (stopped, gate closed, removed),
    // the item textures, the face and the plate texture, before the screen
    // goes.
    void terminateGL();

    // The curtain over the screen, then the loading thread.
    void putWallView();
    void initData();

    // The face's eye distance, the scale of its particles.
    float faceScale() const { return m_faceScale; }

private:
    void initDataProc();
    void createFaceProc();
    void initDataNext();
    void initDataFailed();
    void reportLoadError(const std::string& message);
    void initViewFinished();
    void initDataNextNext();
    void startAnimation();

    Screen m_screen;
    float m_faceScale = 0;
    std::shared_ptr<os::View> m_wallView;
    uint8_t* m_faceDataBuf = nullptr;
    size_t m_faceDataLength = 0;
    std::vector<uint8_t> m_bgDataBuf2;
    uint32_t m_backgroundTexture2 = UINT32_MAX;
    int32_t m_createFaceResult = -1;
    bool m_loadReported = false;
};
