/*
 * Declares feed elements built on SynObject. Where the accessor macros are used, each line ties a
 * getter and a setter to an XML attribute or to the content text. SynGeoPt keeps its values in a
 * struct of its own instead, so it overrides reading, writing, comparing and copying.
 * SynExtendedProperty puts its own names over the child XML elements that the base class stores,
 * and offers them as a dictionary too.
 */
#pragma once

// Rating, money, geographic point, properties and the deleted-entry mark of
// the common namespace.
#include "clients/feed/SynValueConstruct.h"

#include <map>

// The average is a double while the other numbers are integers, so a mean of 3.5 needs no
// rounding. ratingWithValue takes max before min, all of one type: ratingWithValue(4, 1, 5)
// compiles with the bounds swapped.
class SynRating : public SynObject {
    SYN_CLASS(SynRating)
public:
    SYN_STRING_ATTRIBUTE(rel, setRel, "rel")
    SYN_INT_ATTRIBUTE(value, setValue, "value")
    SYN_INT_ATTRIBUTE(max, setMax, "max")
    SYN_INT_ATTRIBUTE(min, setMin, "min")
    SYN_DOUBLE_ATTRIBUTE(average, setAverage, "average")
    SYN_INT_ATTRIBUTE(numberOfRaters, setNumberOfRaters, "numRaters")
    static std::shared_ptr<SynRating> ratingWithValue(int32_t value, int32_t max, int32_t min);
};

// An amount of money: an exact decimal, read with "." whatever the locale.
class SynMoney : public SynObject {
    SYN_CLASS(SynMoney)
public:
    // Binary floating point cannot hold 0.10 exactly, so the amount is not a double as the
    // rating's average is.
    SYN_DECIMAL_ATTRIBUTE(amount, setAmount, "amount")
    SYN_STRING_ATTRIBUTE(currencyCode, setCurrencyCode, "currencyCode")
    static std::shared_ptr<SynMoney> moneyWithAmount(
        const std::optional<os::Decimal>& amount, const std::optional<std::string>& currencyCode);
};

// gd:geoPt, which reads and writes its attributes itself.
class SynGeoPt : public SynObject {
    SYN_CLASS(SynGeoPt)
public:
    // The reference points into m_point: it lasts no longer than this object, and setLabel changes
    // what it shows.
    const std::optional<std::string>& label() const { return m_point.label; }
    void setLabel(const std::optional<std::string>& label) { m_point.label = label; }
    // Each coordinate is optional by itself, which keeps a latitude of 0 apart from a missing one.
    // The setters check no range.
    std::optional<double> lat() const { return m_point.lat; }
    void setLat(std::optional<double> lat) { m_point.lat = lat; }
    std::optional<double> lon() const { return m_point.lon; }
    void setLon(std::optional<double> lon) { m_point.lon = lon; }
    std::optional<double> elev() const { return m_point.elev; }
    void setElev(std::optional<double> elev) { m_point.elev = elev; }
    const std::optional<SynDateTime>& time() const { return m_point.time; }
    void setTime(const std::optional<SynDateTime>& time) { m_point.time = time; }

    static std::shared_ptr<SynGeoPt> geoPtWithLabel(const std::optional<std::string>& label, std::optional<double> lat,
        std::optional<double> lon, std::optional<double> elev, const std::optional<SynDateTime>& time);

    // The base class cannot see m_point, so this and the next three overrides have to cover it.
    // Keep all four in mind when adding a field to Point.
    void initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent) override;
    std::shared_ptr<SynXMLElement> XMLElement() const override;
    bool isEqual(const SynExtensionObject& other) const override;
    std::shared_ptr<SynExtensionObject> copy() const override;

private:
    struct Point {
        std::optional<std::string> label;
        std::optional<double> lat;
        std::optional<double> lon;
        std::optional<double> elev;
        std::optional<SynDateTime> time;
    };
    Point m_point;
};

// gd:extendedProperty: a name-value pair or raw XML values, under an empty
// default namespace so that the values' unprefixed names belong to none.
class SynExtendedProperty : public SynObject {
    SYN_CLASS(SynExtendedProperty)
public:
    SYN_STRING_ATTRIBUTE(name, setName, "name")
    SYN_STRING_ATTRIBUTE(value, setValue, "value")
    SYN_STRING_ATTRIBUTE(realm, setRealm, "realm")
    const std::vector<std::shared_ptr<SynXMLNode>>& XMLValues() const { return childXMLElements(); }
    void setXMLValues(std::vector<std::shared_ptr<SynXMLNode>> values) { setChildXMLElements(std::move(values)); }
    void addXMLValue(std::shared_ptr<SynXMLNode> value) { addChildXMLElement(std::move(value)); }

    // Element name -> text of the XML values (a later name wins); nullopt
    // without values.
    std::optional<std::map<std::string, std::string>> XMLValuesDictionary() const;
    // Going through a map sorted by name loses the document order and any repeated names: two
    // elements "a" holding 1 and then 2 come back as the single entry a -> 2.
    void setXMLValuesDictionary(const std::optional<std::map<std::string, std::string>>& values);
    // The value comes first and the key second; two swapped strings would still compile.
    void setXMLValue(const std::optional<std::string>& value, const std::string& key);
    std::optional<std::string> XMLValueForKey(const std::string& key) const;
    // Without that declaration, an unprefixed value inside a parent with a default namespace would
    // take on the parent's namespace.
    void addEmptyDefaultNamespace();

    static std::shared_ptr<SynExtendedProperty> propertyWithName(
        const std::optional<std::string>& name, const std::optional<std::string>& value);

    void init() override;
    void initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent) override;
};

// The value is the element's content text, not an attribute. The factory takes four optional
// strings in the order name, type, value, unit, so a swapped pair compiles unnoticed.
class SynCustomProperty : public SynObject {
    SYN_CLASS(SynCustomProperty)
public:
    SYN_CONTENT_VALUE(value, setValue)
    SYN_STRING_ATTRIBUTE(name, setName, "name")
    SYN_STRING_ATTRIBUTE(type, setType, "type")
    SYN_STRING_ATTRIBUTE(unit, setUnit, "unit")
    static std::shared_ptr<SynCustomProperty> customPropertyWithName(const std::optional<std::string>& name,
        const std::optional<std::string>& type, const std::optional<std::string>& value,
        const std::optional<std::string>& unit);
};

// gd:deleted: marks a deleted entry.
class SynDeleted : public SynImplicitValueConstruct {
    SYN_CLASS(SynDeleted)
    SYN_IMPLICIT_FACTORY(SynDeleted)
public:
    static std::shared_ptr<SynDeleted> deleted() { return implicitValue(); }
};
