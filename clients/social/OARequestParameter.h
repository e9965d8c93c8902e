#pragma once

#include <string>

// One request parameter, name and value as plain text.
class OARequestParameter {
public:
    OARequestParameter(std::string name, std::string value)
        : m_name(std::move(name))
        , m_value(std::move(value))
    {
    }

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::string& value() const { return m_value; }
    void setValue(std::string value) { m_value = std::move(value); }

    // Name and value with the plain URL-text escaping (RFC 2396: letters,
    // digits, the marks - _ . ! ~ * ' ( ) and the reserved characters
    // ; / ? : @ & = + $ , stay; "%", space and non-ASCII are escaped).
    std::string URLEncodedName() const;
    std::string URLEncodedValue() const;
    // "name=value", both encoded so.
    std::string URLEncodedNameValuePair() const;

    bool operator==(const OARequestParameter&) const = default;

private:
    std::string m_name;
    std::string m_value;
};
