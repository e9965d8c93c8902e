/*
 * Implements small property elements of the common feed namespace, with factories that create an
 * object and set the given fields. Ratings, money and custom properties rely on the attributes and
 * content their definitions declare. A geographic point keeps its values in m_point instead, so it
 * overrides reading, writing, comparing and copying to carry them. An extended property holds
 * child XML and also offers it as a dictionary, whose setters rebuild the children.
 */
#include "clients/feed/SynPropertyElements.h"

#include "clients/feed/SynNamespaces.h"
#include "clients/feed/SynUtilities.h"
#include "clients/feed/feed_text.h"

using SynNamespaces::Common;

SYN_DEFINE_CLASS(SynRating, SynObject,
    {.ns = Common, .localName = "rating", .attributes = {"rel", "value", "max", "min", "average", "numRaters"}})
SYN_DEFINE_CLASS(SynMoney, SynObject, {.ns = Common, .localName = "money", .attributes = {"amount", "currencyCode"}})
SYN_DEFINE_CLASS(SynGeoPt, SynObject, {.ns = Common, .localName = "geoPt"})
SYN_DEFINE_CLASS(SynExtendedProperty, SynObject,
    {.ns = Common, .localName = "extendedProperty", .attributes = {"name", "value", "realm"}, .childXML = true})
SYN_DEFINE_CLASS(SynCustomProperty, SynObject,
    {.ns = Common, .localName = "customProperty", .attributes = {"name", "type", "unit"}, .content = true})
SYN_DEFINE_CLASS(SynDeleted, SynImplicitValueConstruct, {.ns = Common, .localName = "deleted"})

std::shared_ptr<SynRating> SynRating::ratingWithValue(int32_t value, int32_t max, int32_t min)
{
    auto rating = object();
    rating->setValue(value);
    rating->setMax(max);
    rating->setMin(min);
    return rating;
}

std::shared_ptr<SynMoney> SynMoney::moneyWithAmount(
    const std::optional<os::Decimal>& amount, const std::optional<std::string>& currencyCode)
{
    auto money = object();
    money->setAmount(amount);
    money->setCurrencyCode(currencyCode);
    return money;
}

// --- Geographic point ---

namespace {

// An absent number stays absent. Writing and comparing share this function, so two coordinates
// count as equal when they would be written the same.
std::optional<std::string> numberTextOf(std::optional<double> value)
{
    return value ? std::optional(feed_text::numberText(*value)) : std::nullopt;
}

}

std::shared_ptr<SynGeoPt> SynGeoPt::geoPtWithLabel(const std::optional<std::string>& label, std::optional<double> lat,
    std::optional<double> lon, std::optional<double> elev, const std::optional<SynDateTime>& time)
{
    auto point = object();
    point->m_point = {label, lat, lon, elev, time};
    return point;
}

void SynGeoPt::initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent)
{
    // The definition of SynGeoPt lists no attributes, so they are read here by name. A new field
    // needs a line here, in XMLElement and in isEqual; copy takes m_point whole.
    SynObject::initWithXMLElement(element, parent);
    m_point.label = stringForAttributeName("label", *element);
    m_point.lat = doubleNumberForAttributeName("lat", *element);
    m_point.lon = doubleNumberForAttributeName("lon", *element);
    m_point.elev = doubleNumberForAttributeName("elev", *element);
    m_point.time = dateTimeForAttributeName("time", *element);
}

std::shared_ptr<SynXMLElement> SynGeoPt::XMLElement() const
{
    auto element = XMLElementWithExtensionsAndDefaultName("gd:geoPt");
    if (!element)
        return nullptr;
    const Point& p = m_point;
    addToElementAttributeValueIfNonNil(*element, p.label, "label");
    addToElementAttributeValueIfNonNil(*element, numberTextOf(p.lat), "lat");
    addToElementAttributeValueIfNonNil(*element, numberTextOf(p.lon), "lon");
    addToElementAttributeValueIfNonNil(*element, numberTextOf(p.elev), "elev");
    addToElementAttributeValueIfNonNil(
        *element, p.time ? std::optional(p.time->RFC3339String()) : std::nullopt, "time");
    return element;
}

