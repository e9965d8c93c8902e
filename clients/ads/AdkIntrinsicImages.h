#pragma once

#include <memory>
#include <optional>
#include <string_view>

namespace os {
class Image;
class View;
}

// The ad client's built-in images: the browser's back and forward arrows
// (27 points) and the web-app screen's close button (25 points), each kept
// as Base64 PNG text at single and double density and decoded once for the
// screen's density (the window's scale; single density without an
// application). Main thread.
class AdkIntrinsicImages {
public:
    static AdkIntrinsicImages& sharedInstance();

    const std::shared_ptr<os::Image>& browserBackButton();
    const std::shared_ptr<os::Image>& browserForwardButton();
    const std::shared_ptr<os::Image>& closeButton();

    // The single-density text at density 1, the double one otherwise.
    static std::string_view chooseImage(std::string_view single, std::string_view doubleDensity, double density);
    // The PNG of the Base64 text as an image of scale `density`; null when
    // the text or the PNG is damaged.
    static std::shared_ptr<os::Image> createImageFromEncoding(std::string_view text, double density);
    // The view's picture at its bounds size.
    static std::shared_ptr<os::Image> screenshotOfView(const os::View& view);
    // The screen's density: the application window's scale, else 1.
    static double screenDensity();

private:
    AdkIntrinsicImages() = default;
    std::shared_ptr<os::Image> imageFor(std::string_view single, std::string_view doubleDensity);

    std::shared_ptr<os::Image> m_back;
    std::shared_ptr<os::Image> m_forward;
    std::shared_ptr<os::Image> m_close;
};
