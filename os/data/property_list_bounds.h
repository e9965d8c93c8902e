#pragma once

#include "os/core/Error.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// What may reach libplist's readers. Its XML reader takes time quadratic in
// the keys of one dictionary (40,000 keys: 25 ms, 800,000: many seconds) and
// in the entities of one string times the string's length; its binary
// reader copies an object as often as it is referenced, so a few hundred
// bytes can stand for millions of values; and both recurse through nested
// containers (a million nested arrays crash it). Every input is checked here
// first, in one linear pass, against limits far above what the application
// writes; a list over them is refused as too large and never parsed.

namespace os {

struct PropertyListBounds {
    static constexpr size_t MaxBytes = size_t{64} << 20;
    // Values and keys, a shared binary object counted at every reference.
    static constexpr uint64_t MaxElements = 2'000'000;
    // Values libplist copies because their container is referenced more
    // than once (each copy costs it over a microsecond; lists it writes
    // share no container).
    static constexpr uint64_t MaxSharedCopies = 100'000;
    // Containers within containers below the root.
    static constexpr int MaxDepth = 512;
    // Of one dictionary in the XML form (the binary reader is linear in them).
    static constexpr uint64_t MaxKeysPerDictionary = 10'000;
    // Entities of one XML string times its length in bytes: 2^30 costs
    // libplist about 20 ms.
    static constexpr uint64_t MaxEntityWork = uint64_t{1} << 30;

    // Ensures: nullopt when libplist may be given `bytes` (binary when they
    // start with "bplist00", else XML); otherwise the refusal, in
    // PropertyListErrorDomain: PropertyListTooLarge with the limit passed,
    // or PropertyListNotAPropertyList for binary lists libplist would
    // misread (text holding a zero character, objects that contain
    // themselves).
    static std::optional<Error> check(std::string_view bytes);
};

}
