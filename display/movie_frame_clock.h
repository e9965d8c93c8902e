#pragma once

// When a recording takes its movie frames and what time each carries. The
// first frame is taken at once only within 2/75 s of the start (it then has
// time 0); every later frame, and a first frame that comes later, needs
// 0.06 s since the previous one and carries the milliseconds since the start.
// So a movie runs near 15 frames per second whatever the display's rate. A
// movie ends after 225 frames or once its last frame lies more than 15 s
// after the start. Times are absolute seconds, compared in single precision.

#include <cstdint>

struct MovieFrameClock {
    static constexpr float kFirstFrameWindow = 0.02666667f; // 2/75 s
    static constexpr float kFrameSpacing = 0.06f;
    static constexpr int kMaxFrames = 225;
    static constexpr float kMaxSeconds = 15.0f;

    double startTime = 0; // the recording's start
    double prevTime = 0;  // the last appended frame (the start before one)
    float duration = 0;   // seconds from the start to the last appended frame
    int frames = 0;       // frames appended
    bool firstFrame = true;

    void start(double now)
    {
        startTime = prevTime = now;
        duration = 0;
        frames = 0;
        firstFrame = true;
    }

    float elapsed(double now) const { return float(now - startTime); }
    bool frameDue(double now) const
    {
        return (elapsed(now) <= kFirstFrameWindow && firstFrame) || float(now - prevTime) >= kFrameSpacing;
    }
    int64_t frameTimeMs(double now) const
    {
        const float e = elapsed(now);
        return e <= kFirstFrameWindow ? 0 : int64_t(e * 1000.0f);
    }
    // A frame is being taken: the first-frame window is over.
    void frameTaken() { firstFrame = false; }
    // A frame taken at `now` was appended.
    void frameAppended(double now)
    {
        frameTaken();
        ++frames;
        duration = elapsed(now);
        prevTime = now;
    }
    bool limitReached() const { return frames >= kMaxFrames || duration > kMaxSeconds; }
};
