#pragma once

#include "clients/feed/SynXMLElement.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One error of the feed service's error document: its domain, code,
// internal reason and two URIs, each the text of the first child of that
// name in the common namespace.
class SynServerError {
public:
    SynServerError() = default;
    // The fields of an "error" element.
    explicit SynServerError(const SynXMLElement& element);

    // The text of the first child element named `childName` in the common
    // namespace; nullopt when there is none.
    static std::optional<std::string> errorStringForParentElement(
        const SynXMLElement& element, std::string_view childName);

    const std::optional<std::string>& domain() const { return m_domain; }
    void setDomain(const std::optional<std::string>& domain) { m_domain = domain; }
    const std::optional<std::string>& code() const { return m_code; }
    void setCode(const std::optional<std::string>& code) { m_code = code; }
    const std::optional<std::string>& internalReason() const { return m_internalReason; }
    void setInternalReason(const std::optional<std::string>& reason) { m_internalReason = reason; }
    const std::optional<std::string>& extendedHelpURI() const { return m_extendedHelpURI; }
    void setExtendedHelpURI(const std::optional<std::string>& uri) { m_extendedHelpURI = uri; }
    const std::optional<std::string>& sendReportURI() const { return m_sendReportURI; }
    void setSendReportURI(const std::optional<std::string>& uri) { m_sendReportURI = uri; }

    // `feed error InvalidEntry: "Bad title"`, or `feed error InvalidEntry`
    // without a reason; a missing field reads "(null)".
    std::string summary() const;
    // "SynServerError 0x...: {domain="feed" code="InvalidEntry" ...}" with
    // the fields present.
    std::string description() const;

    bool operator==(const SynServerError&) const = default;

private:
    std::optional<std::string> m_domain;
    std::optional<std::string> m_code;
    std::optional<std::string> m_internalReason;
    std::optional<std::string> m_extendedHelpURI;
    std::optional<std::string> m_sendReportURI;
};

// The errors of a feed service error document, the first being the main
// one. Any root element; its "error" children in the common namespace are
// the errors. Copies are plain value copies.
class SynServerErrorGroup {
public:
    // A group of the errors in the data; null when the data is no XML or
    // holds no error.
    static std::shared_ptr<SynServerErrorGroup> groupWithData(std::string_view data);
    // The errors in the data; empty when none.
    static std::vector<SynServerError> serverErrorsWithData(std::string_view data);

    const std::vector<SynServerError>& errors() const { return m_errors; }
    void setErrors(std::vector<SynServerError> errors) { m_errors = std::move(errors); }
    // The first error; null when there is none.
    const SynServerError* mainError() const { return m_errors.empty() ? nullptr : &m_errors.front(); }
    // "SynServerErrorGroup 0x...: {errors: (...)}"
    std::string description() const;

    bool operator==(const SynServerErrorGroup&) const = default;

private:
    std::vector<SynServerError> m_errors;
};
