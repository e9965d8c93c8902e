// Any byte string taken as an OAuth 2 token answer (JSON or form-encoded) or
// as a stored persistence string leaves an authentication whose access token
// can go into a header (no control characters) and whose persistence string
// reads back into the same persistence string.
#include "clients/fetch/oauth2/HtkOAuth2Authentication.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>

using fuzz::check;

namespace {

void checkHolder(const HtkOAuth2Authentication& auth)
{
    std::string token = auth.accessToken();
    check(std::none_of(token.begin(), token.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
        "an access token with a control character");
    std::string stored = auth.persistenceResponseString();
    auto restored = std::make_shared<HtkOAuth2Authentication>();
    restored->setKeysForPersistenceResponseString(stored);
    check(restored->persistenceResponseString() == stored, "a persistence string that does not read back");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    auto fromJSON = std::make_shared<HtkOAuth2Authentication>();
    fromJSON->setKeysForResponseJSONData(bytes);
    checkHolder(*fromJSON);

    auto fromForm = std::make_shared<HtkOAuth2Authentication>();
    fromForm->setKeysForResponseString(fuzz::text(data, size));
    checkHolder(*fromForm);
    fromForm->setKeysForPersistenceResponseString(fuzz::text(data, size));
    checkHolder(*fromForm);
    return 0;
}
