/*
 * Stores a button's titles, colours and images in maps keyed by control state, and draws the
 * button from them. The setters write one entry and ask for a redraw; drawRect() reads the current
 * state, and lookup() picks the best entry for it. Where an image was not made for the pressed or
 * disabled state, paintImage() darkens or fades it instead.
 */
#include "os/ui/Button.h"

#include "os/graphics/image_paint.h"
#include "os/ui/theme.h"

namespace os {

namespace {

// Gap between a button's image and its title.
constexpr double kImageTitleGap = 4;

void paintImage(cairo_t* cr, const Image& image, Rect rect, bool darken, bool faint)
{
    if (!darken && !faint) {
        paintSurface(cr, image.surface(), uprightImageTransform(image, rect), rect);
        return;
    }
    // The group is a transparent surface of its own, so the ATOP fill below meets the image's
    // pixels alone and not what is already drawn behind them.
    cairo_push_group(cr);
    paintSurface(cr, image.surface(), uprightImageTransform(image, rect), rect);
    if (darken) {
        // Darken only where the image is.
        cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
        // Black at 0.4 leaves 60 percent of each colour channel: 255 becomes 153. ATOP keeps the
        // image's alpha, so transparent parts stay transparent.
        cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
        cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
        cairo_fill(cr);
    }
    // Popping the group also restores the state saved by the push, so the paint below uses the
    // earlier operator again and not ATOP.
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, faint ? 0.45 : 1.0);
}

} // namespace

Button::Button(Rect frame, ButtonType type)
    : Control(frame)
    , m_type(type)
{
    // With a Normal colour present from the start, lookup() finds a title colour for every state.
    m_titleColors[unsigned(ControlState::Normal)] =
        type == ButtonType::RoundedRect ? theme::kBlueText : theme::kLightText;
    if (type == ButtonType::RoundedRect)
        m_titleColors[unsigned(ControlState::Highlighted)] = theme::kLightText;
}

// Tries the exact combination of flags, then Selected, Highlighted and Normal. Pressed and
// selected is 5: with entries for 0, 1 and 4 it yields the one for 4, and with just 0 and 1 the
// one for 1. The result points into the map and is null when even Normal has no entry.
template<typename T>
const T* Button::lookup(const std::map<unsigned, T>& values, ControlState state)
{
    auto find = [&](ControlState s) -> const T* {
        auto it = values.find(unsigned(s));
        return it == values.end() ? nullptr : &it->second;
    };
    if (const T* exact = find(state))
        return exact;
    // A selected button that is pressed shows its selected look, then its pressed one.
    if (hasState(state, ControlState::Selected))
        if (const T* selected = find(ControlState::Selected))
            return selected;
    if (hasState(state, ControlState::Highlighted))
        if (const T* pressed = find(ControlState::Highlighted))
            return pressed;
    return find(ControlState::Normal);
}

void Button::setTitle(std::string title, ControlState state)
{
    // An empty title is still an entry, so it hides the Normal title for that state instead of
    // falling back to it.
    m_titles[unsigned(state)] = std::move(title);
    setNeedsDisplay();
}

void Button::setTitleColor(Color color, ControlState state)
{
    m_titleColors[unsigned(state)] = color;
    setNeedsDisplay();
}

void Button::setImage(std::shared_ptr<Image> image, ControlState state)
{
    // A null image counts as an entry too: the state then shows no image, not the Normal one.
    m_images[unsigned(state)] = std::move(image);
    setNeedsDisplay();
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, ControlState state)
{
    m_backgroundImages[unsigned(state)] = std::move(image);
    setNeedsDisplay();
}

void Button::setTitleFont(Font font)
{
    m_font = font;
    setNeedsDisplay();
}

std::string Button::titleForState(ControlState state) const
{
    const std::string* title = lookup(m_titles, state);
    return title ? *title : std::string();
}

Color Button::titleColorForState(ControlState state) const
{
    const Color* color = lookup(m_titleColors, state);
    return color ? *color : theme::kLightText;
}

std::shared_ptr<Image> Button::imageForState(ControlState state) const
{
    const std::shared_ptr<Image>* image = lookup(m_images, state);
    return image ? *image : nullptr;
}

std::shared_ptr<Image> Button::backgroundImageForState(ControlState state) const
{
    const std::shared_ptr<Image>* image = lookup(m_backgroundImages, state);
    return image ? *image : nullptr;
}

void Button::drawRect(BitmapContext& context, Rect)
{
    Rect b = bounds();
    ControlState current = state();
    bool pressed = isHighlighted();
    bool disabled = !isEnabled();
    auto background = backgroundImageForState(current);
    auto image = imageForState(current);
    std::string title = titleForState(current);
    // Darken or fade only images that stand in for a state they were not made for.
    bool ownPressedBackground = m_backgroundImages.count(unsigned(current)) && pressed;
    // Tests the exact combination of flags, unlike lookup(). A selected button that is pressed
    // therefore has its Selected image darkened unless there is one for both flags together.
    bool ownPressedImage = m_images.count(unsigned(current)) && pressed;
    // A Disabled entry in either map turns off fading for both the image and the background.
    bool ownDisabled =
        m_backgroundImages.count(unsigned(ControlState::Disabled)) || m_images.count(unsigned(ControlState::Disabled));
    bool faint = disabled && m_adjustsWhenDisabled && !ownDisabled;

    Size imageSize = image ? image->size() : Size{};
    TextStyle textStyle = theme::textStyle(m_font.size, m_font.bold, titleColorForState(current));
    textStyle.maxLines = 1;
    Size titleSize = title.empty() ? Size{} : measureText(title, textStyle, {0, 0}).size;
    double gap = image && !title.empty() ? kImageTitleGap : 0;
    // Limited to the button's width so that x never falls left of the bounds. In a button 100
    // wide, an image of 20, the gap of 4 and a title of 46 make 70, so x is 15 and the title
    // starts at 39.
    double contentWidth = std::min(imageSize.width + gap + titleSize.width, b.width());
    double x = b.x() + (b.width() - contentWidth) / 2;

    context.drawCustom([&](cairo_t* cr) {
        if (m_type == ButtonType::RoundedRect)
            theme::drawButtonFace(cr, b, 9, pressed, true);
        // With an image on top, the press darkens that image and leaves the background as it is.
        if (background)
            paintImage(
                cr, *background, b, pressed && m_adjustsWhenHighlighted && !ownPressedBackground && !image, faint);
        if (image) {
            Rect imageRect{x, b.y() + (b.height() - imageSize.height) / 2, imageSize.width, imageSize.height};
            paintImage(cr, *image, imageRect, pressed && m_adjustsWhenHighlighted && !ownPressedImage, faint);
        }
    });
    if (!title.empty()) {
        // Scales the alpha the colour already has. A colour set for Disabled is used unchanged.
        if (disabled && !m_titleColors.count(unsigned(ControlState::Disabled)))
            textStyle.color.alpha *= 0.45;
        if (image) {
            double titleX = x + imageSize.width + gap;
            // The pair was already centred through x, so the title has to start right after the
            // gap.
            textStyle.alignment = TextAlignment::Left;
            context.drawText(title, {titleX, b.y(), b.maxX() - titleX, b.height()}, textStyle);
        } else {
            context.drawText(title, b, textStyle);
        }
    }
}

} // namespace os
