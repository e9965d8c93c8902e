/*
 * Passes fed samples from any thread to the delegate on the main thread.
 */
#include "os/services/Accelerometer.h"

#include "os/core/Clock.h"
#include "os/core/Thread.h"

namespace os {

Accelerometer& Accelerometer::shared()
{
    static Accelerometer accelerometer;
    return accelerometer;
}

void Accelerometer::feed(Acceleration sample)
{
    // Stamped before the hand-over, so waiting for the main thread does not shift the time.
    if (sample.timestamp == 0)
        sample.timestamp = now().secondsSinceReferenceDate();
    performOnMainThread(
        [this, sample] {
            // Read when the block runs, so a delegate cleared meanwhile is not called.
            if (m_delegate)
                m_delegate->accelerometerDidAccelerate(*this, sample);
        },
        false);
}

}
