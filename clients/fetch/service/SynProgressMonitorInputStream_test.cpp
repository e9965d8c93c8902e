/*
 * Checks when, on which thread and with what values a monitored stream reports its reads, using
 * in-memory data streams and one that fails. monitored() wires a stream to a Heard record, and
 * each test then reads and compares what was recorded. Reads on the test's own thread can be
 * checked straight away, while reads on another thread need the test to run its run loop before
 * anything arrives.
 */
#include "clients/fetch/service/SynProgressMonitorInputStream.h"

#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

#include <thread>

using test_support::runLoopUntil;

namespace {

// A stream that fails every read.
class FailingStream final : public os::InputStream {
public:
    int64_t read(uint8_t*, size_t) override { return -1; }
};

// What the delegate heard, on which thread.
struct Heard {
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    std::string bytes;
    std::vector<std::thread::id> threads;
};

// The selectors hold the record strongly while the delegate is a weak reference to it, so the
// stream itself keeps its delegate alive. A test that wants the delegate gone must therefore reset
// it; dropping its own pointer is not enough.
std::shared_ptr<SynProgressMonitorInputStream> monitored(
    std::shared_ptr<os::InputStream> inner, uint64_t total, const std::shared_ptr<Heard>& heard)
{
    auto stream = SynProgressMonitorInputStream::inputStreamWithStream(std::move(inner), total);
    stream->setMonitorDelegate(heard);
    stream->setMonitorSelector([heard](SynProgressMonitorInputStream&, uint64_t read, uint64_t size) {
        heard->progress.emplace_back(read, size);
        heard->threads.push_back(std::this_thread::get_id());
    });
    stream->setReadSelector([heard](SynProgressMonitorInputStream&, const uint8_t* bytes, uint64_t length) {
        heard->bytes.append(reinterpret_cast<const char*>(bytes), length);
        heard->threads.push_back(std::this_thread::get_id());
    });
    return stream;
}

TEST(SynProgressMonitorInputStream, ReadsOnTheCreatingThreadAreToldBeforeReadReturns)
{
    auto heard = std::make_shared<Heard>();
    auto stream = monitored(std::make_shared<os::DataInputStream>(os::Bytes{'a', 'b', 'c', 'd', 'e'}), 5, heard);
    stream->open();
    uint8_t buffer[3];
    ASSERT_EQ(stream->read(buffer, 3), 3);
    EXPECT_EQ(heard->progress, (std::vector<std::pair<uint64_t, uint64_t>>{{3, 5}}));
    EXPECT_EQ(heard->bytes, "abc");
    ASSERT_EQ(stream->read(buffer, 3), 2);
    // The end and a failure are neither told nor counted.
    EXPECT_EQ(stream->read(buffer, 3), 0);
    // Shares the record of the first stream, so a wrongly reported failure would show up as an
    // extra progress entry with the total 9.
    auto failing = monitored(std::make_shared<FailingStream>(), 9, heard);
    EXPECT_EQ(failing->read(buffer, 3), -1);
    EXPECT_EQ(failing->numBytesRead(), 0u);
    EXPECT_EQ(heard->progress, (std::vector<std::pair<uint64_t, uint64_t>>{{3, 5}, {5, 5}}));
    EXPECT_EQ(heard->bytes, "abcde");
    EXPECT_EQ(stream->numBytesRead(), 5u);
}

TEST(SynProgressMonitorInputStream, ReadsElsewhereAreToldLaterOnTheCreatingThread)
{
    auto heard = std::make_shared<Heard>();
    os::Bytes data(1000);
    // The letters repeat every 26 bytes, which does not divide 300, so the chunks start with
    // different letters (a, o, c, q) and swapped chunks would be noticed.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>('a' + i % 26);
    auto stream = monitored(std::make_shared<os::DataInputStream>(data), data.size(), heard);
    stream->open();
    std::thread reader([stream] {
        uint8_t buffer[300];
        while (stream->read(buffer, sizeof buffer) > 0) {
            // The reader reuses its buffer at once.
            std::fill(std::begin(buffer), std::end(buffer), 0);
        }
    });
    // This thread has not run its run loop yet, so the deliveries are still waiting after the
    // reader has ended.
    reader.join();
    EXPECT_TRUE(heard->progress.empty());
    // 1000 bytes in reads of up to 300 make four reports: 300, 300, 300 and 100 bytes. Both
    // records are awaited because the two selectors fill them separately.
    ASSERT_TRUE(runLoopUntil([&] { return heard->progress.size() == 4 && heard->bytes.size() == 1000; }));
    EXPECT_EQ(heard->progress,
        (std::vector<std::pair<uint64_t, uint64_t>>{{300, 1000}, {600, 1000}, {900, 1000}, {1000, 1000}}));
    EXPECT_EQ(heard->bytes, std::string(data.begin(), data.end()));
    for (auto thread : heard->threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST(SynProgressMonitorInputStream, WithoutSelectorsOrDelegateReadsOnlyCount)
{
    auto stream = SynProgressMonitorInputStream::inputStreamWithStream(
        std::make_shared<os::DataInputStream>(os::Bytes{1, 2, 3}), 3);
    // A live delegate, so that only the selectors are missing here.
    auto delegate = std::make_shared<int>(0);
    stream->setMonitorDelegate(delegate);
    stream->open();
    uint8_t buffer[8];
    EXPECT_EQ(stream->read(buffer, 8), 3);
    EXPECT_EQ(stream->numBytesRead(), 3u);
    EXPECT_EQ(stream->length(), 3u);

    // A delegate that is gone hears nothing.
    auto heard = std::make_shared<Heard>();
    auto orphan = monitored(std::make_shared<os::DataInputStream>(os::Bytes{1, 2}), 2, heard);
    orphan->setMonitorDelegate(std::weak_ptr<void>());
    orphan->open();
    EXPECT_EQ(orphan->read(buffer, 8), 2);
    EXPECT_TRUE(heard->progress.empty());
}

}
