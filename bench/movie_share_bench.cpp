// A 100 MB movie shared from its file over loopback, the way the movie
// screen shares it: to the video site (the entry with the open file, the
// resumable upload in chunks of 1 MiB) and to the social network (the
// multipart post with the file read while it is sent), beside curl sending
// the same file (`curl -T` PUT, `curl -F` POST of the same parts). Each
// iteration runs the four in turn; the counters give the median time of
// each with the fastest and slowest run (_low, _high), the speed ratios
// (curl's time / ours: 0.5 is half curl's speed) and the peak memory: for
// the application the growth of its resident set during the upload, for
// curl the high-water mark of its whole process.
//
// The server runs in a process of its own and throws the bodies away, so
// that neither its buffers nor a copy of the movie count in the figures.

#include "bench/process_memory.h"
#include "bench/spread.h"
#include "bench/tool_memory.h"
#include "clients/fetch/service/SynServiceVideoSite.h"
#include "os/core/RunLoop.h"
#include "share/ShareSocialUpload.h"
#include "share/video_site_share.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// A namespace of its own: the benchmarks are compiled several to a unit.
namespace movie_share_bench {

constexpr uint64_t MovieLength = 100 * 1000 * 1000;

bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

std::string headerValue(const std::string& head, std::string_view name)
{
    size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        if (head.size() >= at + name.size() + 1 && strncasecmp(head.data() + at, name.data(), name.size()) == 0 &&
            head[at + name.size()] == ':') {
            size_t from = head.find_first_not_of(' ', at + name.size() + 1);
            size_t to = head.find("\r\n", at);
            return from == std::string::npos || from > to ? std::string() : head.substr(from, to - from);
        }
    }
    return {};
}

std::string answer(int status, std::string_view reason, const std::string& headers, std::string_view body = {})
{
    return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n" + headers +
        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// The answer to one request whose body was read and thrown away.
std::string route(const std::string& head, int port)
{
    const std::string requestLine = head.substr(0, head.find("\r\n"));
    if (requestLine.starts_with("POST /upload "))
        return answer(200, "OK", "Location: http://127.0.0.1:" + std::to_string(port) + "/session\r\n");
    if (requestLine.starts_with("PUT /session ")) {
        // "bytes A-B/N": 308 up to B until the last chunk is in.
        std::string range = headerValue(head, "Content-Range");
        size_t dash = range.find('-');
        size_t slash = range.find('/');
        if (dash == std::string::npos || slash == std::string::npos)
            return answer(400, "Bad Request", "");
        uint64_t last = std::stoull(range.substr(dash + 1, slash - dash - 1));
        uint64_t total = std::stoull(range.substr(slash + 1));
        if (last + 1 >= total)
            return answer(201, "Created", "Content-Type: application/atom+xml\r\n", "<entry/>");
        return answer(308, "Resume Incomplete", "Range: bytes=0-" + std::to_string(last) + "\r\n");
    }
    if (requestLine.starts_with("POST /me/videos"))
        return answer(200, "OK", "Content-Type: text/javascript\r\n", "{\"id\":\"7\"}");
    if (requestLine.starts_with("PUT /whole "))
        return answer(200, "OK", "");
    return answer(404, "Not Found", "");
}

// Serves one connection's requests in turn until the client closes it.
void serveConnection(int fd, int port)
{
    std::string pending;
    std::vector<char> block(1 << 20);
    auto fill = [&] {
        ssize_t count = ::read(fd, block.data(), block.size());
        if (count > 0)
            pending.append(block.data(), static_cast<size_t>(count));
        return count > 0;
    };
    for (;;) {
        size_t end;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
            if (!fill()) {
                ::close(fd);
                return;
            }
        }
        const std::string head = pending.substr(0, end + 2);
        pending.erase(0, end + 4);
        if (strcasecmp(headerValue(head, "Expect").c_str(), "100-continue") == 0)
            writeAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        std::string length = headerValue(head, "Content-Length");
        uint64_t remaining = length.empty() ? 0 : std::stoull(length);
        uint64_t taken = std::min<uint64_t>(remaining, pending.size());
        pending.erase(0, taken);
        remaining -= taken;
        while (remaining > 0) {
            ssize_t count = ::read(fd, block.data(), std::min<uint64_t>(block.size(), remaining));
            if (count <= 0) {
                ::close(fd);
                return;
            }
            remaining -= static_cast<uint64_t>(count);
        }
        if (!writeAll(fd, route(head, port))) {
            ::close(fd);
            return;
        }
    }
}

// A server on a loopback port in a child process, ended with this process.
class DiscardServer {
public:
    DiscardServer()
    {
        int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener, 64) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_pid = fork();
        if (m_pid == 0) {
            for (;;) {
                int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0)
                    std::thread(serveConnection, connection, m_port).detach();
            }
        }
        ::close(listener);
    }
    ~DiscardServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    DiscardServer(const DiscardServer&) = delete;
    DiscardServer& operator=(const DiscardServer&) = delete;

    bool isRunning() const { return m_pid > 0; }
    std::string url(std::string_view path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
    }

private:
    int m_port = 0;
    pid_t m_pid = -1;
};

