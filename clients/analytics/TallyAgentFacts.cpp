/*
 * Gathers facts about the agent, the device and the installed application from the system and from
 * files. Nothing is kept between calls, and a value that cannot be read comes back as 0 or empty
 * instead of as an error.
 */
#include "clients/analytics/TallyAgentFacts.h"

#include "os/data/Bundle.h"
#include "os/data/property_list.h"
#include "os/services/device_info.h"

#include <fstream>
#include <unistd.h>

std::string TallyAgentFacts::getAgentVersion()
{
    return std::to_string(AgentVersion);
}

std::string TallyAgentFacts::devicePlatform()
{
    return os::deviceMachineName();
}

int32_t TallyAgentFacts::deviceMemory()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it cannot determine.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Widened before multiplying, since the byte count may not fit a 32-bit long: 2097152 pages of
    // 4096 bytes are 8589934592 bytes, or 8192 mebibytes.
    return static_cast<int32_t>(static_cast<int64_t>(pages) * pageSize / 1048576);
}

int64_t TallyAgentFacts::deviceCPUFrequency()
{
    std::ifstream file("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    int64_t kilohertz = 0;
    if (!(file >> kilohertz) || kilohertz < 0)
        return 0;
    // The kernel states this file's value in kilohertz, so 2400000 becomes 2400000000.
    return kilohertz * 1000;
}

os::Dictionary TallyAgentFacts::iTunesMetadataPlist()
{
    auto path = os::Bundle::main().root().parent_path() / "iTunesMetadata.plist";
    auto metadata = os::readPropertyList(path);
    if (!metadata || !metadata->isDictionary())
        return {};
    // A missing or null entry becomes empty text, so all four keys are present once the file has
    // been read.
    auto textOf = [](const os::Value* value) { return value && !value->isNull() ? value->description() : ""; };
    const os::Value* downloadInfo = metadata->get("com.apple.iTunesStore.downloadInfo");
    return os::Dictionary{{"store.id", textOf(metadata->get("itemId"))},
        {"pur.date", textOf(downloadInfo ? downloadInfo->get("purchaseDate") : nullptr)},
        {"pur.price", textOf(metadata->get("price"))}, {"rel.date", textOf(metadata->get("releaseDate"))}};
}
