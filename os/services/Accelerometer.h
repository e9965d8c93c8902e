#pragma once

#include <memory>

// The device's accelerometer. A desktop machine has none, so it sends
// nothing by itself; tests (and the automation driver) feed it samples,
// which reach the delegate on the main run loop as a real sensor's would.

namespace os {

class Accelerometer;

// One sample, in g along the screen's axes, and its time in seconds
// (os::now()).
struct Acceleration {
    double x = 0;
    double y = 0;
    double z = 0;
    double timestamp = 0;
};

class AccelerometerDelegate {
public:
    AccelerometerDelegate() = default;
    // A copy is a delegate of its own, with its own lifetime.
    AccelerometerDelegate(const AccelerometerDelegate&) { }
    AccelerometerDelegate& operator=(const AccelerometerDelegate&) { return *this; }
    virtual ~AccelerometerDelegate() = default;
    virtual void accelerometerDidAccelerate(Accelerometer&, const Acceleration&) { }

    // Expires when the delegate goes: whoever takes a delegate's place and
    // passes samples on to it learns here whether it is still there.
    std::weak_ptr<void> lifetime() const { return m_lifetime; }

private:
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

class Accelerometer {
public:
    static Accelerometer& shared();

    // Not owned; the delegate clears itself before it goes. Main thread.
    AccelerometerDelegate* delegate() const { return m_delegate; }
    void setDelegate(AccelerometerDelegate* delegate) { m_delegate = delegate; }

    // How often the delegate wants samples, in seconds (kept for the
    // caller; fed samples arrive as they are fed).
    double updateInterval() const { return m_updateInterval; }
    void setUpdateInterval(double seconds) { m_updateInterval = seconds; }

    // Hands `sample` to the delegate on the main run loop (stamped with the
    // current time when its timestamp is 0). Safe from any thread; a sample
    // that arrives while there is no delegate is dropped.
    void feed(Acceleration sample);

private:
    AccelerometerDelegate* m_delegate = nullptr;
    double m_updateInterval = 0.1;
};

}
