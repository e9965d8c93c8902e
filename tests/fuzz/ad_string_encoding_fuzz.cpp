// Any text given to the ad client's string decoders: every text that one of
// them accepts is the encoding of the bytes it gives, once padding is taken
// out and synonyms are written as the alphabet's own characters; and every
// encoding decodes back to its bytes.
#include "clients/ads/Adk_HtkStringEncoding.h"
#include "tests/fuzz/fuzz_support.h"

#include <cctype>
#include <functional>

using fuzz::check;

namespace {

struct Decoder {
    Adk_HtkStringEncoding encoding;
    // The alphabet's own character for an accepted one.
    std::function<char(char)> canonical;
};

char same(char c)
{
    return c;
}

char upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

char crockford(char c)
{
    c = upper(c);
    if (c == 'O')
        return '0';
    if (c == 'I' || c == 'L')
        return '1';
    return c;
}

std::vector<Decoder>& decoders()
{
    static std::vector<Decoder> all = {
        {Adk_HtkStringEncoding::binaryStringEncoding(), same},
        {Adk_HtkStringEncoding::hexStringEncoding(), upper},
        {Adk_HtkStringEncoding::rfc4648Base32StringEncoding(), same},
        {Adk_HtkStringEncoding::rfc4648Base32HexStringEncoding(), same},
        {Adk_HtkStringEncoding::crockfordBase32StringEncoding(), crockford},
        {Adk_HtkStringEncoding::rfc4648Base64StringEncoding(), same},
        {Adk_HtkStringEncoding::rfc4648Base64WebsafeStringEncoding(), same},
    };
    return all;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text = fuzz::text(data, size);
    for (Decoder& decoder : decoders()) {
        Adk_HtkStringEncoding& encoding = decoder.encoding;
        std::optional<os::Bytes> bytes = encoding.decode(text);
        if (bytes) {
            std::string expected;
            for (char c : text) {
                if (c != '=')
                    expected += decoder.canonical(c);
            }
            bool padding = encoding.doPad();
            encoding.setDoPad(false);
            check(encoding.encode(*bytes) == expected, "an accepted text is not the encoding of its bytes");
            encoding.setDoPad(padding);
        }
        std::span<const uint8_t> raw(data, size);
        check(encoding.decode(encoding.encode(raw)) == os::Bytes(raw.begin(), raw.end()),
            "an encoding does not decode back to its bytes");
    }
    return 0;
}
