#pragma once

#include <memory>
#include <string>

namespace test_support {

// A throw-away certificate authority made in memory (P-256 keys, valid from
// an hour ago for two days) and a server certificate it signed for
// 127.0.0.1, ::1 and localhost. Tests trust the authority through
// os::addTrustedCertificates (see TrustedAuthorityScope in LoopbackServer.h).
class TestCertificateAuthority {
public:
    TestCertificateAuthority();
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    // One authority for the whole test process, made on first use.
    static const TestCertificateAuthority& shared();

    const std::string& certificatePem() const { return m_caPem; }
    const std::string& serverCertificatePem() const { return m_serverCertificatePem; }
    const std::string& serverKeyPem() const { return m_serverKeyPem; }

private:
    std::string m_caPem;
    std::string m_serverCertificatePem;
    std::string m_serverKeyPem;
};

}
