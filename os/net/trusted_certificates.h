#pragma once

#include "os/core/Error.h"

#include <filesystem>
#include <string_view>

// TLS server certificates are always verified, against the system's
// certificate authorities and the ones added here (a test's throw-away
// authority, or a private one named by VESPERINE_CA_FILE, which is read when
// the first connection is made).

namespace os {

// Adds every certificate of `pem` (PEM text) as a trusted authority for
// connections made from now on. False, with an error, when the text holds
// no certificate.
bool addTrustedCertificates(std::string_view pem, Error* error = nullptr);
bool addTrustedCertificateFile(const std::filesystem::path& path, Error* error = nullptr);
// Forgets every authority added with the two functions above.
void removeAddedTrustedCertificates();

namespace net_detail {
// Whether authorities were added, and adding them to an OpenSSL SSL_CTX.
bool hasAddedTrustedCertificates();
void addTrustedCertificatesToContext(void* sslContext);
}

}
