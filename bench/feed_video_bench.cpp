// Parsing the video site's feeds (25, 500 and 5,000 entries with media
// groups, yt: elements and elements nobody knows) into the video feed
// class, in the same run as a plain libxml2 tree parse (xmlReadMemory) and
// `xmllint --stream` of the same bytes: the same throughput at every size
// means the parse is linear in the feed's length. Writing the 500-entry
// feed beside xmlDocDumpMemory of its parsed tree. Allocations per entry
// (operator new and libxml2's allocator) and the peak of the bytes held
// during one parse ("peak_MB": the high-water mark of the live heap above
// what was live before it, the result included) are reported as counters.
//
// When a parse and everything it made are freed, glibc gives the heap back
// to the system, and the next parse (ours and libxml2's alike) takes fresh
// pages from the kernel: on a loaded virtual machine their faults can
// outweigh the parse itself, and both times then grow with the peak. Run
// with GLIBC_TUNABLES=glibc.malloc.trim_threshold=4000000000 the heap is
// kept, and the times compare the parsers' own work. Which of the two a
// parse met shows in "faults": the pages it touched fresh (minor page
// faults per timed parse).

#include "bench/spawn_tool.h"
#include "clients/feed/SynNamespaces.h"
#include "clients/feed/video/SynVideoSiteFeeds.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <new>
#include <sys/resource.h>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_allocations{0};
// While a PeakBytes measure lives: the bytes held by the heap blocks
// allocated since it began, less those freed (their usable sizes), and
// the highest value reached. Blocks allocated before it and freed during
// it count as negative, so the figure is the rise above what was live.
std::atomic<bool> g_tracking{false};
std::atomic<int64_t> g_liveBytes{0};
std::atomic<int64_t> g_peakBytes{0};

void countOne()
{
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
}

void track(void* pointer, int64_t sign)
{
    if (!pointer || !g_tracking.load(std::memory_order_relaxed))
        return;
    const int64_t change = sign * static_cast<int64_t>(malloc_usable_size(pointer));
    const int64_t live = g_liveBytes.fetch_add(change, std::memory_order_relaxed) + change;
    int64_t peak = g_peakBytes.load(std::memory_order_relaxed);
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) { }
}

void* trackedMalloc(size_t size)
{
    void* pointer = std::malloc(size);
    track(pointer, 1);
    return pointer;
}

void trackedFree(void* pointer)
{
    track(pointer, -1);
    std::free(pointer);
}

void* countedMalloc(size_t size)
{
    countOne();
    return trackedMalloc(size);
}

void* countedRealloc(void* pointer, size_t size)
{
    countOne();
    track(pointer, -1);
    void* moved = std::realloc(pointer, size);
    track(moved ? moved : pointer, 1);
    return moved;
}

char* countedStrdup(const char* text)
{
    countOne();
    char* copy = strdup(text);
    track(copy, 1);
    return copy;
}

// The peak of the heap during one measured step (measured apart from the
// timed ones, which it would slow down).
class PeakBytes {
public:
    PeakBytes()
    {
        g_liveBytes = 0;
        g_peakBytes = 0;
        g_tracking = true;
    }
    ~PeakBytes() { g_tracking = false; }
    PeakBytes(const PeakBytes&) = delete;
    PeakBytes& operator=(const PeakBytes&) = delete;
    double megabytes() const { return static_cast<double>(g_peakBytes.load()) / (1024.0 * 1024.0); }
};

// libxml2's allocations go through these for the whole run (they only
// count while a benchmark asks).
const bool g_xmlMemory = [] {
    xmlMemSetup(trackedFree, countedMalloc, countedRealloc, countedStrdup);
    return true;
}();

