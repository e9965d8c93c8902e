#pragma once

// The display's frame and input, a part the screen holds: each frame of the
// GL view advances the clock and the animation director, draws the face, its
// particles and the plate, stops and starts the voices from the director's
// event logs and lets the capture take its step. Touches on the face and the
// accelerometer go to the director; a touch on the bars' zones brings the
// bars back. Sleep stops the frame loop, waking starts it unless the picker
// or a share screen is up. Main thread.

#include "display/DisplayStage.h"
#include "display/EAGLView.h"
#include "display/tap_tracker.h"

#include "os/services/Accelerometer.h"
#include "os/ui/Touch.h"

#include <array>
#include <functional>

namespace os {
class Event;
class View;
}

class DisplayFrame : public EAGLViewDelegate, public os::AccelerometerDelegate {
public:
    // What the frame acts on, the screen's.
    struct Screen {
        // The screen's view, whose bounds the touches are measured in.
        std::function<os::View&()> view;
        // The frame's director step (by default updateAnimation; tests
        // raise the blood triggers after it).
        std::function<void()> directorStep;
    };

    DisplayFrame(DisplayStage& stage, Screen screen);
    ~DisplayFrame() override;
    DisplayFrame(const DisplayFrame&) = delete;
    DisplayFrame& operator=(const DisplayFrame&) = delete;

    // The application resigns and regains the active state.
    void procBeforeSleep();
    void procAfterSleep();

    // EAGLViewDelegate
    void setupView_del(EAGLView& view) override;
    void drawView_del(EAGLView& view) override;
    bool stepView_del(EAGLView& view) override;
    void renderView_del(EAGLView& view) override;

    // Touches on the screen's view (the GL view passes its touches on).
    void touchesBegan(const os::TouchSet& touches);
    void touchesMoved(const os::TouchSet& touches);
    void touchesEnded();
    // No tap is under way.
    void forgetTap() { m_tap.prepared = false; }

    void accelerometerDidAccelerate(os::Accelerometer& accelerometer, const os::Acceleration& sample) override;

    // The director's step with this frame's clock, touch and tilt; the
    // director enables and disables the main bar's shuffle.
    void updateAnimation();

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

    DisplayStage& m_stage;
    Screen m_screen;
    TapTracker m_tap;
    std::array<float, 3> m_accl{};
};
