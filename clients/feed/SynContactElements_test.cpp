/*
 * Checks contact, name, organization and property elements by building or parsing them, then
 * comparing their accessors and the XML they write. Elements built in code go straight to
 * written(), while parsed ones come from short XML snippets through a helper that adds the
 * namespace declaration. The cases concentrate on absent and blank values, on which attributes
 * count for equality, and on numbers that must not depend on the process's locale.
 */
#include "clients/feed/SynContactElements.h"
#include "clients/feed/SynNameElements.h"
#include "clients/feed/SynNamespaces.h"
#include "clients/feed/SynPropertyElements.h"
#include "clients/feed/feed_round_trip_test.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Parses a snippet as the class T. The snippet must begin with its start tag and use the gd prefix
// without declaring it.
template<class T>
std::shared_ptr<T> parsedCommon(std::string_view xml)
{
    std::string text(xml);
    // The declaration goes right after the tag name, at the first space, "/" or ">": "<gd:geoPt
    // lat='45.5'/>" becomes "<gd:geoPt xmlns:gd='...' lat='45.5'/>". A text with none of these
    // characters would make insert() throw.
    text.insert(text.find_first_of(" />"), " xmlns:gd='" + std::string(SynNamespaces::Common.uri) + "'");
    auto element = SynXMLElement::initWithXMLString(text);
    EXPECT_TRUE(element) << text;
    // The cast is not checked at run time; it relies on the object being made for T's own class,
    // which is passed in here.
    return std::static_pointer_cast<T>(
        SynObject::objectWithXMLElement(T::staticClass(), element, std::nullopt, nullptr, false));
}

TEST(SynStructuredPostalAddress, CountryCreatedOnDemand)
{
    auto address = SynStructuredPostalAddress::structuredPostalAddress();
    address->setCountryCode("JP");
    EXPECT_EQ(address->countryName(), std::nullopt);
    EXPECT_EQ(address->countryCode(), "JP");
    // The country is written with its code alone, so reading the missing name above did not add
    // anything.
    EXPECT_EQ(written(*address), "<gd:structuredPostalAddress><gd:country code=\"JP\"/></gd:structuredPostalAddress>");
    address->setCity("Kyoto");
    // Clearing a part that was set must make it read as absent, not as an empty string.
    address->setCity(std::nullopt);
    EXPECT_EQ(address->city(), std::nullopt);
    // Has no expectation: it runs the path where the helper returns null and the setter must not
    // use it.
    SynStructuredPostalAddress::object()->setCountryName(std::nullopt);
}

TEST(SynOrganization, BlankStringsClearParts)
{
    auto organization = SynOrganization::organizationWithName("Acme");
    organization->setOrgNameYomi("akume");
    organization->setOrgTitle("Boss");
    // A string of nothing but white space counts as absent, so it clears the title set just
    // before.
    organization->setOrgTitle("  \n ");
    EXPECT_EQ(organization->orgTitle(), std::nullopt);
    organization->setOrgName("   ");
    EXPECT_EQ(organization->orgName(), std::nullopt);
    // The yomi sits on the same orgName element as the name. Clearing the name must leave that
    // element in place, as the written XML below confirms.
    EXPECT_EQ(organization->orgNameYomi(), "akume");
    EXPECT_EQ(written(*organization), "<gd:organization><gd:orgName yomi=\"akume\"/></gd:organization>");

    auto name = SynName::nameWithPrefix("Dr", "Ada", std::nullopt, "Lovelace", std::nullopt);
    name->setFamilyNameWithString("");
    name->setNamePrefix("");
    EXPECT_FALSE(name->familyName());
    EXPECT_EQ(name->namePrefix(), std::nullopt);
    EXPECT_EQ(name->givenName()->stringValue(), "Ada");
    auto given = SynNameGiven::nameElementWithString("Augusta");
    given->setYomi("");
    // A given-name element is handed in where an additional name is expected. The stored part must
    // have the class of its slot, or a lookup by class would miss it.
    name->setAdditionalName(given.get());
    EXPECT_EQ(name->additionalName()->stringValue(), "Augusta");
    EXPECT_EQ(&name->additionalName()->synClass(), &SynNameAdditional::staticClass());
}

