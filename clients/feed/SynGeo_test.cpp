/*
 * Exercises reading, replacing and writing geographic points by parsing small documents and
 * comparing values and XML text. The tests share a holder class that declares all three encodings,
 * and parsedHolder wraps a body in that holder with chosen namespace declarations. Malformed
 * bodies are expected to give a location object that is not a point, rather than no object. The
 * prefix test also parses its own output again, so the written text must have the right meaning as
 * well as the right look.
 */
#include "clients/feed/SynGeo.h"
#include "clients/feed/SynNamespaces.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// A parent that carries a geo point in any encoding.
class GeoHolder : public SynObject {
    SYN_CLASS(GeoHolder)
};

// Given to the class definition below as its extension declarations. The object's own class is
// passed as the parent, so the encodings are accepted as direct children of the holder.
void declareGeo(SynObject& object)
{
    SynGeo::addGeoExtensionDeclarationsToObject(object, object.synClass());
}

SYN_DEFINE_CLASS(GeoHolder, SynObject, {.localName = "holder", .extensionDeclarations = declareGeo})

std::shared_ptr<GeoHolder> parsedHolder(
    std::string_view body, std::string_view gmlDeclaration = "xmlns:gml='http://www.opengis.net/gml'")
{
    // The georss and geo prefixes are bound in every document, while the GML declaration is left
    // to the caller, so a test can bind another prefix or none at all.
    std::string xml = "<holder xmlns:georss='http://www.georss.org/georss' " + std::string(gmlDeclaration) +
        " xmlns:geo='http://www.w3.org/2003/01/geo/wgs84_pos#'>" + std::string(body) + "</holder>";
    auto element = SynXMLElement::initWithXMLString(xml);
    // The static cast is justified by the class passed in: the object is requested as a GeoHolder,
    // with no parent.
    return std::static_pointer_cast<GeoHolder>(
        SynObject::objectWithXMLElement(GeoHolder::staticClass(), element, std::nullopt, nullptr, false));
}

TEST(SynGeo, CoordinateTexts)
{
    struct Case {
        const char* text;
        std::vector<double> values;
    };
    // The cases cover one full pair, a third number dropped for want of a partner, a lone number,
    // text with no number, and two pairs split by a newline with blanks at both ends.
    const Case cases[] = {{"45.5 -122.6", {45.5, -122.6}}, {"45.5 -122.6 7", {45.5, -122.6}}, {"45.5", {}}, {"a b", {}},
        {" 1 2\n3 4 ", {1, 2, 3, 4}}};
    for (const Case& c : cases)
        EXPECT_EQ(SynGeo::valuesWithCoordinateString(c.text), c.values) << c.text;
    EXPECT_EQ(SynGeo::coordinateStringWithValues({45.5, -122.6}), "45.5 -122.6");
}

TEST(SynGeo, ThreeEncodings)
{
    auto simple = parsedHolder("<georss:point>45.5 -122.6</georss:point>");
    auto point = SynGeo::geoLocationForObject(*simple);
    ASSERT_TRUE(point);
    EXPECT_TRUE(point->isPoint());
    EXPECT_EQ(point->longitude(), -122.6);

    // A lone number still gives a location object, so the calls below can dereference it. It holds
    // no values: latitude is NaN, and the unpaired 45.5 is not written back.
    auto single = parsedHolder("<georss:point>45.5</georss:point>");
    EXPECT_FALSE(SynGeo::geoLocationForObject(*single)->isPoint());
    EXPECT_TRUE(std::isnan(SynGeo::geoLocationForObject(*single)->latitude()));
    EXPECT_EQ(SynGeo::geoLocationForObject(*single)->XMLElement()->XMLString(), "<georss:point/>");

    auto gml = parsedHolder("<georss:where><gml:Point><gml:pos>1 2</gml:pos></gml:Point></georss:where>");
    EXPECT_EQ(SynGeo::geoLocationForObject(*gml)->values(), (std::vector<double>{1, 2}));
    // A where element with no point inside is still found as the location, only without
    // coordinates.
    auto empty = parsedHolder("<georss:where/>");
    EXPECT_FALSE(SynGeo::geoLocationForObject(*empty)->isPoint());
    // A second gml:Point, even an empty one, stops the coordinates from being read, although the
    // first is complete.
    auto twoPoints =
        parsedHolder("<georss:where><gml:Point><gml:pos>1 2</gml:pos></gml:Point><gml:Point/></georss:where>");
    EXPECT_FALSE(SynGeo::geoLocationForObject(*twoPoints)->isPoint());

    auto w3c = parsedHolder("<geo:Point><geo:lat>1.5</geo:lat><geo:long>2.5</geo:long></geo:Point>");
    EXPECT_EQ(SynGeo::geoLocationForObject(*w3c)->values(), (std::vector<double>{1.5, 2.5}));
    // A latitude alone must not leave a single value behind.
    auto latOnly = parsedHolder("<geo:Point><geo:lat>1.5</geo:lat></geo:Point>");
    EXPECT_FALSE(SynGeo::geoLocationForObject(*latOnly)->isPoint());
    // Doubling one coordinate has the same effect as leaving it out: the repeated latitude yields
    // no number, so the longitude is dropped too.
    auto twoLats =
        parsedHolder("<geo:Point><geo:lat>1</geo:lat><geo:lat>2</geo:lat><geo:long>3</geo:long></geo:Point>");
    EXPECT_FALSE(SynGeo::geoLocationForObject(*twoLats)->isPoint());
}

