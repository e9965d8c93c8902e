#include "os/net/trusted_certificates.h"

#include "os/net/UrlConnection.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/environment.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using test_support::LoopbackServer;
using test_support::Reply;

namespace {

// Two synchronous loads of `url` from two threads released at the same
// moment; how many of them failed.
int failuresOfTwoLoadsAtOnce(const std::string& url)
{
    std::atomic<int> ready{0};
    std::atomic<int> failures{0};
    auto load = [&] {
        ++ready;
        while (ready.load() < 2) { }
        auto result = os::UrlConnection::sendSynchronousRequest(os::UrlRequest(*os::Url::parse(url), 10));
        if (!result.succeeded()) {
            std::fprintf(stderr, "%s\n", result.error->localizedDescription().c_str());
            ++failures;
        }
    };
    std::thread first(load);
    std::thread second(load);
    first.join();
    second.join();
    return failures.load();
}

// The authority named by VESPERINE_CA_FILE is read by the first connection
// of a process. A second connection made at that moment must not go ahead
// before the file's certificates are in the store, or it is refused as
// untrusted (-1202). Each check is a fresh process, whose first two loads
// start together.
TEST(TrustedCertificates, TheAuthorityFileIsLoadedBeforeAnyConnectionGoesAhead)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test_support::TestCertificateAuthority authority;
    LoopbackServer server(authority);
    server.on("GET", "/", Reply::ok("trusted"));
    const test_support::ScratchDirectory directory;
    const std::string path = directory / "authority.pem";
    std::ofstream(path) << authority.certificatePem();
    test_support::EnvironmentScope caFile("VESPERINE_CA_FILE", path);

    for (int process = 0; process < 8; ++process)
        EXPECT_EXIT(std::_Exit(failuresOfTwoLoadsAtOnce(server.url("/"))), testing::ExitedWithCode(0), "");
}

}
