/*
 * Turns a search ad's query and style into text parameters and hands them to an ordinary ad
 * request. The background setters keep the solid colour and the gradient exclusive, so
 * searchParameters can simply write whichever is set. Unset optional values leave their key out.
 */
#include "clients/ads/AdkSearchRequest.h"

#include "os/core/string_format.h"

#include <algorithm>
#include <cmath>

namespace {

int componentByte(double component)
{
    // Clamping lets not-a-number through, and converting that to int is undefined, so it is caught
    // first.
    if (std::isnan(component))
        return 0;
    // The product is truncated, not rounded: 0.5 gives 127.5 and so 127.
    return static_cast<int>(std::clamp(component, 0.0, 1.0) * 255);
}

void addColor(os::Dictionary& parameters, const char* key, const std::optional<os::Color>& color)
{
    if (color)
        parameters.set(key, AdkSearchRequest::hexStringFromColor(*color));
}

void addText(os::Dictionary& parameters, const char* key, const std::optional<std::string>& text)
{
    if (text)
        parameters.set(key, *text);
}

}

// Passing nullopt also clears the gradient and so leaves no background at all.
void AdkSearchRequest::setBackgroundSolid(const std::optional<os::Color>& color)
{
    m_backgroundColor = color;
    m_gradientFrom.reset();
    m_gradientTo.reset();
}

void AdkSearchRequest::setBackgroundGradient(const std::optional<os::Color>& from, const std::optional<os::Color>& to)
{
    // The check comes before any change, so half a gradient cannot wipe the solid colour.
    if (!from || !to)
        return;
    m_gradientFrom = from;
    m_gradientTo = to;
    m_backgroundColor.reset();
}

os::Dictionary AdkSearchRequest::searchParameters() const
{
    os::Dictionary parameters;
    addText(parameters, "q", m_query);
    addColor(parameters, "bgcolor", m_backgroundColor);
    addColor(parameters, "gradientfrom", m_gradientFrom);
    addColor(parameters, "gradientto", m_gradientTo);
    addColor(parameters, "hcolor", m_headerColor);
    addColor(parameters, "dcolor", m_descriptionTextColor);
    addColor(parameters, "acolor", m_anchorTextColor);
    addText(parameters, "font", m_fontFamily);
    // Size and thickness have no unset state: untouched, they are sent as "0".
    parameters.set("headersize", os::formatString("%d", m_headerTextSize));
    addColor(parameters, "bcolor", m_borderColor);
    addText(parameters, "btype", getBorderTypeString(m_borderType));
    parameters.set("bthick", os::formatString("%d", m_borderThickness));
    addText(parameters, "channel", m_customChannels);
    return parameters;
}

std::shared_ptr<AdkRequest> AdkSearchRequest::request() const
{
    // Each call makes a separate request, so later changes to this object do not reach one already
    // handed out.
    auto request = AdkRequest::request();
    request->setAdditionalParameters(searchParameters());
    return request;
}

std::string AdkSearchRequest::hexStringFromColor(const os::Color& color)
{
    // Two digits per component keep the length fixed: red 1, green 0.5, blue 0 gives "#ff7f00".
    return os::formatString(
        "#%02x%02x%02x", componentByte(color.red), componentByte(color.green), componentByte(color.blue));
}

std::optional<std::string> AdkSearchRequest::getBorderTypeString(int32_t type)
{
    static const char* const Names[] = {"none", "dashed", "dotted", "solid"};
    // The border type is a plain integer that its setter does not check, so the range is tested
    // before it is used as an index.
    if (type < 0 || type >= static_cast<int32_t>(std::size(Names)))
        return std::nullopt;
    return Names[type];
}