class MovieFile {
public:
    MovieFile()
        : m_path(std::filesystem::temp_directory_path() /
              ("vesperine_movie_share_bench_" + std::to_string(getpid()) + ".mov"))
    {
        std::ofstream out(m_path, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (uint64_t written = 0; written < MovieLength; written += block.size()) {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<char>((written + i) * 31 + ((written + i) >> 9));
            out.write(
                block.data(), static_cast<std::streamsize>(std::min<uint64_t>(block.size(), MovieLength - written)));
        }
    }
    ~MovieFile() { std::filesystem::remove(m_path); }
    const std::string path() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

uint64_t mebibytesToBytes(double mebibytes)
{
    return mebibytes > 0 ? static_cast<uint64_t>(mebibytes * 1024 * 1024) : 0;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the main run loop until `done` answers true.
void runUntil(const std::function<bool()>& done)
{
    auto loop = os::RunLoop::main();
    while (!done())
        loop->runMode(os::RunLoop::DefaultMode, os::Date::distantFuture(), true);
}

bench::ToolRun shareToVideoSite(const DiscardServer& server, const MovieFile& movie)
{
    auto service = share::videoSiteService();
    service->setAuthorizer(nullptr);
    bench::PeakGrowth growth;
    auto start = std::chrono::steady_clock::now();
    auto entry = share::makeMovieUploadEntry(movie.path(), "Look & fear", false);
    std::optional<bool> uploaded;
    auto ticket = entry ? service->fetchEntryByInsertingEntry(entry, *os::Url::parse(server.url("/upload")),
                              SynServiceCallbacks::handler([&](SynServiceTicketBase&, const std::shared_ptr<SynObject>&,
                                                               const os::Error* error) { uploaded = !error; }))
                        : nullptr;
    if (!ticket)
        return {};
    runUntil([&] { return uploaded.has_value(); });
    return {*uploaded ? secondsSince(start) : 0, mebibytesToBytes(growth.mebibytes())};
}

bench::ToolRun shareToSocialNetwork(SocialNet& session, const MovieFile& movie)
{
    bench::PeakGrowth growth;
    auto start = std::chrono::steady_clock::now();
    std::optional<bool> uploaded;
    auto upload = ShareSocialUpload::uploadMovie(
        session, movie.path(), "Look & fear", [&](share::ShareOutcome outcome) { uploaded = outcome.went(); });
    if (!upload)
        return {};
    runUntil([&] { return uploaded.has_value(); });
    return {*uploaded ? secondsSince(start) : 0, mebibytesToBytes(growth.mebibytes())};
}

// One way of sending the movie over the iterations: milliseconds of each
// run, and the highest peak of memory.
struct Series {
    std::vector<double> milliseconds;
    uint64_t peak = 0;

    void add(const bench::ToolRun& run)
    {
        milliseconds.push_back(run.seconds * 1000);
        peak = std::max(peak, run.peakBytes);
    }
    void report(benchmark::State& state, const std::string& name) const
    {
        bench::reportSpread(state, name + "_ms", milliseconds);
        state.counters[name + "_peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    }
};

void BM_MovieShare_100MBFromTheFileBesideCurl(benchmark::State& state)
{
    DiscardServer server;
    if (!server.isRunning()) {
        state.SkipWithError("no loopback server");
        return;
    }
    MovieFile movie;
    setenv("VESPERINE_SOCIAL_GRAPH_URL", server.url("/").c_str(), 1);
    SocialNet session{"418302957716024", nullptr};
    session.setAccessToken("tok");
    session.setExpirationDate(os::Date::distantFuture());
    Series videoSite, curlPut, socialNetwork, curlPost;
    for (auto _ : state) {
        auto put = bench::runToolMeasured({"curl", "--silent", "--fail", "--noproxy", "*", "-H", "Expect:", "-T",
            movie.path(), server.url("/whole"), "-o", "/dev/null"});
        auto ours = shareToVideoSite(server, movie);
        auto post = bench::runToolMeasured({"curl", "--silent", "--fail", "--noproxy", "*", "-H", "Expect:", "-F",
            "title=Vesperine", "-F", "description=Look & fear", "-F", "format=json", "-F", "access_token=tok", "-F",
            "video.mov=@" + movie.path() + ";type=content/unknown", server.url("/me/videos"), "-o", "/dev/null"});
        auto social = shareToSocialNetwork(session, movie);
        if (!put.seconds || !post.seconds) {
            state.SkipWithError("curl failed (is it installed?)");
            return;
        }
        if (!ours.seconds || !social.seconds) {
            state.SkipWithError("a share failed");
            return;
        }
        videoSite.add(ours);
        curlPut.add(put);
        socialNetwork.add(social);
        curlPost.add(post);
    }
    videoSite.report(state, "video_site");
    curlPut.report(state, "curl_put");
    socialNetwork.report(state, "social");
    curlPost.report(state, "curl_post");
    state.counters["video_site_speed_of_curl"] =
        bench::median(curlPut.milliseconds) / bench::median(videoSite.milliseconds);
    state.counters["social_speed_of_curl"] =
        bench::median(curlPost.milliseconds) / bench::median(socialNetwork.milliseconds);
}
BENCHMARK(BM_MovieShare_100MBFromTheFileBesideCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}