TEST(SynContactElements, PrimaryCountsForOrganisationsOnly)
{
    auto first = SynEmail::emailWithLabel("work", "a@b");
    auto second = SynEmail::emailWithLabel("work", "a@b");
    second->setIsPrimary(true);
    // The two differ in the primary flag alone, which e-mail ignores; for organizations below, the
    // same difference makes them unequal.
    EXPECT_TRUE(first->isEqual(*second));
    auto acme = SynOrganization::organizationWithName("Acme");
    auto primary = SynOrganization::organizationWithName("Acme");
    primary->setIsPrimary(true);
    EXPECT_FALSE(acme->isEqual(*primary));
    EXPECT_EQ(written(*SynWho::whoWithRel("r", "Ann", "a@b")), "<gd:who rel=\"r\" valueString=\"Ann\" email=\"a@b\"/>");
}

TEST(SynPropertyElements, NumbersWhateverTheLocale)
{
    // "INF" must read as infinity, and an empty attribute as no value rather than as 0.
    auto rating = parsedCommon<SynRating>("<gd:rating average='INF' value='' max='5'/>");
    EXPECT_EQ(rating->average(), INFINITY);
    EXPECT_EQ(rating->value(), std::nullopt);
    EXPECT_EQ(rating->max(), 5);

    // Decimal points are "." whatever the process's locale (where a
    // decimal-comma locale is installed, it is in force here).
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text its earlier
    // result points to.
    std::string saved = previous ? previous : "C";
    for (const char* locale : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
        // Stops at the first locale that can be set. If none is installed, the checks still run
        // under the locale already in force.
        if (std::setlocale(LC_NUMERIC, locale))
            break;
    }
    auto money = parsedCommon<SynMoney>("<gd:money amount='12.50' currencyCode='EUR'/>");
    EXPECT_EQ(money->amount(), os::Decimal::parse("12.5"));
    auto point = SynGeoPt::geoPtWithLabel(std::nullopt, 45.5, -0.25, std::nullopt, std::nullopt);
    EXPECT_EQ(written(*point), "<gd:geoPt lat=\"45.5\" lon=\"-0.25\"/>");
    // The locale belongs to the whole process, so it has to be put back for the tests that run
    // later.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(SynGeoPt, ReadsAndWritesItsAttributes)
{
    auto point = parsedCommon<SynGeoPt>("<gd:geoPt lat='45.5' lon='-122.6'/>");
    EXPECT_EQ(point->lat(), 45.5);
    // Known attributes must not also turn up among the unknown ones, or they could be written
    // twice.
    EXPECT_TRUE(point->unknownAttributes().empty());
    EXPECT_EQ(written(*point),
        "<gd:geoPt xmlns:gd=\"" + std::string(SynNamespaces::Common.uri) + "\" lat=\"45.5\" lon=\"-122.6\"/>");
    auto timed = parsedCommon<SynGeoPt>("<gd:geoPt label='here' elev='3' time='2008-09-01T10:20:30Z'/>");
    EXPECT_EQ(timed->time()->RFC3339String(), "2008-09-01T10:20:30Z");
    auto copy = std::static_pointer_cast<SynGeoPt>(timed->copy());
    EXPECT_TRUE(copy->isEqual(*timed));
    // Changing the copy must break the equality, which shows that the copy does not share its
    // attributes with the original.
    copy->setElev(4);
    EXPECT_FALSE(copy->isEqual(*timed));
}

TEST(SynExtendedProperty, XMLValuesAsADictionary)
{
    auto property = SynExtendedProperty::propertyWithName("n", std::nullopt);
    property->setXMLValue("v", "key");
    EXPECT_EQ(property->XMLValueForKey("key"), "v");
    EXPECT_EQ(written(*property), "<gd:extendedProperty xmlns=\"\" name=\"n\"><key>v</key></gd:extendedProperty>");
    // Setting an absent value removes the key; with no keys left the dictionary is nullopt, not an
    // empty dictionary.
    property->setXMLValue(std::nullopt, "key");
    EXPECT_TRUE(property->XMLValues().empty());
    EXPECT_EQ(property->XMLValuesDictionary(), std::nullopt);
    auto parsed = parsedCommon<SynExtendedProperty>("<gd:extendedProperty name='x'><a>1</a><b/></gd:extendedProperty>");
    // The empty <b/> counts as a value too, although it has no text.
    EXPECT_EQ(parsed->XMLValues().size(), 2u);
    EXPECT_EQ(parsed->namespaces()->valueForKey(""), "");
}

}