std::string videoFeed(int entries)
{
    const std::string yt(SynNamespaces::VideoSite.uri);
    std::string xml = "<?xml version='1.0' encoding='UTF-8'?><feed xmlns='http://www.w3.org/2005/Atom' xmlns:gd='" +
        std::string(SynNamespaces::Common.uri) + "' xmlns:media='" + std::string(SynNamespaces::MediaRSS.uri) +
        "' xmlns:yt='" + yt + "' xmlns:openSearch='" + std::string(SynNamespaces::OpenSearch.uri) +
        "' xmlns:app='http://www.w3.org/2007/app'><id>feed</id><updated>2012-05-01T10:00:00.000Z</updated>"
        "<category scheme='" +
        SynNamespaces::KindScheme + "' term='" + yt +
        "#video'/><title>Uploads</title>"
        "<openSearch:totalResults>" +
        std::to_string(entries) + "</openSearch:totalResults>";
    for (int k = 0; k < entries; ++k) {
        std::string id = std::to_string(k);
        xml += "<entry gd:etag='W/&quot;" + id + "&quot;'><id>video:" + id +
            "</id><published>2012-05-01T10:00:00.000Z</published><category scheme='" + SynNamespaces::KindScheme +
            "' term='" + yt + "#video'/><category scheme='" + yt +
            "/categories.cat' term='Entertainment' label='Entertainment'/><title>Movie " + id +
            "</title><content type='application/x-shockwave-flash' src='http://example.org/v/" + id +
            "'/><link rel='alternate' type='text/html' href='http://example.org/watch?v=" + id +
            "'/><link rel='self' href='http://example.org/feeds/videos/" + id +
            "'/><author><name>user</name><uri>http://example.org/users/user</uri></author>"
            "<gd:comments><gd:feedLink href='http://example.org/c/" +
            id + "' countHint='3'/></gd:comments><media:group><media:category label='Entertainment' scheme='" + yt +
            "/categories.cat'>Entertainment</media:category><media:content url='http://example.org/v/" + id +
            "' type='video/3gpp' medium='video' isDefault='true' duration='15' yt:format='1'/>"
            "<media:description type='plain'>A face " +
            id +
            "</media:description><media:keywords>face, fun</media:keywords>"
            "<media:thumbnail url='http://example.org/t/" +
            id + "/0.jpg' height='240' width='320' time='00:00:07.500'/><media:title type='plain'>Movie " + id +
            "</media:title><yt:duration seconds='15'/><yt:videoid>" + id +
            "</yt:videoid><yt:uploaded>2012-05-01T10:00:00.000Z</yt:uploaded></media:group>"
            "<yt:statistics favoriteCount='0' viewCount='12'/><yt:rating numDislikes='0' numLikes='2'/>"
            "<extra xmlns='urn:unknown' kind='x'><inner>kept</inner></extra></entry>";
    }
    return xml + "</feed>";
}

const std::string& feedOf(int entries)
{
    static std::map<int, std::string> feeds;
    auto& text = feeds[entries];
    if (text.empty())
        text = videoFeed(entries);
    return text;
}

int64_t minorPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void report(
    benchmark::State& state, size_t bytes, int64_t allocations, int entries, double peakMegabytes, int64_t faults)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["allocs_per_entry"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations()) / entries;
    state.counters["peak_MB"] = peakMegabytes;
    state.counters["faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
}

void BM_VideoFeedParse_Feed(benchmark::State& state)
{
    registerVideoSiteClasses();
    int entries = static_cast<int>(state.range(0));
    const std::string& xml = feedOf(entries);
    // The first parse of a process also pays for growing the heap (fresh
    // pages from the kernel, several times the parse itself for the
    // 5,000-entry feed); it measures the peak, and the timed parses are
    // the ones that follow it.
    double peak = 0;
    {
        PeakBytes measure;
        auto feed = SynFeedVideoSiteVideo::feedWithXMLData(xml);
        peak = measure.megabytes();
    }
    g_allocations = 0;
    const int64_t faultsBefore = minorPageFaults();
    for (auto _ : state) {
        g_counting = true;
        auto feed = SynFeedVideoSiteVideo::feedWithXMLData(xml);
        g_counting = false;
        if (!feed || feed->entries().size() != static_cast<size_t>(entries))
            state.SkipWithError("the feed did not parse");
        benchmark::DoNotOptimize(feed);
    }
    report(state, xml.size(), g_allocations, entries, peak, minorPageFaults() - faultsBefore);
}
BENCHMARK(BM_VideoFeedParse_Feed)->Arg(25)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_VideoFeedParse_XmlReadMemory(benchmark::State& state)
{
    int entries = static_cast<int>(state.range(0));
    const std::string& xml = feedOf(entries);
    double peak = 0;
    {
        PeakBytes measure;
        xmlFreeDoc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, 0));
        peak = measure.megabytes();
    }
    g_allocations = 0;
    const int64_t faultsBefore = minorPageFaults();
    for (auto _ : state) {
        g_counting = true;
        xmlDocPtr document = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, 0);
        g_counting = false;
        if (!document)
            state.SkipWithError("the feed did not parse");
        xmlFreeDoc(document);
    }
    report(state, xml.size(), g_allocations, entries, peak, minorPageFaults() - faultsBefore);
}
BENCHMARK(BM_VideoFeedParse_XmlReadMemory)->Arg(25)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// One entry of `children` child elements (known categories and links among
// elements nobody knows), about 48 bytes each: 20,000 make a 950 KB entry.
// The same throughput at every size means the parse is linear in the
// children of one element.
std::string wideEntryFeed(int children)
{
    std::string xml = "<feed xmlns='http://www.w3.org/2005/Atom' xmlns:x='urn:x'><entry><id>wide</id>";
    for (int k = 0; k < children; ++k) {
        const std::string id = std::to_string(k);
        switch (k % 3) {
        case 0:
            xml += "<category scheme='urn:s' term='t" + id + "'/>";
            break;
        case 1:
            xml += "<link rel='related' href='http://e.org/" + id + "'/>";
            break;
        default:
            xml += "<x:note n='" + id + "'>kept " + id + "</x:note>";
            break;
        }
    }
    return xml + "</entry></feed>";
}

