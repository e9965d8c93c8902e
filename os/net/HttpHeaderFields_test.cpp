/*
 * Checks that header names compare without case while order and spelling are kept, and that a
 * response object derives length, type and charset from such headers. The first test changes one
 * set of fields step by step, so each expectation depends on the calls before it.
 */
#include "os/net/HttpHeaderFields.h"

#include "os/net/HttpUrlResponse.h"

#include <gtest/gtest.h>

using namespace os;

TEST(HttpHeaderFields, NamesCompareWithoutCaseAndKeepTheirOrder)
{
    HttpHeaderFields fields;
    fields.set("Content-Type", "text/plain");
    fields.append("Set-Cookie", "a=1");
    // Spelled differently on purpose: values() must find both lines, and merged() must keep the
    // first spelling.
    fields.append("set-cookie", "b=2");
    fields.add("Accept", "text/html");
    fields.add("ACCEPT", "*/*");
    EXPECT_EQ(fields.value("content-type"), "text/plain");
    EXPECT_EQ(fields.value("Accept"), "text/html, */*");
    EXPECT_EQ(fields.values("SET-COOKIE"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_FALSE(fields.value("Missing"));
    EXPECT_EQ(fields.merged(),
        (std::vector<HttpHeader>{
            {"Content-Type", "text/plain"}, {"Set-Cookie", "a=1, b=2"}, {"Accept", "text/html, */*"}}));

    // Two lines become one, in the first one's place and with its spelling.
    fields.set("set-cookie", "c=3");
    EXPECT_EQ(fields.all(),
        (std::vector<HttpHeader>{{"Content-Type", "text/plain"}, {"Set-Cookie", "c=3"}, {"Accept", "text/html, */*"}}));
    fields.remove("CONTENT-type");
    EXPECT_FALSE(fields.contains("Content-Type"));
    EXPECT_EQ(fields.all().size(), 2u);
}

TEST(HttpUrlResponse, ReadsLengthTypeAndCharset)
{
    struct Case {
        HttpHeaderFields headers;
        int64_t length;
        std::string mimeType;
        std::string charset;
    };
    // The rows expect -1 for a length that is missing or not wholly numeric, and type and charset
    // in lower case without quotes.
    std::vector<Case> cases = {
        {{{"Content-Length", "42"}, {"Content-Type", "Text/HTML; Charset=\"UTF-8\""}}, 42, "text/html", "utf-8"},
        {{{"content-length", " 7 "}, {"content-type", "application/json"}}, 7, "application/json", ""},
        {{{"Content-Length", "12abc"}, {"Content-Type", "text/plain;format=flowed; charset=iso-8859-1"}}, -1,
            "text/plain", "iso-8859-1"},
        {{}, -1, "", ""},
    };
    for (auto& c : cases) {
        HttpUrlResponse response(*Url::parse("http://h/"), 200, c.headers);
        EXPECT_EQ(response.expectedContentLength(), c.length);
        EXPECT_EQ(response.mimeType(), c.mimeType);
        EXPECT_EQ(response.textEncodingName(), c.charset);
    }
}
