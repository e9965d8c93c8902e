// The ad statistics and timings read back from a preferences file holding
// anything: values of the wrong type read as absent, and the collector goes
// on counting, reporting and storing.
#include "clients/ads/AdkStatistics.h"
#include "os/core/Clock.h"
#include "tests/fuzz/fuzz_support.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static os::VirtualClockScope clock;
    const fs::path directory = fuzz::scratchDirectory() / "AdStatistics";
    fs::remove_all(directory);
    fs::create_directories(directory);
    const fs::path path = directory / "vesperine.plist";
    fuzz::writeFile(path, data, size);

    os::UserDefaults defaults(path);
    {
        AdkStatistics statistics(&defaults);
        fuzz::check(statistics.adRequestCount() == -1, "a stored request count was loaded");
        statistics.incrementAdRequestCount();
        statistics.incrementClickCount();
        statistics.startTimingAdapter();
        statistics.endTimingAdapterWithExitCode(3);
        statistics.adapterDurationsParameter();
        statistics.addClickTrackingURL(*os::Url::parse("http://t.test/x/abc/def"));
        os::Dictionary parameters = statistics.parameters();
        fuzz::check(parameters.contains("toar") && parameters.contains("session_id"), "a request parameter is missing");
        const os::Value* clicks = parameters.get("pcc");
        fuzz::check(!clicks || clicks->isNumber(), "the click count is not a number");
        statistics.synchronize();
    }
    AdkStatistics again(&defaults);
    fuzz::check(again.core().numberForKey("pcc") != nullptr, "the click count was not stored");
    return 0;
}
