// Every text given to the microblog's Base64 decoder gives bytes that encode
// and decode back to themselves, no more than its alphabet characters hold.
#include "clients/social/microblog/base64_data.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text = fuzz::text(data, size);
    os::Bytes bytes = microblog::dataWithBase64EncodedString(text);
    check(bytes.size() <= size * 3 / 4 + 1, "more bytes than the text holds");

    for (unsigned lineLength : {0u, 76u}) {
        std::string encoded = microblog::base64EncodingWithLineLength(bytes, lineLength);
        check(encoded.size() >= bytes.size() / 3 * 4, "a text too short for its bytes");
        check(microblog::dataWithBase64EncodedString(encoded) == bytes, "bytes that do not come back");
    }
    return 0;
}
