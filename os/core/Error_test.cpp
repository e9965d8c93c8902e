/*
 * Checks the text of errors with and without a message of their own, and equality through the
 * underlying error.
 */
#include "os/core/Error.h"

#include <gtest/gtest.h>

namespace os {
namespace {

TEST(Error, DescribesItselfWithMessageUserInfoAndCause)
{
    auto cause = std::make_shared<Error>("HTTP", 404);
    Error error("socialNetErrDomain", 190, Dictionary{{"error_msg", "expired"}}, cause);
    EXPECT_EQ(error.localizedDescription(), "The operation couldn't be completed. (socialNetErrDomain error 190.)");
    // The user information has no localized message, so the generic sentence appears in quotes and
    // "expired" shows up only under UserInfo. The cause is described in the same way at the end.
    EXPECT_EQ(error.description(),
        "Error Domain=socialNetErrDomain Code=190 \"The operation couldn't be completed. (socialNetErrDomain error "
        "190.)\" UserInfo={\"error_msg\": \"expired\"} Underlying=Error Domain=HTTP Code=404 \"The operation "
        "couldn't be completed. (HTTP error 404.)\"");
    EXPECT_EQ(Error::withMessage("json", 3, "Unexpected end").localizedDescription(), "Unexpected end");
}

TEST(Error, EqualityFollowsTheWholeChain)
{
    // Each error gets its own cause object, so a and b can be equal only if causes are compared by
    // content.
    Error a("d", 1, {}, std::make_shared<Error>("u", 2));
    Error b("d", 1, {}, std::make_shared<Error>("u", 2));
    Error c("d", 1, {}, std::make_shared<Error>("u", 3));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, Error("d", 1));

    Error out;
    // A null destination is allowed and the error is dropped.
    setError(nullptr, a);
    setError(&out, a);
    EXPECT_EQ(out, a);
}

}
}
