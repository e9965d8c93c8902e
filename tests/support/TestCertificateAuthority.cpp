/*
 * Builds a self-signed authority and a server certificate signed by it, using OpenSSL in memory.
 * The constructor makes both key pairs, has makeCertificate() fill and sign each certificate, and
 * keeps just the PEM text of the results. The authority's private key is dropped at the end, so no
 * further certificate can be signed by it. Failures caught by check() surface as exceptions from
 * the constructor.
 */
#include "tests/support/TestCertificateAuthority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace test_support {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

Key makeKey()
{
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context supplies the subject's key for "hash" and the issuer's certificate for "keyid".
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    // X509_add_ext() stores a copy, so the extension is freed here; -1 appends it.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

Certificate makeCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey)
{
    Certificate certificate(X509_new());
    check(certificate != nullptr, "certificate");
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    // Starting an hour back tolerates a clock that is slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 2 * 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Without an issuer the certificate names itself as issuer and is signed with its own key,
    // which makes it the root.
    X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : certificate.get();
    if (!issuer) {
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        // Needs the public key set above. The server certificate's "keyid" is later copied from
        // this identifier, so the authority must be made first.
        addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
        // Clients match the host against these names, so each address a test connects to must be
        // listed.
        addExtension(certificate.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost");
        addExtension(certificate.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers everything set before. X509_sign() returns
    // the signature's size, or 0 on failure.
    check(X509_sign(certificate.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return certificate;
}

std::string toPem(X509* certificate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    // `data` points into the BIO's own memory, so it is copied before the BIO is freed.
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(bio);
    return pem;
}

std::string toPem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher is given, so the key is written unencrypted and loads without a passphrase.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(bio);
    return pem;
}

}

TestCertificateAuthority::TestCertificateAuthority()
{
    Key caKey = makeKey();
    Certificate ca = makeCertificate(caKey.get(), "Vesperine Test Authority", 1, nullptr, nullptr);
    Key serverKey = makeKey();
    Certificate server = makeCertificate(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get());
    m_caPem = toPem(ca.get());
    m_serverCertificatePem = toPem(server.get());
    m_serverKeyPem = toPem(serverKey.get());
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

const TestCertificateAuthority& TestCertificateAuthority::shared()
{
    // Initialised once, even when several threads ask first, so everyone using shared() sees the
    // same authority.
    static const TestCertificateAuthority authority;
    return authority;
}

}
