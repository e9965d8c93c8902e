#pragma once

// Loading the display's face: a curtain (the wall, with a spinner) covers
// the screen while the loading thread reads the face package, the main
// thread creates the face through the face player in the GL view's context,
// the loading thread prepares the photo plate, and the main thread uploads
// it, loads the face parts, starts the frame loop and slides the curtain
// away. Failures report once to the delegate, draw nothing and leave no
// face. `terminateGL` releases what the loading made with the GL view.
// Main thread, apart from the loading thread's steps.
//
// A part of the display screen (ZuTDisplayViewController.h lists them),
// above DisplayStage.

#include "display/DisplayStage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class DisplayFaceLoading : public DisplayStage {
public:
    using DisplayStage::DisplayStage;

    // The face player's answer to creating the face (-1 before).
    int32_t createFaceResult() const { return m_createFaceResult; }

    // Releases the face parts, the GL view (stopped, gate closed, removed),
    // the item textures, the face and the plate texture, before the screen
    // goes.
    void terminateGL();

protected:
    // The curtain over the screen, then the loading thread.
    void putWallView();
    void initData();

    // The face's eye distance, the scale of its particles.
    float m_faceScale = 0;

private:
    void initDataProc();
    void createFaceProc();
    void initDataNext();
    void initDataFailed();
    void reportLoadError(const std::string& message);
    void initViewFinished();
    void initDataNextNext();
    void startAnimation();

    std::shared_ptr<os::View> m_wallView;
    uint8_t* m_faceDataBuf = nullptr;
    size_t m_faceDataLength = 0;
    std::vector<uint8_t> m_bgDataBuf2;
    uint32_t m_backgroundTexture2 = UINT32_MAX;
    int32_t m_createFaceResult = -1;
    bool m_loadReported = false;
};
