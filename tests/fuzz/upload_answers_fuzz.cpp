// The resumable upload fetcher meets any sequence of answers: statuses
// (308 with or without a Range, a new Location, successes, failures) in any
// order, from the initial request on, the answers after the first repeated
// for as long as the fetcher asks (a server that never gives up). Whatever
// comes, the upload ends with exactly one report, every chunk it sends is a
// true slice of the body ("bytes A-B/N" with B-A+1 bytes, B below N, or the
// offset query "bytes */N"), and it sends a bounded number of requests:
// each Range of the sequence can move the server on once, and between two
// moves at most MaxAnswersWithoutProgress answers go by. Its waits run on a
// virtual clock.
#include "clients/fetch/HtkHTTPUploadFetcher.h"
#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/run_loop_wait.h"

#include <charconv>
#include <mutex>

using fuzz::check;
using test_support::Reply;

namespace {

constexpr int Statuses[] = {308, 308, 308, 200, 201, 500, 503, 404};

struct Script {
    std::mutex mutex;
    std::vector<Reply> answers;
    uint64_t length = 0;
    int requests = 0;
    bool sliceFaults = false;
};

Script& script()
{
    static Script s;
    return s;
}

std::optional<uint64_t> number(std::string_view text)
{
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? std::optional(value) : std::nullopt;
}

// Whether a PUT is the offset query or a true slice of the body.
bool isTrueChunk(const test_support::RecordedRequest& request, uint64_t length)
{
    std::string range = request.header("Content-Range").value_or("");
    std::string suffix = "/" + std::to_string(length);
    if (!range.starts_with("bytes ") || !range.ends_with(suffix))
        return false;
    std::string_view span = std::string_view(range).substr(6, range.size() - 6 - suffix.size());
    if (span == "*")
        return request.body.empty();
    size_t dash = span.find('-');
    auto first = number(span.substr(0, dash));
    auto last = dash == std::string_view::npos ? std::nullopt : number(span.substr(dash + 1));
    return first && last && *first <= *last && *last < length && request.body.size() == *last - *first + 1 &&
        request.header("Content-Length") == std::to_string(request.body.size());
}

test_support::LoopbackServer& server()
{
    static auto* loopback = [] {
        auto* s = new test_support::LoopbackServer;
        auto answer = [](const test_support::RecordedRequest& request) {
            auto& current = script();
            std::lock_guard lock(current.mutex);
            ++current.requests;
            if (request.method == "PUT" && !isTrueChunk(request, current.length))
                current.sliceFaults = true;
            if (current.answers.empty())
                return Reply::text(500, "no script");
            // The first answer is the initial request's; the rest repeat.
            size_t count = current.answers.size();
            size_t index = static_cast<size_t>(current.requests - 1);
            if (index >= count)
                index = count == 1 ? 0 : 1 + (index - 1) % (count - 1);
            return current.answers[index];
        };
        for (const char* path : {"/initial", "/s", "/t"})
            s->on("*", path, answer);
        return s;
    }();
    return *loopback;
}

// Four bytes an answer: the status, what it carries, and the two ends of
// its Range (in hundreds of bytes).
std::vector<Reply> answersFrom(const uint8_t* data, size_t size)
{
    std::vector<Reply> answers;
    for (size_t i = 0; i + 4 <= size && answers.size() < 40; i += 4) {
        Reply reply;
        reply.status = Statuses[data[i] % std::size(Statuses)];
        uint8_t flags = data[i + 1];
        if (flags & 1)
            reply.header(
                "Range", "bytes=" + std::to_string(data[i + 2] * 100) + "-" + std::to_string(data[i + 3] * 100));
        if (flags & 2)
            reply.header("Range", std::string(reinterpret_cast<const char*>(data + i + 2), 2));
        if (flags & 4)
            reply.header("Location", server().url(flags & 8 ? "/t" : "/s"));
        if (flags & 16)
            reply.header("Location", "no url");
        answers.push_back(reply);
    }
    return answers;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    uint64_t length = 1 + data[0] * 40;
    uint64_t chunkSize = 1 + data[1] * 20;
    auto answers = answersFrom(data + 2, size - 2);
    size_t scripted = answers.size();
    {
        auto& current = script();
        std::lock_guard lock(current.mutex);
        current.answers = std::move(answers);
        current.length = length;
        current.requests = 0;
        current.sliceFaults = false;
    }
    server().clearRequests();
    os::VirtualClockScope clock;
    auto body = std::make_shared<const os::Bytes>(length, 'm');
    // A head the transport cannot read ends by the time-out.
    os::UrlRequest request(*os::Url::parse(server().url("/initial")), 2);
    auto fetcher = HtkHTTPUploadFetcher::uploadFetcherWithRequest(request, body, "video/mov", chunkSize, nullptr);
    fetcher->setPostData(os::Bytes{'<', 'e', '/', '>'});
    int reports = 0;
    fetcher->beginFetchWithCompletionHandler([&](const HtkHTTPFetcher::Data&, const os::Error*) { ++reports; });
    // The virtual clock moves on whenever nothing arrives, and at once while
    // the upload waits out a pause with nothing in flight (a real wait there
    // only slows the run: a long script costs seconds an input).
    bool ended = false;
    for (int step = 0; step < 2000 && !ended; ++step) {
        test_support::runLoopUntil([&] { return reports > 0 || fetcher->isBackingOff(); }, 0.05);
        ended = reports > 0;
        if (!ended)
            os::RunLoop::current()->advanceVirtualTime(clock.clock(), 0.5);
    }
    check(ended, "the upload never ended");
    // Anything more it would still do comes on the next passes.
    test_support::runLoopUntil([] { return false; }, 0.002);
    check(reports == 1, "the upload reported more than once");
    auto& current = script();
    std::lock_guard lock(current.mutex);
    check(!current.sliceFaults, "a chunk that is not a slice of the body");
    const int bound = 1 + static_cast<int>(scripted + 1) * HtkUploadChunkSequence::MaxAnswersWithoutProgress;
    check(current.requests <= bound, "more requests than the answers allow");
    return 0;
}
