#pragma once

// The one synthesis controller of the root: made once, by the start-up
// thread or by a face request that comes before it, whichever is first, and
// configured for the application (no progress dialog of its own, the
// model's sizes and levels). Also the random seed of the faces made. Any
// thread.

#include "engine/synthesis/LocalSynthesis.h"

#include "os/core/Error.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class SynthesisStarter {
public:
    // Makes and configures the controller, reporting to `delegate`, unless
    // it exists; returns it, or null when it cannot be made (the error is
    // kept, and the next call tries again). A controller made before
    // setDrillEyes(true) keeps drill eyes off.
    std::shared_ptr<LocalSynthesis> start(LocalSynthesisDelegate* delegate);
    // The controller, or null before it exists.
    std::shared_ptr<LocalSynthesis> synthesis() const;
    // Why the last attempt failed.
    os::Error startError() const;

    void setDrillEyes(bool drillEyes) { m_drillEyes = drillEyes; }

    int32_t seed() const { return m_seed; }
    void setSeed(int32_t seed) { m_seed = seed; }
    // The seed for the next face: one more than the last.
    int32_t nextSeed() { return ++m_seed; }

private:
    mutable std::mutex m_mutex; // guards m_synthesis and m_startError
    std::shared_ptr<LocalSynthesis> m_synthesis;
    os::Error m_startError;
    std::atomic<int32_t> m_seed = 0;
    std::atomic<bool> m_drillEyes = false;
};
