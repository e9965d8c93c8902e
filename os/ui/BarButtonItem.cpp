#include "os/ui/BarButtonItem.h"

#include "os/ui/Button.h"
#include "os/ui/theme.h"

namespace os {

namespace {

std::string systemTitle(BarButtonSystemItem item)
{
    switch (item) {
    case BarButtonSystemItem::Done:
        return "Done";
    case BarButtonSystemItem::Cancel:
        return "Cancel";
    case BarButtonSystemItem::Edit:
        return "Edit";
    case BarButtonSystemItem::Save:
        return "Save";
    case BarButtonSystemItem::Add:
        return "+";
    case BarButtonSystemItem::Trash:
        return "Delete";
    case BarButtonSystemItem::Refresh:
        return "Refresh";
    case BarButtonSystemItem::Action:
        return "Share";
    case BarButtonSystemItem::FlexibleSpace:
    case BarButtonSystemItem::FixedSpace:
        break;
    }
    return {};
}

// A bar button: a dark rounded face (blue for Done) with a white title; plain
// items have no face.
class BarButton : public Button {
public:
    BarButton(BarButtonItemStyle style)
        : Button({0, 0, 10, 30})
        , style(style)
    {
        setTitleFont(Font::boldSystemFont(12));
    }
    BarButtonItemStyle style;

    void drawRect(BitmapContext& context, Rect) override
    {
        Rect b = bounds();
        bool pressed = isHighlighted();
        if (style != BarButtonItemStyle::Plain) {
            context.drawCustom([&](cairo_t* cr) {
                Rect face{b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1};
                theme::roundedRectPath(cr, face, 5);
                if (style == BarButtonItemStyle::Done)
                    theme::fillGradient(cr, face, {0.35, 0.55, 0.95, 1}, {0.12, 0.32, 0.78, 1});
                else
                    theme::fillGradient(cr, face, {1, 1, 1, 0.28}, {1, 1, 1, 0.08});
                if (pressed) {
                    theme::roundedRectPath(cr, face, 5);
                    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
                    cairo_fill(cr);
                }
                theme::roundedRectPath(cr, face, 5);
                cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
                cairo_set_line_width(cr, 1);
                cairo_stroke(cr);
            });
        }
        Color text = theme::kLightText;
        if (!isEnabled())
            text.alpha = 0.4;
        else if (pressed && style == BarButtonItemStyle::Plain)
            text.alpha = 0.6;
        context.drawText(currentTitle(), b, theme::textStyle(titleFont().size, true, text));
    }
};

} // namespace

BarButtonItem::BarButtonItem(std::string title, BarButtonItemStyle style, std::function<void()> action)
    : m_title(std::move(title))
    , m_style(style)
    , m_action(std::move(action))
{
}

BarButtonItem::BarButtonItem(BarButtonSystemItem systemItem, std::function<void()> action)
    : m_title(systemTitle(systemItem))
    , m_style(systemItem == BarButtonSystemItem::Done ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered)
    , m_systemItem(systemItem)
    , m_action(std::move(action))
{
}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView)
    : m_customView(std::move(customView))
{
}

bool BarButtonItem::isSpace() const
{
    return m_systemItem &&
        (*m_systemItem == BarButtonSystemItem::FlexibleSpace || *m_systemItem == BarButtonSystemItem::FixedSpace);
}

void BarButtonItem::setTitle(std::string title)
{
    m_title = std::move(title);
    updateButton();
}

void BarButtonItem::setStyle(BarButtonItemStyle style)
{
    m_style = style;
    updateButton();
}

void BarButtonItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    updateButton();
}

void BarButtonItem::updateButton()
{
    if (!m_button)
        return;
    static_cast<BarButton&>(*m_button).style = m_style;
    m_button->setTitle(m_title);
    m_button->setEnabled(m_enabled);
    TextStyle style = theme::textStyle(m_button->titleFont().size, true, theme::kLightText);
    double width = m_width > 0 ? m_width : measureText(m_title, style, {}).size.width + 20;
    Rect frame = m_button->frame();
    m_button->setFrame({frame.x(), frame.y(), std::max(width, 30.0), frame.height()});
    if (View* bar = m_button->superview())
        bar->setNeedsLayout();
}

std::shared_ptr<View> BarButtonItem::view()
{
    if (m_customView)
        return m_customView;
    if (isSpace())
        return nullptr;
    if (!m_button) {
        m_button = std::make_shared<BarButton>(m_style);
        std::weak_ptr<BarButtonItem> weak = weak_from_this();
        m_button->addAction([weak] {
            if (auto self = weak.lock(); self && self->m_action)
                self->m_action();
        });
        updateButton();
    }
    return m_button;
}

} // namespace os
