#pragma once

#include "clients/ads/AdkRequest.h"

#include "os/core/Value.h"
#include "os/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A search ad: the query and the style (colours, font, border) the
// application wants the ad drawn in, turned into an ordinary ad request
// whose additional parameters carry them. Load that request into an
// AdkSearchBannerView.
class AdkSearchRequest {
public:
    // Border types and their parameter names: 0 "none", 1 "dashed",
    // 2 "dotted", 3 "solid".
    enum BorderType : int32_t { BorderNone = 0, BorderDashed = 1, BorderDotted = 2, BorderSolid = 3 };

    const std::optional<std::string>& query() const { return m_query; }
    void setQuery(std::optional<std::string> query) { m_query = std::move(query); }

    // The background is one colour or a gradient of two, never both.
    const std::optional<os::Color>& backgroundColor() const { return m_backgroundColor; }
    const std::optional<os::Color>& gradientFrom() const { return m_gradientFrom; }
    const std::optional<os::Color>& gradientTo() const { return m_gradientTo; }
    // The colour, clearing both gradient colours.
    void setBackgroundSolid(const std::optional<os::Color>& color);
    // Both colours given: the gradient, clearing the solid colour. Either
    // missing: nothing changes.
    void setBackgroundGradient(const std::optional<os::Color>& from, const std::optional<os::Color>& to);

    const std::optional<os::Color>& headerColor() const { return m_headerColor; }
    void setHeaderColor(std::optional<os::Color> color) { m_headerColor = color; }
    const std::optional<os::Color>& descriptionTextColor() const { return m_descriptionTextColor; }
    void setDescriptionTextColor(std::optional<os::Color> color) { m_descriptionTextColor = color; }
    const std::optional<os::Color>& anchorTextColor() const { return m_anchorTextColor; }
    void setAnchorTextColor(std::optional<os::Color> color) { m_anchorTextColor = color; }
    const std::optional<std::string>& fontFamily() const { return m_fontFamily; }
    void setFontFamily(std::optional<std::string> family) { m_fontFamily = std::move(family); }
    int32_t headerTextSize() const { return m_headerTextSize; }
    void setHeaderTextSize(int32_t size) { m_headerTextSize = size; }
    const std::optional<os::Color>& borderColor() const { return m_borderColor; }
    void setBorderColor(std::optional<os::Color> color) { m_borderColor = color; }
    int32_t borderType() const { return m_borderType; }
    void setBorderType(int32_t type) { m_borderType = type; }
    int32_t borderThickness() const { return m_borderThickness; }
    void setBorderThickness(int32_t thickness) { m_borderThickness = thickness; }
    const std::optional<std::string>& customChannels() const { return m_customChannels; }
    void setCustomChannels(std::optional<std::string> channels) { m_customChannels = std::move(channels); }

    // The search parameters, in this order, each a text: "q", "bgcolor",
    // "gradientfrom", "gradientto", "hcolor", "dcolor", "acolor", "font"
    // when set; "headersize" always; "bcolor" when set; "btype" (a border
    // type outside 0-3 has no name and gives none); "bthick" always;
    // "channel" when set.
    os::Dictionary searchParameters() const;
    // A new ad request with the search parameters as its additional
    // parameters.
    std::shared_ptr<AdkRequest> request() const;

    // "#rrggbb": each component (held within 0-1, not-a-number as 0) times
    // 255, truncated. A grey has the same value in all three.
    static std::string hexStringFromColor(const os::Color& color);
    // The border type's name, nullopt outside 0-3.
    static std::optional<std::string> getBorderTypeString(int32_t type);

private:
    std::optional<std::string> m_query;
    std::optional<os::Color> m_backgroundColor;
    std::optional<os::Color> m_gradientFrom;
    std::optional<os::Color> m_gradientTo;
    std::optional<os::Color> m_headerColor;
    std::optional<os::Color> m_descriptionTextColor;
    std::optional<os::Color> m_anchorTextColor;
    std::optional<std::string> m_fontFamily;
    int32_t m_headerTextSize = 0;
    std::optional<os::Color> m_borderColor;
    int32_t m_borderType = BorderNone;
    int32_t m_borderThickness = 0;
    std::optional<std::string> m_customChannels;
};
