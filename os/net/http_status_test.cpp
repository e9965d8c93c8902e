/*
 * Checks the status texts for listed numbers, for unlisted ones in each class from 2xx to 5xx, and
 * for numbers outside the range.
 */
#include "os/net/http_status.h"

#include <gtest/gtest.h>

namespace os {
namespace {

TEST(HttpStatus, ReasonPhraseOrClassName)
{
    struct Case {
        int status;
        const char* text;
    };
    const Case cases[] = {
        {100, "continue"},
        {200, "ok"},
        {404, "not found"},
        {503, "service unavailable"},
        {505, "http version not supported"},
        {299, "success"},
        {399, "redirected"},
        {499, "client error"},
        {599, "server error"},
        {0, "server error"},
        {-1, "server error"},
        {1000, "server error"},
    };
    // The text is compared as a std::string, so contents count and not pointers.
    for (const Case& c : cases)
        EXPECT_EQ(localizedStringForStatusCode(c.status), c.text) << c.status;
}

}
}
