/*
 * Converts a latitude and longitude between a list of numbers and three XML encodings. Each
 * subclass's initWithXMLElement takes text from its own element shape and stores the numbers in
 * the shared m_values; XMLElement writes them back only when there are exactly two. Text without a
 * complete pair leaves m_values alone, so such an element still becomes an object, but not a
 * point. addGeoExtensionDeclarationsToObject registers the three subclasses on a parent, and
 * geoLocationForObject and setGeoLocationForObject then find or replace the one it holds.
 */
#include "clients/feed/SynGeo.h"

#include "clients/feed/SynNamespaces.h"
#include "clients/feed/SynUtilities.h"
#include "clients/feed/feed_text.h"

#include "os/core/assertion.h"

#include <cmath>
#include <limits>

using namespace SynNamespaces;

// The base has no namespace or element name; its subclasses are each tied to one element.
SYN_DEFINE_CLASS(SynGeo, SynObject, {.abstractClass = true})
SYN_DEFINE_CLASS(SynGeoRSSPoint, SynGeo, {.ns = GeoRSS, .localName = "point"})
SYN_DEFINE_CLASS(SynGeoRSSWhere, SynGeo, {.ns = GeoRSS, .localName = "where"})
SYN_DEFINE_CLASS(SynGeoW3CPoint, SynGeo, {.ns = W3CGeo, .localName = "Point"})
SYN_DEFINE_CLASS(SynGeoRSSFeatureName, SynValueElementConstruct, {.ns = GeoRSS, .localName = "featurename"})
SYN_DEFINE_CLASS(SynGeoRSSRadius, SynValueElementConstruct, {.ns = GeoRSS, .localName = "radius"})

namespace {

// The coordinates of the text, when it holds at least one pair.
std::vector<double> coordinatesOf(const std::string& text)
{
    return text.empty() ? std::vector<double>{} : SynGeo::valuesWithCoordinateString(text);
}

}

double SynGeo::latitude() const
{
    // isPoint demands exactly two values, so the index is in range. Four values, as read from "1 2
    // 3 4", give NaN just as an empty list does.
    return isPoint() ? m_values[0] : std::numeric_limits<double>::quiet_NaN();
}

double SynGeo::longitude() const
{
    return isPoint() ? m_values[1] : std::numeric_limits<double>::quiet_NaN();
}

std::string SynGeo::coordinateStringWithValues(const std::vector<double>& values)
{
    std::string text;
    // The separator is left out while the text is still empty, so there is no leading blank:
    // {45.5, -122.6} gives "45.5 -122.6", and an empty list gives an empty string.
    for (double value : values)
        text += (text.empty() ? "" : " ") + feed_text::numberText(value);
    return text;
}

std::vector<double> SynGeo::valuesWithCoordinateString(std::string_view text)
{
    std::vector<double> values;
    size_t pos = 0;
    while (true) {
        // Both scans share pos, so the second goes on where the first stopped. For "45.5 -122.6 7"
        // the first round stores a pair; the next reads 7, finds no partner and ends without
        // storing it, which keeps the list's length even.
        auto first = feed_text::scanDouble(text, pos);
        auto second = first ? feed_text::scanDouble(text, pos) : std::nullopt;
        if (!second)
            break;
        values.push_back(*first);
        values.push_back(*second);
    }
    return values;
}

SynStringDictionary SynGeo::geoNamespaces()
{
    return {{"georss", std::string(GeoRSS.uri)}, {"geo", std::string(W3CGeo.uri)}, {"gml", std::string(GML.uri)}};
}

void SynGeo::addGeoExtensionDeclarationsToObject(SynObject& object, const SynClass& parent)
{
    object.addExtensionDeclarationForParentClass(
        parent, {&SynGeoRSSPoint::staticClass(), &SynGeoRSSWhere::staticClass(), &SynGeoW3CPoint::staticClass()});
}

std::shared_ptr<SynGeo> SynGeo::geoLocationForObject(const SynObject& object)
{
    // The order of the lookups sets the precedence: if the object holds more than one encoding,
    // the simple GeoRSS point wins, then the where element, then the W3C point.
    if (auto point = object.objectForExtension<SynGeoRSSPoint>())
        return point;
    if (auto where = object.objectForExtension<SynGeoRSSWhere>())
        return where;
    return object.objectForExtension<SynGeoW3CPoint>();
}

void SynGeo::setGeoLocationForObject(std::shared_ptr<SynGeo> geo, SynObject& object)
{
    // Removal comes before the null check, so passing null clears the current location. It uses
    // the current object's own class as the key, since the new one may be of a different encoding.
    if (auto current = geoLocationForObject(object))
        object.removeObjectForExtensionClass(*current, current->synClass());
    if (!geo)
        return;
    if (&geo->synClass() == &staticClass())
        OS_ASSERT(!"setGeoLocation requires an instance of a subclass of SynGeo");
    // The class is fetched before the call because geo is moved from in the argument list. The
    // reference stays good, as it names the class and not the pointer.
    const SynClass& cls = geo->synClass();
    object.setObjectForExtensionClass(std::move(geo), cls);
}

void SynGeo::initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent)
{
    SynObject::initWithXMLElement(element, parent);
    if (&synClass() == &staticClass())
        os::assertionFailed("Subclass of SynGeo should handle initWithXMLElement:", __func__, __FILE__, __LINE__);
}

