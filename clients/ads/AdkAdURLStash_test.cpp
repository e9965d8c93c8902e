/*
 * Checks the canonical form of page URLs where the host's text also appears in the user
 * information, path or query, and where no port is added.
 */
#include "clients/ads/AdkAdURLStash.h"

#include <gtest/gtest.h>

namespace {

TEST(AdkAdURLStash, CanonicalURLs)
{
    struct Case {
        std::string url;
        std::string canonical;
    };
    // With h@h@h the port must follow the third h; a trailing slash goes even from a query, but
    // stays when the URL already has a port.
    for (const Case& c : std::vector<Case>{{"http://h/x/", "http://h:80/x"}, {"http://h:80/x", "http://h:80/x"},
             {"http://a/a", "http://a:80/a"}, {"https://s.test/p/s.test", "https://s.test:80/p/s.test"},
             {"http://h.test:8080/x/", "http://h.test:8080/x/"}, {"http://h.test", "http://h.test:80"},
             {"http://h@h/h/", "http://h@h:80/h"}, {"http://h/?h=h/", "http://h:80/?h=h"},
             {"http://h@h@h/?h=h", "http://h@h@h:80/?h=h"}, {"file:///tmp/x/", "file:///tmp/x/"},
             {"http://[::1]/x", "http://[::1]:80/x"}})
        EXPECT_EQ(AdkAdURLStash::canonicalURLForURL(*os::Url::parse(c.url)).string(), c.canonical) << c.url;
}

}
