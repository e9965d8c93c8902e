/*
 * Registers the contact elements with the feed object system and gives them their convenience
 * factories. Each SYN_DEFINE_CLASS entry ties a C++ class to a local name in the common namespace
 * and lists the attributes, text content and child classes it takes. The factories make an empty
 * object and pass their arguments to the setters. The structured address keeps its parts as child
 * objects found by class, and its country methods share one helper that makes the country child on
 * demand, so that reading never adds an element.
 */
#include "clients/feed/SynContactElements.h"

#include "clients/feed/SynNamespaces.h"

using SynNamespaces::Common;

// An attribute under ignoredForEquality is still read and written but does not count in isEqual:
// two e-mails with the same label and address are equal even if just one of them is primary.
SYN_DEFINE_CLASS(SynEmail, SynObject,
    {.ns = Common,
        .localName = "email",
        .attributes = {"label", "address", "rel", "primary"},
        .ignoredForEquality = {"primary"}})
SYN_DEFINE_CLASS(SynIM, SynObject,
    {.ns = Common,
        .localName = "im",
        .attributes = {"address", "protocol", "label", "rel", "primary"},
        .ignoredForEquality = {"primary"}})
SYN_DEFINE_CLASS(SynPhoneNumber, SynObject,
    {.ns = Common,
        .localName = "phoneNumber",
        .attributes = {"label", "rel", "uri", "primary"},
        .content = true,
        .ignoredForEquality = {"primary"}})
SYN_DEFINE_CLASS(SynPostalAddress, SynObject,
    {.ns = Common,
        .localName = "postalAddress",
        .attributes = {"label", "rel", "primary"},
        .content = true,
        .ignoredForEquality = {"primary"}})
SYN_DEFINE_CLASS(SynPostalAddressAgent, SynValueElementConstruct, {.ns = Common, .localName = "agent"})
SYN_DEFINE_CLASS(SynPostalAddressCity, SynValueElementConstruct, {.ns = Common, .localName = "city"})
SYN_DEFINE_CLASS(
    SynPostalAddressCountry, SynValueElementConstruct, {.ns = Common, .localName = "country", .attributes = {"code"}})
SYN_DEFINE_CLASS(
    SynPostalAddressFormattedAddress, SynValueElementConstruct, {.ns = Common, .localName = "formattedAddress"})
SYN_DEFINE_CLASS(SynPostalAddressHouseName, SynValueElementConstruct, {.ns = Common, .localName = "housename"})
SYN_DEFINE_CLASS(SynPostalAddressNeighborhood, SynValueElementConstruct, {.ns = Common, .localName = "neighborhood"})
SYN_DEFINE_CLASS(SynPostalAddressPOBox, SynValueElementConstruct, {.ns = Common, .localName = "pobox"})
SYN_DEFINE_CLASS(SynPostalAddressPostCode, SynValueElementConstruct, {.ns = Common, .localName = "postcode"})
SYN_DEFINE_CLASS(SynPostalAddressRegion, SynValueElementConstruct, {.ns = Common, .localName = "region"})
SYN_DEFINE_CLASS(SynPostalAddressStreet, SynValueElementConstruct, {.ns = Common, .localName = "street"})
SYN_DEFINE_CLASS(SynPostalAddressSubregion, SynValueElementConstruct, {.ns = Common, .localName = "subregion"})
SYN_DEFINE_CLASS(SynStructuredPostalAddress, SynObject,
    {.ns = Common,
        .localName = "structuredPostalAddress",
        .attributes = {"label", "mailClass", "primary", "rel", "usage"},
        .children = {synChild<SynPostalAddressAgent>(), synChild<SynPostalAddressCity>(),
            synChild<SynPostalAddressCountry>(), synChild<SynPostalAddressFormattedAddress>(),
            synChild<SynPostalAddressHouseName>(), synChild<SynPostalAddressNeighborhood>(),
            synChild<SynPostalAddressPOBox>(), synChild<SynPostalAddressPostCode>(), synChild<SynPostalAddressRegion>(),
            synChild<SynPostalAddressStreet>(), synChild<SynPostalAddressSubregion>()}})

std::shared_ptr<SynEmail> SynEmail::emailWithLabel(
    const std::optional<std::string>& label, const std::optional<std::string>& address)
{
    // The arguments go to the setters as they are, absent ones included; rel and the primary flag
    // are left for the caller to set.
    auto email = object();
    email->setLabel(label);
    email->setAddress(address);
    return email;
}

std::shared_ptr<SynIM> SynIM::IMWithProtocol(const std::optional<std::string>& protocol,
    const std::optional<std::string>& rel, const std::optional<std::string>& label,
    const std::optional<std::string>& address)
{
    // The argument order here is protocol, rel, label, address, unlike the attribute list above.
    // All four are optional strings, so swapped arguments would still compile.
    auto im = object();
    im->setProtocol(protocol);
    im->setRel(rel);
    im->setLabel(label);
    im->setAddress(address);
    return im;
}

std::shared_ptr<SynPhoneNumber> SynPhoneNumber::phoneNumberWithString(const std::optional<std::string>& number)
{
    // The number becomes the element's text content, not an attribute; the "uri" attribute is
    // separate and is not derived from it.
    auto phone = object();
    phone->setStringValue(number);
    return phone;
}

std::shared_ptr<SynPostalAddress> SynPostalAddress::postalAddressWithString(const std::optional<std::string>& address)
{
    auto postal = object();
    postal->setStringValue(address);
    return postal;
}

std::optional<std::string> SynStructuredPostalAddress::countryName() const
{
    // Looks the child up by its class. An absent country and a country without a name both give
    // nullopt, so callers cannot tell the two apart here.
    auto country = objectForExtension<SynPostalAddressCountry>();
    return country ? country->stringValue() : std::nullopt;
}

std::optional<std::string> SynStructuredPostalAddress::countryCode() const
{
    auto country = objectForExtension<SynPostalAddressCountry>();
    return country ? country->code() : std::nullopt;
}

std::shared_ptr<SynPostalAddressCountry> SynStructuredPostalAddress::countryCreatedFor(
    const std::optional<std::string>& value)
{
    // An existing country is reused, so setting the name and then the code fills one element
    // rather than two.
    auto country = objectForExtension<SynPostalAddressCountry>();
    // A new country is made only for a value that is present. Clearing the name of an address
    // without a country therefore adds no empty element to the output.
    if (!country && value) {
        country = SynPostalAddressCountry::object();
        // Attaching it here, before the caller fills it in, is what makes later lookups by class
        // find the same object.
        setObjectForExtensionClass(country, SynPostalAddressCountry::staticClass());
    }
    return country;
}

void SynStructuredPostalAddress::setCountryName(const std::optional<std::string>& name)
{
    // The helper returns null when there is no country and no name, and then nothing happens. With
    // a country present, an absent name is still passed on to its setter, and the country element
    // itself stays attached.
    if (auto country = countryCreatedFor(name))
        country->setStringValue(name);
}

void SynStructuredPostalAddress::setCountryCode(const std::optional<std::string>& code)
{
    // With "JP" on an empty address this creates a country that has a code and no name;
    // countryName() then still gives nullopt.
    if (auto country = countryCreatedFor(code))
        country->setCode(code);
}
