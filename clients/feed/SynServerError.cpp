/*
 * Turns the bytes of an error document into value objects, and those into readable text.
 * groupWithData calls serverErrorsWithData, which parses the data and builds one SynServerError
 * for each error element under the root. The fields are copied out as strings, so the errors do
 * not depend on the parsed document afterwards.
 */
#include "clients/feed/SynServerError.h"

#include "clients/feed/SynNamespaces.h"
#include "clients/feed/SynXMLDocument.h"

#include "os/core/string_format.h"

namespace {

// Only summary uses this, as it prints domain and code even when missing; description leaves
// missing fields out.
std::string orNull(const std::optional<std::string>& text)
{
    return text.value_or("(null)");
}

}

SynServerError::SynServerError(const SynXMLElement& element)
    : m_domain(errorStringForParentElement(element, "domain"))
    , m_code(errorStringForParentElement(element, "code"))
    , m_internalReason(errorStringForParentElement(element, "internalReason"))
    , m_extendedHelpURI(errorStringForParentElement(element, "extendedHelp"))
    , m_sendReportURI(errorStringForParentElement(element, "sendReport"))
{
}

std::optional<std::string> SynServerError::errorStringForParentElement(
    const SynXMLElement& element, std::string_view childName)
{
    auto children = element.elementsForLocalNameURI(childName, SynNamespaces::Common.uri);
    if (children.empty())
        return std::nullopt;
    // An element without text gives an empty string and not nullopt, so an empty code stays apart
    // from a missing one.
    return children.front()->stringValue().value_or("");
}

std::string SynServerError::summary() const
{
    std::string text = orNull(m_domain) + " error " + orNull(m_code);
    if (m_internalReason && !m_internalReason->empty())
        text += ": \"" + *m_internalReason + "\"";
    return text;
}

std::string SynServerError::description() const
{
    std::string fields;
    auto add = [&](std::string_view name, const std::optional<std::string>& value) {
        if (!value)
            return;
        // The space goes in only after an earlier field, so a missing domain leaves no leading
        // blank.
        if (!fields.empty())
            fields += ' ';
        fields += std::string(name) + "=\"" + *value + "\"";
    };
    add("domain", m_domain);
    add("code", m_code);
    add("reason", m_internalReason);
    add("help", m_extendedHelpURI);
    add("report", m_sendReportURI);
    return os::formatString("SynServerError %p: {%s}", static_cast<const void*>(this), fields.c_str());
}

std::shared_ptr<SynServerErrorGroup> SynServerErrorGroup::groupWithData(std::string_view data)
{
    // A group returned from here has at least one error, so its mainError is not null unless
    // setErrors empties it later.
    auto errors = serverErrorsWithData(data);
    if (errors.empty())
        return nullptr;
    auto group = std::make_shared<SynServerErrorGroup>();
    group->setErrors(std::move(errors));
    return group;
}

std::vector<SynServerError> SynServerErrorGroup::serverErrorsWithData(std::string_view data)
{
    auto document = SynXMLDocument::initWithData(data);
    auto root = document ? document->rootElement() : nullptr;
    // Data that fails to parse ends in the same empty list as a document without errors; callers
    // cannot tell the two apart.
    if (!root)
        return {};
    std::vector<SynServerError> errors;
    for (const auto& element : root->elementsForLocalNameURI("error", SynNamespaces::Common.uri))
        errors.emplace_back(*element);
    return errors;
}

std::string SynServerErrorGroup::description() const
{
    std::string list;
    for (const SynServerError& error : m_errors)
        list += (list.empty() ? "" : ", ") + error.description();
    return os::formatString("SynServerErrorGroup %p: {errors: (%s)}", static_cast<const void*>(this), list.c_str());
}
