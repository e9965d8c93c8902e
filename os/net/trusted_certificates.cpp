/*
 * Keeps a process-wide list of extra certificate authorities and copies it into OpenSSL contexts.
 * PEM text, given directly or read from a file, is parsed into owned X509 objects that are then
 * moved into one store behind a mutex. The file named by the environment goes the same way, but is
 * read only when hasAddedTrustedCertificates() is first called, so that call has to come before a
 * context is filled.
 */
#include "os/net/trusted_certificates.h"

#include "os/core/log.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sstream>
#include <vector>

namespace os {

namespace {

struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

struct Store {
    std::mutex mutex;
    std::vector<std::unique_ptr<X509, X509Free>> certificates;
};

Store& store()
{
    // Never deleted, so connections still running while the process exits do not meet a destroyed
    // mutex or list.
    static auto* s = new Store;
    return *s;
}

std::vector<std::unique_ptr<X509, X509Free>> parseCertificates(std::string_view pem)
{
    std::vector<std::unique_ptr<X509, X509Free>> result;
    // The BIO reads straight from the caller's memory without copying it, so `pem` must outlive
    // the loop below.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio)
        return result;
    // Each call reads on from where the last one stopped, so a bundle of several certificates
    // gives one object per block. The first call that yields none ends the loop.
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
        result.emplace_back(certificate);
    BIO_free(bio);
    return result;
}

Error certificateError(std::string message)
{
    return Error::withMessage("os.net.certificates", 1, std::move(message));
}

std::optional<std::string> readText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The file of VESPERINE_CA_FILE is read by the first connection; others
// that start meanwhile wait until its certificates are in the store, so
// none of them is verified without them.
void readEnvironmentOnce()
{
    static std::once_flag once;
    // A failure is logged and not tried again: the flag counts as done once the lambda returns.
    std::call_once(once, [] {
        const char* path = std::getenv("VESPERINE_CA_FILE");
        if (!path || !*path)
            return;
        Error error;
        if (!addTrustedCertificateFile(path, &error))
            log("VESPERINE_CA_FILE: %s", error.localizedDescription().c_str());
    });
}

}

bool addTrustedCertificates(std::string_view pem, Error* error)
{
    auto certificates = parseCertificates(pem);
    if (certificates.empty()) {
        setError(error, certificateError("no certificate in the PEM text"));
        return false;
    }
    // Parsing is finished before the lock is taken, so connections wait only for the moves.
    std::lock_guard lock(store().mutex);
    for (auto& certificate : certificates)
        store().certificates.push_back(std::move(certificate));
    return true;
}

bool addTrustedCertificateFile(const std::filesystem::path& path, Error* error)
{
    auto text = readText(path);
    if (!text) {
        setError(error, certificateError("cannot read " + path.string()));
        return false;
    }
    return addTrustedCertificates(*text, error);
}

void removeAddedTrustedCertificates()
{
    std::lock_guard lock(store().mutex);
    // The environment's file is not read again after this, so its authorities go for good as well.
    store().certificates.clear();
}

namespace net_detail {

bool hasAddedTrustedCertificates()
{
    // Must come before the lock: it may add certificates itself, which takes the same
    // non-recursive mutex and would deadlock.
    readEnvironmentOnce();
    std::lock_guard lock(store().mutex);
    return !store().certificates.empty();
}

void addTrustedCertificatesToContext(void* sslContext)
{
    X509_STORE* certificateStore = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (!certificateStore)
        return;
    std::lock_guard lock(store().mutex);
    // The context's store takes its own reference to each certificate, so clearing the list later
    // does not pull them from contexts already filled.
    for (auto& certificate : store().certificates)
        X509_STORE_add_cert(certificateStore, certificate.get());
}

}

}