std::shared_ptr<SynXMLElement> SynGeo::XMLElement() const
{
    // The default name suits SynGeoRSSPoint, which inherits this method; the other two encodings
    // override it. Without exactly two values the element is written with no text.
    auto element = XMLElementWithExtensionsAndDefaultName("georss:point");
    if (element && isPoint())
        element->addStringValue(coordinateString());
    return element;
}

bool SynGeo::isEqual(const SynExtensionObject& other) const
{
    // The cast depends on SynObject::isEqual accepting only objects of the same class. Coordinates
    // are compared exactly, with no tolerance, and a list holding NaN is unequal even to its own
    // copy.
    return SynObject::isEqual(other) && m_values == static_cast<const SynGeo&>(other).m_values;
}

std::shared_ptr<SynExtensionObject> SynGeo::copy() const
{
    // The coordinates are carried over by hand here. The subclasses add no fields, so this one
    // method serves all of them.
    auto result = std::static_pointer_cast<SynGeo>(copyObject());
    result->m_values = m_values;
    return result;
}

void SynGeoRSSPoint::initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent)
{
    SynGeo::initWithXMLElement(element, parent);
    // The values are taken over only when at least one pair was read. "45.5" stores nothing, while
    // "1 2 3 4" stores four numbers, and neither makes a point.
    if (auto values = coordinatesOf(stringValueFromElement(*element)); !values.empty())
        m_values = std::move(values);
}

void SynGeoRSSWhere::initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent)
{
    SynGeo::initWithXMLElement(element, parent);
    std::string gml(GML.uri);
    // The cast gives null both when no child was found and when the found node is not an element.
    // Either way the object keeps no coordinates.
    auto point = std::dynamic_pointer_cast<SynXMLElement>(childWithQualifiedName("gml:Point", gml, *element));
    if (!point)
        return;
    auto position = std::dynamic_pointer_cast<SynXMLElement>(childWithQualifiedName("gml:pos", gml, *point));
    if (!position)
        return;
    if (auto values = coordinatesOf(stringValueFromElement(*position)); !values.empty())
        m_values = std::move(values);
}

std::shared_ptr<SynXMLElement> SynGeoRSSWhere::XMLElement() const
{
    auto element = XMLElementWithExtensionsAndDefaultName("georss:where");
    // Without exactly two values the where element is returned with no point inside.
    if (!element || !isPoint())
        return element;
    // The point takes the prefix its scope binds to the GML namespace;
    // without one it declares "gml" itself, a declaration the namespace
    // fix-up drops where the element lands under one already in scope.
    const std::optional<std::string> bound = prefixInScopeForGML();
    const std::string prefix = bound ? *bound : std::string(GML.prefix);
    // The prefix can be empty when the default namespace is the GML one; the name must then have
    // no colon. With "g" the result is "g:Point", with an empty prefix just "Point".
    const auto qualified = [&](std::string_view local) {
        return prefix.empty() ? std::string(local) : prefix + ":" + std::string(local);
    };
    auto point = SynXMLNode::elementWithName(qualified("Point"));
    if (!point)
        return element;
    if (!bound) {
        if (auto declaration = SynXMLNode::namespaceWithName(prefix, GML.uri))
            point->addNamespace(*declaration);
    }
    addToElementChildWithStringValueIfNonEmpty(*point, coordinateString(), qualified("pos"));
    element->adoptChild(*point);
    return element;
}

// "gml" when the scope binds it to the GML namespace (so that what was
// read writes back the same), else the first other prefix bound to it.
std::optional<std::string> SynGeoRSSWhere::prefixInScopeForGML() const
{
    const std::optional<SynStringDictionary> scope = completeNamespaces();
    if (!scope)
        return std::nullopt;
    // The URI is checked as well as the prefix, because a document may bind "gml" to something
    // else. With "gml" bound to "urn:other" and "g" to the GML namespace, this test fails and the
    // loop below returns "g".
    if (const std::string* uri = scope->get(GML.prefix); uri && *uri == GML.uri)
        return std::string(GML.prefix);
    for (const auto& [prefix, uri] : *scope) {
        if (uri == GML.uri)
            return prefix;
    }
    return std::nullopt;
}

void SynGeoW3CPoint::initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent)
{
    SynGeo::initWithXMLElement(element, parent);
    // The children are looked up in the namespace of the point element itself.
    std::optional<std::string> uri = element->URI();
    auto lat = std::dynamic_pointer_cast<SynXMLElement>(childWithQualifiedName("geo:lat", uri, *element));
    auto lon = std::dynamic_pointer_cast<SynXMLElement>(childWithQualifiedName("geo:long", uri, *element));
    auto latitude = lat ? doubleNumberValueFromElement(*lat) : std::nullopt;
    auto longitude = lon ? doubleNumberValueFromElement(*lon) : std::nullopt;
    // Both numbers are needed: a point with only a latitude stores nothing, so no half-filled list
    // arises.
    if (latitude && longitude)
        m_values = {*latitude, *longitude};
}

std::shared_ptr<SynXMLElement> SynGeoW3CPoint::XMLElement() const
{
    auto element = XMLElementWithExtensionsAndDefaultName("geo:Point");
    if (!element || !isPoint())
        return element;
    // The children reuse the prefix of the element's own name so that they land in the same
    // namespace; "geo" stands in when no prefix is found.
    std::string prefix = SynXMLNode::prefixForName(elementName().value_or("")).value_or("geo");
    addToElementChildWithStringValueIfNonEmpty(*element, feed_text::numberText(latitude()), prefix + ":lat");
    addToElementChildWithStringValueIfNonEmpty(*element, feed_text::numberText(longitude()), prefix + ":long");
    return element;
}
