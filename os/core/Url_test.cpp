#include "os/core/Url.h"

#include "os/core/uuid.h"

#include <gtest/gtest.h>
#include <regex.h>
#include <set>

namespace os {
namespace {

TEST(Url, SplitsIntoParts)
{
    auto url = Url::parse("https://user:secret@api.example.com:8443/v1/me.json?fields=id&x=%20#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->user(), "user");
    EXPECT_EQ(url->password(), "secret");
    EXPECT_EQ(url->host(), "api.example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/v1/me.json");
    EXPECT_EQ(url->query(), "fields=id&x=%20");
    EXPECT_EQ(url->fragment(), "top");
    EXPECT_EQ(url->resourceSpecifier(), "//user:secret@api.example.com:8443/v1/me.json?fields=id&x=%20#top");
}

TEST(Url, ResourceSpecifierAndEdgeForms)
{
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        const char* path;
        const char* resourceSpecifier;
    };
    const Case cases[] = {
        {"snconnect://cancel?error_code=190", "snconnect", "cancel", "", "//cancel?error_code=190"},
        {"snconnect://success", "snconnect", "success", "", "//success"},
        {"vesperine:open", "vesperine", "", "open", "open"},
        {"mailto:a@b.c", "mailto", "", "a@b.c", "a@b.c"},
        {"http://[::1]:8080/x", "http", "::1", "/x", "//[::1]:8080/x"},
        {"/relative/path?q", "", "", "/relative/path", "/relative/path?q"},
        {"file:///tmp/a.txt", "file", "", "/tmp/a.txt", "///tmp/a.txt"},
    };
    for (auto& c : cases) {
        auto url = Url::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->scheme(), c.scheme) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
        EXPECT_EQ(url->resourceSpecifier(), c.resourceSpecifier) << c.text;
    }
    EXPECT_FALSE(Url::parse("http://x/")->query());
    EXPECT_EQ(Url::parse("http://x/?")->query(), "");
    EXPECT_FALSE(Url::parse("http://x/")->port());
}

TEST(Url, RejectsTextThatIsNoURL)
{
    for (const char* text : {"http://x/a b", "http://x/é", "http://x/<tag>", "http://x:99999/", "http://x:8a/",
             "http://[::1/", "tab\there", "http://x/{}"})
        EXPECT_FALSE(Url::parse(text)) << text;
}

TEST(Uuid, UpperCaseTextFormAndUnique)
{
    regex_t form;
    ASSERT_EQ(regcomp(&form, "^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$", REG_EXTENDED | REG_NOSUB), 0);
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string id = newUUIDString();
        EXPECT_EQ(regexec(&form, id.c_str(), 0, nullptr, 0), 0) << id;
        seen.insert(id);
    }
    regfree(&form);
    EXPECT_EQ(seen.size(), 100u);
}

}
}
