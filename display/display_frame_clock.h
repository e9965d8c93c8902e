#pragma once

// The display's animation clock: absolute seconds of the start, the last
// frame and this frame, and the durations since the start that the
// director steps with. Starting sets the times only: the durations keep
// their values until the next frame.

struct DisplayFrameClock {
    double startTime = 0;
    double prevTime = 0;
    double currentTime = 0;
    float prevDuration = 0;    // seconds from the start to the last frame
    float currentDuration = 0; // seconds from the start to this frame

    void start(double now) { startTime = prevTime = currentTime = now; }

    // A new frame at `now`.
    void tick(double now)
    {
        prevTime = currentTime;
        currentTime = now;
        prevDuration = float(prevTime - startTime);
        currentDuration = float(currentTime - startTime);
    }

    // The director's step: this frame's duration less the last one's.
    float step() const { return currentDuration - prevDuration; }
};