void BM_VideoFeedParse_WideEntry_Feed(benchmark::State& state)
{
    registerVideoSiteClasses();
    const std::string xml = wideEntryFeed(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto feed = SynFeedVideoSiteVideo::feedWithXMLData(xml);
        if (!feed || feed->entries().size() != 1)
            state.SkipWithError("the feed did not parse");
        benchmark::DoNotOptimize(feed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_VideoFeedParse_WideEntry_Feed)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond);

void BM_VideoFeedParse_WideEntry_XmlReadMemory(benchmark::State& state)
{
    const std::string xml = wideEntryFeed(static_cast<int>(state.range(0)));
    for (auto _ : state)
        xmlFreeDoc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, 0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_VideoFeedParse_WideEntry_XmlReadMemory)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// An entry whose title carries `attributes` attributes: libxml2's checks
// of one element's attributes grow with the square of their count, so
// past the XML input bounds the feed is refused before parsing ("parsed"
// 0). 250 stays within them.
void BM_VideoFeedParse_CrowdedElement_Feed(benchmark::State& state)
{
    registerVideoSiteClasses();
    std::string xml = "<feed xmlns='http://www.w3.org/2005/Atom'><entry><title";
    for (int64_t k = 0; k < state.range(0); ++k)
        xml += " a" + std::to_string(k) + "='v'";
    xml += ">t</title></entry></feed>";
    bool parsed = false;
    for (auto _ : state) {
        auto feed = SynFeedVideoSiteVideo::feedWithXMLData(xml);
        parsed = feed != nullptr;
        benchmark::DoNotOptimize(feed);
    }
    state.counters["parsed"] = parsed ? 1 : 0;
}
BENCHMARK(BM_VideoFeedParse_CrowdedElement_Feed)
    ->Arg(250)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond);

// The command-line tool reads a file, process start included.
void BM_VideoFeedParse_XmllintStream(benchmark::State& state)
{
    int entries = static_cast<int>(state.range(0));
    const std::string& xml = feedOf(entries);
    auto path = std::filesystem::temp_directory_path() / ("vesperine_video_feed_" + std::to_string(entries) + ".xml");
    std::ofstream(path, std::ios::binary) << xml;
    for (auto _ : state) {
        if (!bench::runTool({"xmllint", "--stream", "--noout", path.string()}))
            state.SkipWithError("xmllint did not run");
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_VideoFeedParse_XmllintStream)->Arg(25)->Arg(500)->Arg(5000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_VideoFeedWrite_Feed(benchmark::State& state)
{
    registerVideoSiteClasses();
    auto feed = SynFeedVideoSiteVideo::feedWithXMLData(feedOf(500));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string written = feed->XMLDocument()->XMLData();
        bytes = written.size();
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_VideoFeedWrite_Feed)->Unit(benchmark::kMillisecond);

void BM_VideoFeedWrite_XmlDocDumpMemory(benchmark::State& state)
{
    const std::string& xml = feedOf(500);
    xmlDocPtr document = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, 0);
    int size = 0;
    for (auto _ : state) {
        xmlChar* dumped = nullptr;
        xmlDocDumpMemory(document, &dumped, &size);
        xmlFree(dumped);
    }
    xmlFreeDoc(document);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_VideoFeedWrite_XmlDocDumpMemory)->Unit(benchmark::kMillisecond);

}

// C++ allocations count alongside libxml2's while a benchmark asks. The
// replacement new takes its memory from malloc, so delete gives it back
// with free (which GCC cannot see pairs with the new below).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size)
{
    countOne();
    if (void* pointer = trackedMalloc(size ? size : 1))
        return pointer;
    throw std::bad_alloc();
}

void operator delete(void* pointer) noexcept
{
    trackedFree(pointer);
}

void operator delete(void* pointer, size_t) noexcept
{
    trackedFree(pointer);
}
#pragma GCC diagnostic pop
