/*
 * Turns built-in Base64 text into images that fit the screen. Each getter goes through imageFor,
 * which reads the screen's density, picks the matching text and has it decoded, and then keeps the
 * image in its member for later calls.
 */
#include "clients/ads/AdkIntrinsicImages.h"

#include "clients/ads/Adk_HtkStringEncoding.h"
#include "clients/ads/adk_intrinsic_image_data.h"

#include "os/graphics/Image.h"
#include "os/ui/Application.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

#include <cairo.h>

namespace data = adk_intrinsic_image_data;

AdkIntrinsicImages& AdkIntrinsicImages::sharedInstance()
{
    // Allocated once and not freed, so no image is released during the process's exit.
    static AdkIntrinsicImages* instance = new AdkIntrinsicImages();
    return *instance;
}

double AdkIntrinsicImages::screenDensity()
{
    auto* application = os::Application::current();
    return application ? application->window().scale() : 1.0;
}

std::string_view AdkIntrinsicImages::chooseImage(
    std::string_view single, std::string_view doubleDensity, double density)
{
    return density == 1.0 ? single : doubleDensity;
}

std::shared_ptr<os::Image> AdkIntrinsicImages::createImageFromEncoding(std::string_view text, double density)
{
    std::optional<os::Bytes> png = Adk_HtkStringEncoding::rfc4648Base64StringEncoding().decode(text);
    if (!png)
        return nullptr;
    auto decoded = os::Image::fromData(*png);
    if (!decoded)
        return nullptr;
    // Takes a second reference on the decoded surface, which os::Surface gives back through
    // cairo_surface_destroy, so the pixels outlive `decoded`.
    os::Surface surface(cairo_surface_reference(decoded->surface()), cairo_surface_destroy);
    return os::Image::fromSurface(std::move(surface), density);
}

std::shared_ptr<os::Image> AdkIntrinsicImages::screenshotOfView(const os::View& view)
{
    return view.snapshotImage(screenDensity());
}

std::shared_ptr<os::Image> AdkIntrinsicImages::imageFor(std::string_view single, std::string_view doubleDensity)
{
    double density = screenDensity();
    // The scale follows the chosen text, not the screen: at density 3 the double text is used with
    // scale 2.
    return createImageFromEncoding(chooseImage(single, doubleDensity, density), density == 1.0 ? 1.0 : 2.0);
}

const std::shared_ptr<os::Image>& AdkIntrinsicImages::browserBackButton()
{
    // A failed decode leaves null here and is tried again at the next call.
    if (!m_back)
        m_back = imageFor(data::kBrowserBack, data::kBrowserBack2x);
    return m_back;
}

const std::shared_ptr<os::Image>& AdkIntrinsicImages::browserForwardButton()
{
    if (!m_forward)
        m_forward = imageFor(data::kBrowserForward, data::kBrowserForward2x);
    return m_forward;
}

const std::shared_ptr<os::Image>& AdkIntrinsicImages::closeButton()
{
    if (!m_close)
        m_close = imageFor(data::kCloseButton, data::kCloseButton2x);
    return m_close;
}
