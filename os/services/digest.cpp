#include "os/services/digest.h"

#include <openssl/evp.h>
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

Md5Digest md5Digest(std::span<const uint8_t> bytes)
{
    Md5Digest digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
    return digest;
}

Md5Digest md5Digest(std::string_view bytes)
{
    return md5Digest(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::string lowercaseHex(std::span<const uint8_t> bytes)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        text += Digits[byte >> 4];
        text += Digits[byte & 15];
    }
    return text;
}

}