TEST(SynGeo, ReplacingALocation)
{
    auto holder = parsedHolder("<georss:point>45.5 -122.6</georss:point>");
    // The new point has a different encoding from the parsed one, so this shows that removal goes
    // by the class of the old location and storage by the class of the new one.
    SynGeo::setGeoLocationForObject(SynGeoW3CPoint::geoWithLatitude(1, 2), *holder);
    EXPECT_FALSE(holder->objectForExtension<SynGeoRSSPoint>());
    EXPECT_EQ(&SynGeo::geoLocationForObject(*holder)->synClass(), &SynGeoW3CPoint::staticClass());
    // The whole text is compared below, so the namespaces are set to a known list and unknown
    // children are cleared first.
    holder->setNamespaces(SynGeo::geoNamespaces());
    holder->setUnknownChildren({});
    EXPECT_EQ(holder->XMLElement()->XMLString(),
        "<holder xmlns:georss=\"http://www.georss.org/georss\" xmlns:geo=\"http://www.w3.org/2003/01/geo/wgs84_pos#\" "
        "xmlns:gml=\"http://www.opengis.net/gml\"><geo:Point><geo:lat>1</geo:lat><geo:long>2</geo:long></geo:Point>"
        "</holder>");
    SynGeo::setGeoLocationForObject(SynGeoRSSWhere::geoWithLatitude(3, 4), *holder);
    // A count of one proves that the W3C point was removed before the where element was stored.
    EXPECT_EQ(holder->extensions().size(), 1u);
    std::string xml = holder->XMLElement()->XMLString().value();
    // The holder now binds "gml" through geoNamespaces, so the point is expected without a
    // declaration of its own.
    EXPECT_NE(
        xml.find("<georss:where><gml:Point><gml:pos>3 4</gml:pos></gml:Point></georss:where>"), std::string::npos);
}

// A where element writes its point under the prefix the scope binds to the
// GML namespace, declaring "gml" on the point only when none is bound; the
// text written reads back as the same point.
TEST(SynGeo, WherePointIsWrittenUnderThePrefixInScope)
{
    struct Case {
        const char* holderDeclarations;
        const char* body;
        const char* written;
    };
    // The third case binds "gml" to a different URI, so the writer must pass over that prefix and
    // use "g". In the last case the holder binds nothing for GML, and the declaration has to
    // appear on the point itself.
    const Case cases[] = {
        {"xmlns:gml='http://www.opengis.net/gml'",
            "<georss:where><gml:Point><gml:pos>1 2</gml:pos></gml:Point></georss:where>",
            "<georss:where><gml:Point><gml:pos>1 2</gml:pos></gml:Point></georss:where>"},
        {"xmlns:g='http://www.opengis.net/gml'", "<georss:where><g:Point><g:pos>1 2</g:pos></g:Point></georss:where>",
            "<georss:where><g:Point><g:pos>1 2</g:pos></g:Point></georss:where>"},
        {"xmlns:gml='urn:other' xmlns:g='http://www.opengis.net/gml'",
            "<georss:where><g:Point><g:pos>1 2</g:pos></g:Point></georss:where>",
            "<georss:where><g:Point><g:pos>1 2</g:pos></g:Point></georss:where>"},
        {"",
            "<georss:where><gml:Point xmlns:gml='http://www.opengis.net/gml'><gml:pos>1 2</gml:pos></gml:Point>"
            "</georss:where>",
            "<georss:where><gml:Point xmlns:gml=\"http://www.opengis.net/gml\"><gml:pos>1 2</gml:pos></gml:Point>"
            "</georss:where>"},
    };
    for (const Case& c : cases) {
        // Adds the declarations to any failure message, which tells the cases apart.
        SCOPED_TRACE(c.holderDeclarations);
        auto holder = parsedHolder(c.body, c.holderDeclarations);
        ASSERT_TRUE(SynGeo::geoLocationForObject(*holder));
        const std::string xml = holder->XMLElement()->XMLString().value_or("");
        EXPECT_NE(xml.find(c.written), std::string::npos) << xml;
        auto reread = SynXMLElement::initWithXMLString(xml);
        ASSERT_TRUE(reread);
        // Matching text alone would not show that the prefixes resolve. Parsing the output again
        // checks that the point is still found in the GML namespace with the values 1 and 2.
        auto again = SynObject::objectWithXMLElement(GeoHolder::staticClass(), reread, std::nullopt, nullptr, false);
        ASSERT_TRUE(SynGeo::geoLocationForObject(*again));
        EXPECT_EQ(SynGeo::geoLocationForObject(*again)->values(), (std::vector<double>{1, 2})) << xml;
    }

    // Made in code for an object that binds no prefix to the namespace.
    auto bare = parsedHolder("", "");
    // This point was never parsed, so no prefix can come from a source document and the writer has
    // to supply the declaration.
    SynGeo::setGeoLocationForObject(SynGeoRSSWhere::geoWithLatitude(3, 4), *bare);
    EXPECT_NE(bare->XMLElement()->XMLString().value_or("").find(
                  "<gml:Point xmlns:gml=\"http://www.opengis.net/gml\"><gml:pos>3 4</gml:pos></gml:Point>"),
        std::string::npos);
}

}
