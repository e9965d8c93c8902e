// Every network client against the answers that used to hold it: a server
// that sends a byte a second (each client ends at its deadline with a time
// out), and bodies that never end or swell when decoded (each client stops
// at its limit with the limit's error).

#include "tests/network/client_loads.h"

#include "os/core/Clock.h"
#include "os/data/TemporaryHome.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace network_test {
namespace {

using test_support::LoopbackServer;
using test_support::Reply;

std::string describe(const LoadEnd& end)
{
    if (!end.ended)
        return "did not end";
    if (!end.error)
        return "ended without error";
    return end.error->domain + " " + std::to_string(end.error->code) + ": " + end.error->localizedDescription();
}

// Moves the virtual clock a second every `realInterval` seconds of real
// time while it lives.
class Ticker {
public:
    Ticker(os::VirtualClock& clock, double realInterval)
        : m_thread([this, &clock, realInterval] {
            while (!m_stop) {
                std::this_thread::sleep_for(std::chrono::duration<double>(realInterval));
                clock.advance(1);
            }
        })
    {
    }
    ~Ticker()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

class NetworkBoundsTest : public ::testing::Test {
protected:
    os::TemporaryHome home; // the ad file cache writes in Caches
    LoopbackServer server;
};

// A byte every 10 ms while the clock moves a second every 10 ms: a byte a
// second on the clients' clock. Nothing ends such a load but its deadline;
// it used to run for ever.
TEST_F(NetworkBoundsTest, EveryClientEndsWithinItsDeadlineAtAByteASecond)
{
    os::VirtualClockScope time;
    Reply slow = Reply::ok(std::string(100000, 's')).inPieces(1, 0.01);
    slow.chunked = true;
    server.on("*", "/slow", slow);
    Ticker ticker(time.clock(), 0.01);
    for (const ClientLoad& client : clientLoads()) {
        SCOPED_TRACE(client.name);
        const os::Date start = os::now();
        const LoadEnd end = client.run(server.url("/slow"), 30);
        const double elapsed = os::now().timeIntervalSince(start);
        EXPECT_TRUE(isTimeOut(end.error)) << describe(end);
        // The ticker moves the clock whether or not the client's loop has
        // run, so on a busy machine the deadline is seen a few ticks late;
        // without a deadline the load would run to the real-time cap
        // (thousands of clock seconds).
        EXPECT_LE(elapsed, client.deadline * 1.25 + 5);
    }
}

TEST_F(NetworkBoundsTest, EveryClientStopsAnEndlessBodyAndAGzipBombAtItsLimit)
{
    server.on("*", "/endless", Reply::endless());
    server.on("*", "/bomb", Reply::gzipBomb(uint64_t(1) << 30));
    for (const ClientLoad& client : clientLoads()) {
        for (const char* path : {"/endless", "/bomb"}) {
            SCOPED_TRACE(client.name + " " + path);
            const LoadEnd end = client.run(server.url(path), 60);
            EXPECT_TRUE(isTooLong(end.error)) << describe(end);
        }
    }
}

}
}
