#include "os/core/xml_input_bounds.h"

#include <cstring>
#include <string>

namespace os {

namespace {

class MarkupScan {
public:
    MarkupScan(std::string_view bytes, size_t maximumAttributes)
        : m_at(bytes.data())
        , m_end(bytes.data() + bytes.size())
        , m_maximumAttributes(maximumAttributes)
    {
    }

    // False as soon as one start tag (or the document type) carries more
    // attributes than allowed.
    bool run()
    {
        while (const char* open = find('<')) {
            m_at = open + 1;
            if (startsWith("!--"))
                skipPast("-->");
            else if (startsWith("![CDATA["))
                skipPast("]]>");
            else if (startsWith("!")) {
                if (!documentType())
                    return false;
            } else if (startsWith("?"))
                skipPast("?>");
            else if (!startTag())
                return false;
        }
        return true;
    }

private:
    const char* find(char wanted) const
    {
        return m_at < m_end ? static_cast<const char*>(std::memchr(m_at, wanted, size_t(m_end - m_at))) : nullptr;
    }

    bool startsWith(std::string_view text) const
    {
        return size_t(m_end - m_at) >= text.size() && std::memcmp(m_at, text.data(), text.size()) == 0;
    }

    void skipPast(std::string_view close)
    {
        const std::string_view rest(m_at, size_t(m_end - m_at));
        const size_t found = rest.find(close);
        m_at = found == std::string_view::npos ? m_end : m_at + found + close.size();
    }

    // After the tag's name, every "=" outside a quoted value names one
    // attribute (values cannot hold "<", and a tag ends at ">").
    bool startTag()
    {
        size_t count = 0;
        while (m_at < m_end) {
            const char c = *m_at++;
            if (c == '>')
                return true;
            if (c == '"' || c == '\'') {
                skipQuoted(c);
            } else if (c == '=' && ++count > m_maximumAttributes) {
                return false;
            }
        }
        return true;
    }

    void skipQuoted(char quote)
    {
        const char* close = find(quote);
        m_at = close ? close + 1 : m_end;
    }

    // A document type, or any other "<!" markup the parser refuses later.
    // Each default value in an internal subset is one quoted text; they are
    // counted against the same limit, as all may apply to one element.
    bool documentType()
    {
        size_t quoted = 0;
        int depth = 0;
        while (m_at < m_end) {
            const char c = *m_at++;
            if (c == '"' || c == '\'') {
                skipQuoted(c);
                if (++quoted > m_maximumAttributes)
                    return false;
            } else if (c == '<' && startsWith("!--")) {
                skipPast("-->");
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            } else if (c == '>' && depth <= 0) {
                return true;
            }
        }
        return true;
    }

    const char* m_at;
    const char* m_end;
    size_t m_maximumAttributes;
};

}

bool checkXMLInput(std::string_view bytes, Error* error, const XMLInputLimits& limits)
{
    if (bytes.size() > limits.maximumBytes) {
        setError(error,
            Error::withMessage(std::string(XMLInputErrorDomain), static_cast<int64_t>(XMLInputErrorCode::TooLarge),
                "The XML document is larger than " + std::to_string(limits.maximumBytes) + " bytes."));
        return false;
    }
    if (!MarkupScan(bytes, limits.maximumAttributesPerElement).run()) {
        setError(error,
            Error::withMessage(std::string(XMLInputErrorDomain),
                static_cast<int64_t>(XMLInputErrorCode::TooManyAttributes),
                "An element of the XML document has more than " + std::to_string(limits.maximumAttributesPerElement) +
                    " attributes."));
        return false;
    }
    return true;
}

}
