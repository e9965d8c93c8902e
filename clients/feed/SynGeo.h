#pragma once

// A geographic point in one of three published encodings: a GeoRSS simple
// point (georss:point "lat lon"), a GeoRSS GML point (georss:where holding
// gml:Point holding gml:pos) or a W3C Basic Geo point (geo:Point holding
// geo:lat and geo:long). SynGeo holds the coordinates once; its subclasses
// read and write the encodings.
#include "clients/feed/SynValueConstruct.h"

class SynGeo : public SynObject {
    SYN_CLASS(SynGeo)
public:
    const std::vector<double>& values() const { return m_values; }
    void setValues(std::vector<double> values) { m_values = std::move(values); }
    // Exactly two values: latitude and longitude.
    bool isPoint() const { return m_values.size() == 2; }
    // NaN when the object is not a point.
    double latitude() const;
    double longitude() const;
    std::string coordinateString() const { return coordinateStringWithValues(m_values); }

    // The numbers' texts joined by one blank.
    static std::string coordinateStringWithValues(const std::vector<double>& values);
    // Pairs of numbers read from the text, blanks skipped; the first pair
    // that cannot be completed ends the reading.
    static std::vector<double> valuesWithCoordinateString(std::string_view text);
    // "georss", "geo" and "gml" with their namespace URIs.
    static SynStringDictionary geoNamespaces();
    // Declares, for `parent` on `object`, the three encodings as children.
    static void addGeoExtensionDeclarationsToObject(SynObject& object, const SynClass& parent);
    // The object's point in whichever encoding it holds, or null.
    static std::shared_ptr<SynGeo> geoLocationForObject(const SynObject& object);
    // Removes the point the object holds, then stores `geo` (a subclass)
    // under its own class.
    static void setGeoLocationForObject(std::shared_ptr<SynGeo> geo, SynObject& object);

    void initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent) override;
    std::shared_ptr<SynXMLElement> XMLElement() const override;
    bool isEqual(const SynExtensionObject& other) const override;
    std::shared_ptr<SynExtensionObject> copy() const override;

protected:
    std::vector<double> m_values;
};

#define SYN_GEO_FACTORY(Self)                                                                                          \
    static std::shared_ptr<Self> geoWithLatitude(double latitude, double longitude)                                    \
    {                                                                                                                  \
        auto geo = object();                                                                                           \
        geo->setValues({latitude, longitude});                                                                         \
        return geo;                                                                                                    \
    }

class SynGeoRSSPoint : public SynGeo {
    SYN_CLASS(SynGeoRSSPoint)
    SYN_GEO_FACTORY(SynGeoRSSPoint)
public:
    void initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent) override;
};

class SynGeoRSSWhere : public SynGeo {
    SYN_CLASS(SynGeoRSSWhere)
    SYN_GEO_FACTORY(SynGeoRSSWhere)
public:
    void initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent) override;
    std::shared_ptr<SynXMLElement> XMLElement() const override;

private:
    std::optional<std::string> prefixInScopeForGML() const;
};

class SynGeoW3CPoint : public SynGeo {
    SYN_CLASS(SynGeoW3CPoint)
    SYN_GEO_FACTORY(SynGeoW3CPoint)
public:
    void initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent) override;
    std::shared_ptr<SynXMLElement> XMLElement() const override;
};

SYN_VALUE_ELEMENT_CLASS(SynGeoRSSFeatureName)
SYN_VALUE_ELEMENT_CLASS(SynGeoRSSRadius)
