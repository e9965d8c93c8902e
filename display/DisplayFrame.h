#pragma once

// The display's frame and input: each frame of the GL view advances the
// clock and the animation director, draws the face, its particles and the
// plate, stops and starts the voices from the director's event logs and
// lets the capture take its step. Touches on the face and the
// accelerometer go to the director; a touch on the bars' zones brings the
// bars back. Sleep stops the frame loop, waking starts it unless the picker
// or a share screen is up. Main thread.
//
// A part of the display screen (ZuTDisplayViewController.h lists them),
// above DisplayStage.

#include "display/DisplayStage.h"
#include "display/tap_tracker.h"

#include "os/services/Accelerometer.h"

#include <array>

class DisplayFrame : public DisplayStage, public EAGLViewDelegate, public os::AccelerometerDelegate {
public:
    using DisplayStage::DisplayStage;
    ~DisplayFrame() override;

    // The application resigns and regains the active state.
    void procBeforeSleep();
    void procAfterSleep();

    // EAGLViewDelegate
    void setupView_del(EAGLView& view) override;
    void drawView_del(EAGLView& view) override;
    bool stepView_del(EAGLView& view) override;
    void renderView_del(EAGLView& view) override;

    // Touches on the screen's view (the GL view passes its touches on).
    void touchesBegan(const os::TouchSet& touches, const os::Event& event) override;
    void touchesMoved(const os::TouchSet& touches, const os::Event& event) override;
    void touchesEnded(const os::TouchSet& touches, const os::Event& event) override;
    void touchesCancelled(const os::TouchSet& touches, const os::Event& event) override;

    void accelerometerDidAccelerate(os::Accelerometer& accelerometer, const os::Acceleration& sample) override;

protected:
    // The frame's director step (tests raise the blood triggers after it).
    virtual void updateAnimation();

    TapTracker m_tap;

private:
    void addBlood();
    // A frame's state (clock, director, particles, voices), then its
    // drawing, which reads that state and changes none of it.
    void step();
    void draw();
    // The voices the director's event logs stop and start in this frame.
    void stopSounds();
    void playSounds();
    os::Point normalisedTouch(const os::TouchSet& touches);
    void touchedAtTopbarArea();

    std::array<float, 3> m_accl{};
};
