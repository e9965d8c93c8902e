/*
 * Keeps the error trace and the nesting count that the JSON parser and writer build on.
 */
#include "clients/social/PvJsonBase.h"

#include <memory>

void PvJsonBase::addErrorWithCode(int64_t code, std::string description)
{
    std::shared_ptr<const os::Error> previous;
    // The previous error is copied, so the chain stays valid when the vector grows or is cleared.
    if (!m_errorTrace.empty())
        previous = std::make_shared<const os::Error>(m_errorTrace.back());
    os::Error error = os::Error::withMessage(std::string(PvJsonErrorDomain), code, std::move(description));
    error.underlying = std::move(previous);
    m_errorTrace.push_back(std::move(error));
}

std::string PvJsonBase::traceDescription(const std::vector<os::Error>& trace)
{
    std::string text = "(";
    for (size_t i = 0; i < trace.size(); ++i) {
        if (i)
            text += ", ";
        // Each error's own text: the underlying chain repeats the errors
        // listed before it.
        text += "Error Domain=" + trace[i].domain + " Code=" + std::to_string(trace[i].code) + " \"" +
            trace[i].localizedDescription() + "\"";
    }
    return text + ")";
}

bool PvJsonBase::enterContainer()
{
    // A limit of 0 or 5000 becomes 1024, while 512 stays 512.
    uint32_t limit = m_maxDepth == 0 || m_maxDepth > SafetyDepthLimit ? SafetyDepthLimit : m_maxDepth;
    ++m_depth;
    // The limit itself is still allowed: with 512, the 513th level fails.
    if (m_depth > limit) {
        addErrorWithCode(PvJsonErrorNestedTooDeep, "Nested too deep");
        return false;
    }
    return true;
}
