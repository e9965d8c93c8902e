#pragma once

// Every network client of the application loading one URL the way the
// application uses it, run on the calling thread until the client reports
// its end: a table for tests and benchmarks that treat the clients alike
// (a slow server, an endless body, a gzip bomb).

#include "os/core/Error.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace network_test {

// How a client's load ended.
struct LoadEnd {
    bool ended = false;             // the client reported its end
    std::optional<os::Error> error; // the error it reported, if any
};

struct ClientLoad {
    std::string name;
    // The deadline the client gives a load of a short answer of unknown
    // length, in seconds.
    double deadline = 0;
    // Loads `url` and waits (at most `realSeconds` of real time for the
    // asynchronous clients; a synchronous one returns when it ends).
    std::function<LoadEnd(const std::string& url, double realSeconds)> run;
};

// The fetcher (in memory and to a file of at most FileLimit bytes), the
// ad fetcher and the ad file cache, analytics, the social-network request,
// the microblog connection, the OAuth 1 fetchers (asynchronous and
// synchronous) and a synchronous load.
const std::vector<ClientLoad>& clientLoads();

inline constexpr uint64_t FileLimit = 64 << 20;

// Whether `error` is os.net's time-out (-1001).
bool isTimeOut(const std::optional<os::Error>& error);
// Whether `error` says the answer was longer than the client takes (os.net
// -1103, or the fetcher's own -7).
bool isTooLong(const std::optional<os::Error>& error);

}
