/*
 * Compares a whole form, byte for byte, with one field for each kind of value and both sorts of
 * URL, and then a form without fields. The file is a real one in a temporary home, and its name
 * has a space to exercise the unescaping.
 */
#include "share/HttpRequest.h"

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpRequest, FormDataOfEachKindOfValue)
{
    os::TemporaryHome home;
    // The length 9 is given because the text holds a NUL; without it the view would end after
    // "PNG".
    ASSERT_TRUE(os::writeFileAtomically(home.path() / "a face.png", std::string_view("PNG\0bytes", 9)));
    const HttpRequest::FormFields fields = {
        {"status", std::string("Boo & more")},
        {"picture", os::Bytes{0, 255, '\r', '\n'}},
        {"file", *os::Url::parse("file://" + (home.path() / "a%20face.png").string())},
        {"page", *os::Url::parse("https://example.com/a.png")}, // not a file: only the separator
        {"nothing", std::monostate()},
    };
    using namespace std::string_literals;
    // The s suffix keeps the NUL bytes, where a plain literal would end at the first one.
    // "PNG\x00" and "bytes" are separate literals because the b would otherwise be read as another
    // hex digit. The picture's own bytes end in CR LF, hence two in a row there.
    const std::string expected = "--XyZ\r\n"
                                 "Content-Disposition: form-data; name=\"status\"\r\n"
                                 "Content-Type: text/plain\r\n"
                                 "\r\n"
                                 "Boo & more\r\n"
                                 "--XyZ\r\n"
                                 "Content-Disposition: form-data; name=\"picture\"; filename=\"dummy.jpg\"\r\n"
                                 "Content-Type: application/octet-stream\r\n"
                                 "\r\n"
                                 "\x00\xff\r\n\r\n"
                                 "--XyZ\r\n"
                                 "Content-Disposition: form-data; name=\"file\"; filename=\"a face.png\"\r\n"
                                 "Content-Type: application/octet-stream\r\n"
                                 "\r\n"
                                 "PNG\x00"
                                 "bytes\r\n"
                                 "--XyZ\r\n"
                                 "\r\n"
                                 "--XyZ\r\n"
                                 "\r\n"
                                 "--XyZ--\r\n"s;
    const os::Bytes data = HttpRequest::generateFormData(fields, "XyZ");
    EXPECT_EQ(std::string(data.begin(), data.end()), expected);
    // With no fields the closing separator remains: two dashes, the boundary, two dashes and CR
    // LF, 7 bytes here.
    EXPECT_EQ(HttpRequest::generateFormData({}, "B"), (os::Bytes{'-', '-', 'B', '-', '-', '\r', '\n'}));
}

}