bool SynGeoPt::isEqual(const SynExtensionObject& other) const
{
    if (&other == this)
        return true;
    // Must come before the cast below, which is valid only if other is a SynGeoPt; the base
    // comparison is what turns away objects of unrelated classes.
    if (!SynObject::isEqual(other))
        return false;
    const Point& a = m_point;
    const Point& b = static_cast<const SynGeoPt&>(other).m_point;
    return a.label == b.label && numberTextOf(a.lat) == numberTextOf(b.lat) &&
        numberTextOf(a.lon) == numberTextOf(b.lon) && numberTextOf(a.elev) == numberTextOf(b.elev) && a.time == b.time;
}

std::shared_ptr<SynExtensionObject> SynGeoPt::copy() const
{
    // The cast needs copyObject to yield a SynGeoPt. The base class does not know m_point, so it
    // is assigned here.
    auto result = std::static_pointer_cast<SynGeoPt>(copyObject());
    result->m_point = m_point;
    return result;
}

// --- Extended property ---

void SynExtendedProperty::addEmptyDefaultNamespace()
{
    addNamespaces(SynStringDictionary{{"", ""}});
}

void SynExtendedProperty::init()
{
    SynObject::init();
    // Checked after the base has run, so a binding already held under this key is kept.
    // initWithXMLElement repeats the check for parsed objects.
    if (!namespaces() || !namespaces()->get(""))
        addEmptyDefaultNamespace();
}

void SynExtendedProperty::initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent)
{
    SynObject::initWithXMLElement(element, parent);
    if (!namespaces() || !namespaces()->get(""))
        addEmptyDefaultNamespace();
}

std::shared_ptr<SynExtendedProperty> SynExtendedProperty::propertyWithName(
    const std::optional<std::string>& name, const std::optional<std::string>& value)
{
    auto property = object();
    property->setName(name);
    property->setValue(value);
    property->addEmptyDefaultNamespace();
    return property;
}

std::optional<std::map<std::string, std::string>> SynExtendedProperty::XMLValuesDictionary() const
{
    // No children gives an empty optional, not an empty map.
    if (XMLValues().empty())
        return std::nullopt;
    std::map<std::string, std::string> values;
    // Of two children with the same name the later value stays, and a child without a string value
    // gives an empty string.
    for (const auto& element : XMLValues())
        values[element->name()] = element->stringValue().value_or("");
    return values;
}

void SynExtendedProperty::setXMLValuesDictionary(const std::optional<std::map<std::string, std::string>>& values)
{
    std::vector<std::shared_ptr<SynXMLNode>> elements;
    // A missing dictionary counts as empty, which clears the children. The map runs in key order,
    // so keys b and a come out as a, then b; a key for which no element can be made is skipped.
    for (const auto& [key, text] : values.value_or(std::map<std::string, std::string>{})) {
        if (auto element = SynXMLNode::elementWithNameStringValue(key, text))
            elements.push_back(std::move(element));
    }
    setXMLValues(std::move(elements));
}

void SynExtendedProperty::setXMLValue(const std::optional<std::string>& value, const std::string& key)
{
    // Changes one key by editing a copy of the whole dictionary and writing it back, so untouched
    // children are also rebuilt, from name and text, in key order.
    auto values = XMLValuesDictionary().value_or(std::map<std::string, std::string>{});
    if (value)
        values[key] = *value;
    else
        values.erase(key);
    setXMLValuesDictionary(values);
}

std::optional<std::string> SynExtendedProperty::XMLValueForKey(const std::string& key) const
{
    auto values = XMLValuesDictionary();
    // A property without children and an absent key give the same empty result, while a child with
    // empty text gives an empty string.
    if (!values)
        return std::nullopt;
    auto found = values->find(key);
    return found == values->end() ? std::nullopt : std::optional(found->second);
}

std::shared_ptr<SynCustomProperty> SynCustomProperty::customPropertyWithName(const std::optional<std::string>& name,
    const std::optional<std::string>& type, const std::optional<std::string>& value,
    const std::optional<std::string>& unit)
{
    auto property = object();
    property->setName(name);
    property->setType(type);
    // The value is the element's text; name, type and unit are attributes.
    property->setValue(value);
    property->setUnit(unit);
    return property;
}
