#pragma once

// Layout tables: a screen's fixed views written as data beside its code (the
// frames, images, titles, texts, outlets and actions), from which the view
// controller's default loadView builds the screen. A table is a list of
// items; each item makes one view of a given class at a frame, sets it up,
// stores it in an outlet when one is given, and holds its own subviews:
//
//   os::Layout ZuTChooserViewController::layout()
//   {
//       return {
//           os::layoutItem(m_topbar, {0, 0, 320, 44}).children({
//               os::layoutItem(m_title, {60, 0, 200, 44}).font(os::Font::boldSystemFont(20))
//                   .textColor({1, 1, 1, 1}).alignment(os::TextAlignment::Center),
//           }),
//           os::layoutItem(m_backButton, {5, 7, 60, 30}).backgroundImage("bt_back.png")
//               .action([this] { backPressed(); }),
//           os::layoutItem<os::ImageView>({84, 109, 152, 155}).image("icon_large.png"),
//       };
//   }
//
// Images are bundle images by name (Image::named); a name the bundle lacks is
// logged and leaves the image unset.

#include "os/graphics/Image.h"
#include "os/ui/Button.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace os {

class LayoutItem {
public:
    LayoutItem(std::function<std::shared_ptr<View>()> make, std::vector<LayoutItem> children)
        : m_make(std::move(make))
        , m_children(std::move(children))
    {
    }
    // Makes the view with its subviews.
    std::shared_ptr<View> build() const;

private:
    std::function<std::shared_ptr<View>()> m_make;
    std::vector<LayoutItem> m_children;
};

using Layout = std::vector<LayoutItem>;

// A bundle image for a layout table; null (with a log line) when missing.
std::shared_ptr<Image> layoutImage(const std::string& name);

template<typename V>
class LayoutNode {
public:
    static_assert(std::is_base_of_v<View, V>, "layout items are views");

    LayoutNode(std::shared_ptr<V>* outlet, Rect frame)
        : m_outlet(outlet)
        , m_frame(frame)
    {
    }

    // Any setting at all.
    LayoutNode& set(std::function<void(V&)> configure)
    {
        m_steps.push_back(std::move(configure));
        return *this;
    }
    LayoutNode& children(std::vector<LayoutItem> items)
    {
        m_children = std::move(items);
        return *this;
    }

    // Every view.
    LayoutNode& tag(int value)
    {
        return set([value](V& v) { v.setTag(value); });
    }
    LayoutNode& hidden(bool value = true)
    {
        return set([value](V& v) { v.setHidden(value); });
    }
    LayoutNode& alpha(double value)
    {
        return set([value](V& v) { v.setAlpha(value); });
    }
    LayoutNode& background(Paint paint)
    {
        return set([paint](V& v) { v.setBackgroundColor(paint); });
    }
    // The bundle image tiled as the background.
    LayoutNode& backgroundPattern(const std::string& name)
    {
        return set([name](V& v) { v.setBackgroundColor(Paint::pattern(layoutImage(name))); });
    }
    LayoutNode& clipsToBounds(bool value = true)
    {
        return set([value](V& v) { v.setClipsToBounds(value); });
    }
    LayoutNode& contentMode(ContentMode mode)
    {
        return set([mode](V& v) { v.setContentMode(mode); });
    }
    LayoutNode& userInteraction(bool value)
    {
        return set([value](V& v) { v.setUserInteractionEnabled(value); });
    }
    LayoutNode& multipleTouch(bool value = true)
    {
        return set([value](V& v) { v.setMultipleTouchEnabled(value); });
    }

    // Image views and buttons.
    LayoutNode& image(const std::string& name, ControlState state = ControlState::Normal)
    {
        return set([name, state](V& v) {
            if constexpr (std::is_base_of_v<Button, V>)
                v.setImage(layoutImage(name), state);
            else {
                static_assert(std::is_base_of_v<ImageView, V>, "image() is for image views and buttons");
                (void)state;
                v.setImage(layoutImage(name));
            }
        });
    }

    // Buttons.
    LayoutNode& backgroundImage(
        const std::string& name, ControlState state = ControlState::Normal) requires std::is_base_of_v<Button, V>
    {
        return set([name, state](V& v) { v.setBackgroundImage(layoutImage(name), state); });
    }
    LayoutNode& title(
        const std::string& text, ControlState state = ControlState::Normal) requires std::is_base_of_v<Button, V>
    {
        return set([text, state](V& v) { v.setTitle(text, state); });
    }
    LayoutNode& titleColor(Color color, ControlState state = ControlState::Normal) requires std::is_base_of_v<Button, V>
    {
        return set([color, state](V& v) { v.setTitleColor(color, state); });
    }

    // Controls.
    LayoutNode& action(std::function<void()> handler,
        ControlEvent event = ControlEvent::TouchUpInside) requires std::is_base_of_v<Control, V>
    {
        return set([handler, event](V& v) { v.addAction(handler, event); });
    }
    LayoutNode& action(Control::Action handler,
        ControlEvent event = ControlEvent::TouchUpInside) requires std::is_base_of_v<Control, V>
    {
        return set([handler, event](V& v) { v.addAction(handler, event); });
    }
    LayoutNode& enabled(bool value) requires std::is_base_of_v<Control, V>
    {
        return set([value](V& v) { v.setEnabled(value); });
    }

    // Labels, and the title font of buttons.
    LayoutNode& text(const std::string& value) requires std::is_base_of_v<Label, V>
    {
        return set([value](V& v) { v.setText(value); });
    }
    LayoutNode& font(Font value)
    {
        return set([value](V& v) {
            if constexpr (std::is_base_of_v<Button, V>)
                v.setTitleFont(value);
            else
                v.setFont(value);
        });
    }
    LayoutNode& textColor(Color color) requires std::is_base_of_v<Label, V>
    {
        return set([color](V& v) { v.setTextColor(color); });
    }
    LayoutNode& alignment(TextAlignment value) requires std::is_base_of_v<Label, V>
    {
        return set([value](V& v) { v.setTextAlignment(value); });
    }
    LayoutNode& lines(int value) requires std::is_base_of_v<Label, V>
    {
        return set([value](V& v) { v.setNumberOfLines(value); });
    }
    // Shrinks the text to fit, down to `minimumSize`.
    LayoutNode& shrinkToFit(double minimumSize) requires std::is_base_of_v<Label, V>
    {
        return set([minimumSize](V& v) {
            v.setAdjustsFontSizeToFitWidth(true);
            v.setMinimumFontSize(minimumSize);
        });
    }

    operator LayoutItem() const
    {
        auto outlet = m_outlet;
        auto frame = m_frame;
        auto steps = m_steps;
        return LayoutItem(
            [outlet, frame, steps]() -> std::shared_ptr<View> {
                auto view = std::make_shared<V>(frame);
                for (auto& step : steps)
                    step(*view);
                if (outlet)
                    *outlet = view;
                return view;
            },
            m_children);
    }

private:
    std::shared_ptr<V>* m_outlet;
    Rect m_frame;
    std::vector<std::function<void(V&)>> m_steps;
    std::vector<LayoutItem> m_children;
};

// An item stored in `outlet`; its class is the outlet's.
template<typename V>
LayoutNode<V> layoutItem(std::shared_ptr<V>& outlet, Rect frame)
{
    return LayoutNode<V>(&outlet, frame);
}

// An item without an outlet: layoutItem<os::ImageView>({0, 0, 320, 44}).
template<typename V>
LayoutNode<V> layoutItem(Rect frame)
{
    return LayoutNode<V>(nullptr, frame);
}

} // namespace os
