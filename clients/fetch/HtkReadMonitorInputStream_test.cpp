/*
 * Reads short streams through the monitor and records what its delegate is told, and on which
 * thread. monitored() sets a Reads object as the delegate; the tests then read on the creating
 * thread, on another thread, and with the delegate missing or gone.
 */
#include "clients/fetch/HtkReadMonitorInputStream.h"

#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// A stream that fails on its first read.
class FailingStream final : public os::InputStream {
public:
    int64_t read(uint8_t*, size_t) override { return -1; }
};

struct Reads {
    std::vector<std::string> texts;
    std::vector<std::shared_ptr<os::Thread>> threads;
};

std::shared_ptr<HtkReadMonitorInputStream> monitored(
    std::shared_ptr<os::InputStream> stream, const std::shared_ptr<Reads>& reads)
{
    auto monitor = HtkReadMonitorInputStream::inputStreamWithStream(std::move(stream));
    monitor->setReadDelegate(reads);
    // Captures a raw pointer: a shared one would keep the delegate alive inside the monitor, and
    // the test that drops it could not see it expire. The selector is called only while the
    // delegate exists, so the pointer is valid there.
    monitor->setReadSelector([reads = reads.get()](HtkReadMonitorInputStream&, const uint8_t* bytes, int64_t length) {
        reads->texts.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
        reads->threads.push_back(os::Thread::current());
    });
    return monitor;
}

}

TEST(HtkReadMonitorInputStream, ReadsOnTheCreatingThreadAreToldBeforeReadReturns)
{
    auto reads = std::make_shared<Reads>();
    auto stream = monitored(std::make_shared<os::DataInputStream>(os::Bytes{'a', 'b', 'c', 'd', 'e'}), reads);
    stream->open();
    EXPECT_EQ(stream->length(), 5u);
    // Room for three bytes with five to read: the reads give 3, 2 and 0, and the last one is not
    // reported.
    uint8_t buffer[3];
    EXPECT_EQ(stream->read(buffer, 3), 3);
    EXPECT_EQ(reads->texts, std::vector<std::string>{"abc"});
    EXPECT_EQ(stream->read(buffer, 3), 2);
    EXPECT_EQ(stream->read(buffer, 3), 0);
    EXPECT_EQ(reads->texts, (std::vector<std::string>{"abc", "de"}));
    EXPECT_EQ(stream->status(), os::InputStream::Status::AtEnd);

    // Shares `reads` with the first stream, so a report of the failed read would raise the count
    // above 2.
    auto failing = monitored(std::make_shared<FailingStream>(), reads);
    EXPECT_EQ(failing->read(buffer, 3), -1);
    EXPECT_EQ(reads->texts.size(), 2u);
}

TEST(HtkReadMonitorInputStream, ReadsOnOtherThreadsArriveLaterAsCopiesOnTheCreatingThread)
{
    auto reads = std::make_shared<Reads>();
    auto stream = monitored(std::make_shared<os::DataInputStream>(os::Bytes{'x', 'y', 'z'}), reads);
    stream->open();
    std::thread reader([&] {
        uint8_t buffer[8];
        EXPECT_EQ(stream->read(buffer, sizeof buffer), 3);
        // The reader reuses its buffer at once; the delegate has a copy.
        std::memset(buffer, '!', sizeof buffer);
        EXPECT_EQ(stream->read(buffer, sizeof buffer), 0);
    });
    reader.join();
    // The delivery is still queued: it needs this thread's run loop, which has not run since the
    // read.
    EXPECT_TRUE(reads->texts.empty());
    ASSERT_TRUE(test_support::runLoopUntil([&] { return !reads->texts.empty(); }));
    EXPECT_EQ(reads->texts, std::vector<std::string>{"xyz"});
    EXPECT_EQ(reads->threads[0], os::Thread::current());
}

TEST(HtkReadMonitorInputStream, WithoutADelegateItIsTheWrappedStream)
{
    auto inner = std::make_shared<os::DataInputStream>(os::Bytes{'q'});
    auto stream = HtkReadMonitorInputStream::inputStreamWithStream(inner);
    // A selector alone is not enough; with no delegate set, FAIL() must not be reached.
    stream->setReadSelector([](HtkReadMonitorInputStream&, const uint8_t*, int64_t) { FAIL(); });
    stream->open();
    EXPECT_EQ(inner->status(), os::InputStream::Status::Open);
    uint8_t byte = 0;
    EXPECT_EQ(stream->read(&byte, 1), 1);
    EXPECT_EQ(byte, 'q');
    stream->close();
    EXPECT_EQ(inner->status(), os::InputStream::Status::Closed);

    // A delegate that went away is not called either.
    auto reads = std::make_shared<Reads>();
    auto gone = monitored(std::make_shared<os::DataInputStream>(os::Bytes{'r'}), reads);
    // Drops the last owner, so the monitor's weak pointer has expired by the time of the read.
    reads.reset();
    gone->open();
    EXPECT_EQ(gone->read(&byte, 1), 1);
}
