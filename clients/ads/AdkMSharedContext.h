#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// What the ad objects and mediation share in the process: the ad session id
// and the sequence number that both the mediation ad URLs ("seq_num") and
// the mediation pings carry, so that the numbers of both interleave in the
// order they were taken.
class AdkMSharedContext {
public:
    // Made on first use; safe from any thread.
    static AdkMSharedContext& sharedInstance();
    // Lets the shared context go: the next sharedInstance() numbers from 1
    // again (tests; a new process starts so).
    static void releaseSharedInstance();

    // The ad statistics' session id, read on every call. Main thread.
    uint64_t sessionId() const;
    // The current number as decimal text ("1" first), then counts on
    // (after 4294967295 comes 0). Thread-safe.
    std::string getSeqNumAndIncrement();

private:
    std::mutex m_mutex;
    uint32_t m_seqNum = 1;
};
