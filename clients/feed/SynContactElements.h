/*
 * Declares typed accessors over generic feed objects: the macros name a getter, a setter and the
 * XML name behind them, while the matching definitions in the .cpp register the same names for the
 * class. Simple contacts hold their data in attributes or in their own text. The structured
 * address instead spreads it over child elements, one class per part, and offers them as plain
 * optional strings. Values are optional throughout, except the primary flag, which has a default
 * of false.
 */
#pragma once

// Contact elements of the common namespace: e-mail, instant messaging,
// phone numbers and postal addresses (as one text or in parts).
#include "clients/feed/SynValueConstruct.h"

class SynEmail : public SynObject {
    SYN_CLASS(SynEmail)
public:
    // The quoted names match the attribute list registered for the class in the .cpp; an attribute
    // added or renamed in one place has to change in the other as well.
    SYN_STRING_ATTRIBUTE(label, setLabel, "label")
    SYN_STRING_ATTRIBUTE(address, setAddress, "address")
    SYN_STRING_ATTRIBUTE(rel, setRel, "rel")
    SYN_BOOL_ATTRIBUTE(isPrimary, setIsPrimary, "primary", false)
    static std::shared_ptr<SynEmail> emailWithLabel(
        const std::optional<std::string>& label, const std::optional<std::string>& address);
};

class SynIM : public SynObject {
    SYN_CLASS(SynIM)
public:
    // The address is an attribute here, as it is for e-mail, whereas phone numbers and plain
    // postal addresses carry their main value as text content.
    SYN_STRING_ATTRIBUTE(address, setAddress, "address")
    SYN_STRING_ATTRIBUTE(protocol, setProtocol, "protocol")
    SYN_STRING_ATTRIBUTE(label, setLabel, "label")
    SYN_STRING_ATTRIBUTE(rel, setRel, "rel")
    SYN_BOOL_ATTRIBUTE(isPrimary, setIsPrimary, "primary", false)
    static std::shared_ptr<SynIM> IMWithProtocol(const std::optional<std::string>& protocol,
        const std::optional<std::string>& rel, const std::optional<std::string>& label,
        const std::optional<std::string>& address);
};

class SynPhoneNumber : public SynObject {
    SYN_CLASS(SynPhoneNumber)
public:
    // Goes together with ".content = true" in the class's definition, which declares that the
    // element has text of its own.
    SYN_CONTENT_VALUE(stringValue, setStringValue)
    SYN_STRING_ATTRIBUTE(label, setLabel, "label")
    SYN_STRING_ATTRIBUTE(rel, setRel, "rel")
    SYN_STRING_ATTRIBUTE(URI, setURI, "uri")
    SYN_BOOL_ATTRIBUTE(isPrimary, setIsPrimary, "primary", false)
    static std::shared_ptr<SynPhoneNumber> phoneNumberWithString(const std::optional<std::string>& number);
};

class SynPostalAddress : public SynObject {
    SYN_CLASS(SynPostalAddress)
public:
    SYN_CONTENT_VALUE(stringValue, setStringValue)
    SYN_STRING_ATTRIBUTE(label, setLabel, "label")
    SYN_STRING_ATTRIBUTE(rel, setRel, "rel")
    SYN_BOOL_ATTRIBUTE(isPrimary, setIsPrimary, "primary", false)
    static std::shared_ptr<SynPostalAddress> postalAddressWithString(const std::optional<std::string>& address);
};

// These parts hold a text and nothing more. Each is still a class of its own because the
// structured address tells its children apart by class.
SYN_VALUE_ELEMENT_CLASS(SynPostalAddressAgent)
SYN_VALUE_ELEMENT_CLASS(SynPostalAddressCity)
SYN_VALUE_ELEMENT_CLASS(SynPostalAddressFormattedAddress)
SYN_VALUE_ELEMENT_CLASS(SynPostalAddressHouseName)
SYN_VALUE_ELEMENT_CLASS(SynPostalAddressNeighborhood)
SYN_VALUE_ELEMENT_CLASS(SynPostalAddressPOBox)
SYN_VALUE_ELEMENT_CLASS(SynPostalAddressPostCode)
SYN_VALUE_ELEMENT_CLASS(SynPostalAddressRegion)
SYN_VALUE_ELEMENT_CLASS(SynPostalAddressStreet)
SYN_VALUE_ELEMENT_CLASS(SynPostalAddressSubregion)

// gd:country: the country's name as text and its "code".
class SynPostalAddressCountry : public SynValueElementConstruct {
    // Declared by hand rather than with SYN_VALUE_ELEMENT_CLASS because it has an attribute
    // besides its text.
    SYN_CLASS(SynPostalAddressCountry)
    SYN_VALUE_FACTORIES(SynPostalAddressCountry)
public:
    SYN_STRING_ATTRIBUTE(code, setCode, "code")
};

class SynStructuredPostalAddress : public SynObject {
    SYN_CLASS(SynStructuredPostalAddress)
public:
    // Parts declared with SYN_CHILD_STRING are read and set as strings. The country has two
    // values, a name and a code, so it gets hand-written methods that work on one shared child.
    SYN_STRING_ATTRIBUTE(label, setLabel, "label")
    SYN_STRING_ATTRIBUTE(mailClass, setMailClass, "mailClass")
    SYN_BOOL_ATTRIBUTE(isPrimary, setIsPrimary, "primary", false)
    SYN_STRING_ATTRIBUTE(rel, setRel, "rel")
    SYN_STRING_ATTRIBUTE(usage, setUsage, "usage")
    SYN_CHILD_STRING(SynPostalAddressAgent, agent, setAgent)
    SYN_CHILD_STRING(SynPostalAddressCity, city, setCity)
    SYN_CHILD_STRING(SynPostalAddressFormattedAddress, formattedAddress, setFormattedAddress)
    SYN_CHILD_STRING(SynPostalAddressHouseName, houseName, setHouseName)
    SYN_CHILD_STRING(SynPostalAddressNeighborhood, neighborhood, setNeighborhood)
    SYN_CHILD_STRING(SynPostalAddressPOBox, POBox, setPOBox)
    SYN_CHILD_STRING(SynPostalAddressPostCode, postCode, setPostCode)
    SYN_CHILD_STRING(SynPostalAddressRegion, region, setRegion)
    SYN_CHILD_STRING(SynPostalAddressStreet, street, setStreet)
    SYN_CHILD_STRING(SynPostalAddressSubregion, subregion, setSubregion)
    std::optional<std::string> countryName() const;
    // Gives nullopt both when there is no country part and when the country has no code.
    std::optional<std::string> countryCode() const;
    // Each creates the country part when there is none and a value is given.
    void setCountryName(const std::optional<std::string>& name);
    // The two setters can be called in either order, since the second finds the country the first
    // one made.
    void setCountryCode(const std::optional<std::string>& code);

    // Starts without parts; the setters add them as they are used.
    static std::shared_ptr<SynStructuredPostalAddress> structuredPostalAddress() { return object(); }

private:
    // Returns the existing country, or a new one already attached to this address. The result is
    // null when there is no country and `value` is absent, so callers must test it before use.
    std::shared_ptr<SynPostalAddressCountry> countryCreatedFor(const std::optional<std::string>& value);
};
