#pragma once

#include "os/core/Value.h"

#include <cstdint>
#include <string>

// What the agent says about itself and the device it runs on.
class TallyAgentFacts {
public:
    static constexpr int32_t AgentVersion = 89;

    // "89".
    static std::string getAgentVersion();
    // The hardware model ("x86_64").
    static std::string devicePlatform();
    // Whole mebibytes of memory; 0 when unknown.
    static int32_t deviceMemory();
    // The processor's highest clock rate in hertz; 0 when unknown.
    static int64_t deviceCPUFrequency();
    // The store metadata beside the application bundle ("store.id",
    // "pur.date", "pur.price", "rel.date"); empty without the file.
    static os::Dictionary iTunesMetadataPlist();
};
