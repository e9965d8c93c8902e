/*
 * Runs the HTTP helpers of os/net on fixed texts, so no server or transfer is involved. The tests
 * share no state: each builds its own table of inputs and expected results and walks it, so a new
 * case is one more row. The reader of answer heads keeps state between calls and is therefore made
 * afresh for each row.
 */
#include "os/net/curl_support.h"

#include <gtest/gtest.h>

using namespace os;
using namespace os::net_detail;

TEST(CurlSupport, BasicRealmIsFoundAmongChallenges)
{
    struct Case {
        std::vector<std::string> fields;
        std::optional<std::string> realm;
    };
    // An empty realm and nullopt are different results: the first is a Basic challenge that names
    // no realm, the second means Basic is not offered. In the fourth row both schemes share one
    // field, so the realm must be the one after Basic, "second" and not "api".
    std::vector<Case> cases = {
        {{"Basic realm=\"Vault\""}, "Vault"},
        {{"basic REALM=plain"}, "plain"},
        {{"Basic realm=\"a, \\\"quoted\\\" b\", charset=\"UTF-8\""}, "a, \"quoted\" b"},
        {{"Bearer realm=\"api\", error=\"invalid_token\", Basic realm=\"second\""}, "second"},
        {{"Digest realm=\"d\", nonce=\"n\"", "Basic realm=\"other field\""}, "other field"},
        {{"Basic"}, ""},
        {{"Negotiate abc==", "Bearer realm=\"x\""}, std::nullopt},
        {{}, std::nullopt},
    };
    for (auto& c : cases) {
        HttpHeaderFields headers;
        for (auto& field : c.fields)
            headers.append("WWW-Authenticate", field);
        EXPECT_EQ(basicChallengeRealm(headers), c.realm) << (c.fields.empty() ? "" : c.fields[0]);
    }
}

TEST(CurlSupport, Base64OfCredentials)
{
    struct Case {
        std::string text;
        std::string encoded;
    };
    // The last row needs the explicit length 3, or the zero byte would end the string. Its bytes
    // ff fe 00 split into the six-bit groups 63, 63, 56 and 0, which gives "//4A".
    std::vector<Case> cases = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"user:pass", "dXNlcjpwYXNz"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (auto& c : cases)
        EXPECT_EQ(base64(c.text), c.encoded);
}

TEST(CurlSupport, LocationsResolveAgainstTheRequestUrl)
{
    auto base = *Url::parse("http://example.com:8080/a/b/c?q=1");
    struct Case {
        const char* location;
        std::optional<std::string> resolved;
    };
    // A relative path replaces the base's last segment and its query: "../up" starts from /a/b/
    // and climbs to /a/up.
    std::vector<Case> cases = {
        {"/root", "http://example.com:8080/root"},
        {"sibling?x=2", "http://example.com:8080/a/b/sibling?x=2"},
        {"../up", "http://example.com:8080/a/up"},
        {"https://other.org/p", "https://other.org/p"},
        {"//cdn.example.com/f", "http://cdn.example.com/f"},
        {"store-app://item/42", "store-app://item/42"},
    };
    for (auto& c : cases) {
        auto url = resolveUrl(base, c.location);
        EXPECT_EQ(url ? std::optional(url->string()) : std::nullopt, c.resolved) << c.location;
    }
    EXPECT_EQ(transferUrl(*Url::parse("http://ann:secret@h:1/p?q")), "http://h:1/p?q");
    EXPECT_EQ(transferUrl(*Url::parse("http://h/p")), "http://h/p");
}

TEST(CurlSupport, ResponseHeadReaderKeepsTheFinalAnswersHead)
{
    struct Case {
        const char* name;
        std::vector<std::string_view> lines; // the last one ends the head
        int status;
        HttpHeaderFields headers;
    };
    // A continuation line joins the value before it with one space, whatever its own indent; a
    // line without a colon is dropped and does not end the head.
    const std::vector<Case> cases = {
        {"plain", {"HTTP/1.1 200 OK", "Content-Type:  text/plain \t", "X-Empty:", ""}, 200,
            {{"Content-Type", "text/plain"}, {"X-Empty", ""}}},
        {"interim answers skipped",
            {"HTTP/1.1 100 Continue", "X-Interim: 1", "", "HTTP/1.1 103 Early Hints", "Link: </a>", "",
                "HTTP/1.1 201 Created", "Location: /a", ""},
            201, {{"Location", "/a"}}},
        {"folded value and a line without colon",
            {"HTTP/1.0 404 Not Found", "X-Long: one", " \t two", "garbage line", "Set-Cookie: a=1", ""}, 404,
            {{"X-Long", "one two"}, {"Set-Cookie", "a=1"}}},
        {"status line without a number", {"HTTP/1.1", "A: b", ""}, 0, {{"A", "b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResponseHeadReader reader;
        // The empty lines that close the 1xx answers must return false as well, since only the
        // final answer ends the head.
        for (size_t i = 0; i + 1 < c.lines.size(); ++i)
            EXPECT_FALSE(reader.addLine(c.lines[i])) << c.lines[i];
        EXPECT_TRUE(reader.addLine(c.lines.back()));
        EXPECT_EQ(reader.status(), c.status);
        EXPECT_EQ(reader.headers(), c.headers);
    }
}
