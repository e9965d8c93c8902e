#pragma once

#include "os/graphics/Image.h"
#include "os/ui/Control.h"
#include "os/ui/Font.h"

#include <map>
#include <memory>
#include <string>

namespace os {

enum class ButtonType {
    Custom,      // only what is set: background image, image, title
    RoundedRect, // a rounded light button face under the title
};

// A push button with a title, an image and a background image per state.
// A state without its own value shows the normal state's; the image of a
// custom button is darkened while the button is pressed and drawn faint
// while it is disabled, unless those states have images of their own.
class Button : public Control {
public:
    explicit Button(Rect frame = {}, ButtonType type = ButtonType::Custom);

    ButtonType buttonType() const { return m_type; }

    void setTitle(std::string title, ControlState state = ControlState::Normal);
    void setTitleColor(Color color, ControlState state = ControlState::Normal);
    void setImage(std::shared_ptr<Image> image, ControlState state = ControlState::Normal);
    void setBackgroundImage(std::shared_ptr<Image> image, ControlState state = ControlState::Normal);
    std::string titleForState(ControlState state) const;
    Color titleColorForState(ControlState state) const;
    std::shared_ptr<Image> imageForState(ControlState state) const;
    std::shared_ptr<Image> backgroundImageForState(ControlState state) const;
    // What the button shows in its current state.
    std::string currentTitle() const { return titleForState(state()); }
    std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    const Font& titleFont() const { return m_font; }
    void setTitleFont(Font font);
    bool adjustsImageWhenHighlighted() const { return m_adjustsWhenHighlighted; }
    void setAdjustsImageWhenHighlighted(bool adjusts) { m_adjustsWhenHighlighted = adjusts; }
    bool adjustsImageWhenDisabled() const { return m_adjustsWhenDisabled; }
    void setAdjustsImageWhenDisabled(bool adjusts) { m_adjustsWhenDisabled = adjusts; }

    void drawRect(BitmapContext& context, Rect rect) override;

private:
    template<typename T>
    static const T* lookup(const std::map<unsigned, T>& values, ControlState state);

    ButtonType m_type;
    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, Color> m_titleColors;
    std::map<unsigned, std::shared_ptr<Image>> m_images;
    std::map<unsigned, std::shared_ptr<Image>> m_backgroundImages;
    Font m_font{15, true};
    bool m_adjustsWhenHighlighted = true;
    bool m_adjustsWhenDisabled = true;
};

} // namespace os
