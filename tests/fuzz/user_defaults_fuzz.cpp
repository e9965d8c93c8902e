// User defaults read from a preferences file: a file that cannot be read is
// moved aside whole, and the defaults go on to store and keep new values.
#include "os/data/UserDefaults.h"
#include "os/data/atomic_file.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path directory = fuzz::scratchDirectory() / "Preferences";
    fs::remove_all(directory);
    fs::create_directories(directory);
    const fs::path path = directory / "vesperine.plist";
    const fs::path aside = directory / "vesperine.plist.damaged";
    fuzz::writeFile(path, data, size);
    {
        os::UserDefaults defaults(path);
        if (fs::exists(aside)) {
            const std::optional<os::Bytes> kept = os::readFile(aside);
            fuzz::check(
                kept && std::equal(kept->begin(), kept->end(), data, data + size), "a damaged file was not kept whole");
            fuzz::check(!fs::exists(path), "a damaged file was moved aside and left in place");
        }
        defaults.set("fuzzCount", 7);
        fuzz::check(defaults.synchronize(), "the defaults cannot be written");
    }
    fuzz::check(os::UserDefaults(path).integer("fuzzCount") == 7, "a stored value was lost");
    return 0;
}
