#include "os/services/digest.h"

#include <openssl/sha.h>

namespace os {

Sha1Digest sha1Digest(std::span<const uint8_t> bytes)
{
    Sha1Digest digest;
    SHA1(bytes.data(), bytes.size(), digest.data());
    return digest;
}

Sha1Digest sha1Digest(std::string_view bytes)
{
    return sha1Digest(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}
