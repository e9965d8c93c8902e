/*
 * Builds a centred message box and fades it in and out over the dimmed screen. The title, message
 * and button titles are plain stored data; build turns them into views, when the alert is shown
 * and again whenever they change while it is visible. Presses reach the inherited pressButton
 * through weak pointers, and the notify overrides hand the index to the delegate, if there is one.
 * show must build before it animates, since it scales the new m_box.
 */
#include "os/ui/AlertView.h"

#include "os/core/log.h"
#include "os/ui/Application.h"
#include "os/ui/PanelButton.h"
#include "os/ui/Window.h"
#include "os/ui/theme.h"

#include <algorithm>
#include <cmath>

namespace os {

namespace {

constexpr double kBoxWidth = 284;
constexpr double kAlertPadding = 12;
constexpr double kAlertButtonHeight = 43;
constexpr double kAlertGap = 8;

class AlertBox : public View {
public:
    using View::View;
    void drawRect(BitmapContext& context, Rect) override
    {
        Rect b = bounds();
        context.drawCustom([&](cairo_t* cr) {
            // The edge is stroked 2 wide, centred on its path, so the face is inset by 1 to keep
            // the whole stroke inside the bounds.
            Rect face{b.x() + 1, b.y() + 1, b.width() - 2, b.height() - 2};
            theme::roundedRectPath(cr, face, 10);
            theme::setColor(cr, theme::kPanel);
            cairo_fill(cr);
            // A soft gloss over the top.
            theme::roundedRectPath(cr, {face.x() + 2, face.y() + 2, face.width() - 4, 28}, 8);
            theme::fillGradient(cr, {face.x(), face.y(), face.width(), 28}, {1, 1, 1, 0.22}, {1, 1, 1, 0.04});
            // cairo_fill cleared the earlier path, so the outline has to be laid again before it
            // can be stroked.
            theme::roundedRectPath(cr, face, 10);
            theme::setColor(cr, theme::kPanelEdge);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        });
    }
};

// Makes a centred label of fixed width whose height comes from measuring the text. Callers read
// its frame's maxY to place whatever comes below.
std::shared_ptr<Label> panelLabel(const std::string& text, double size, bool bold, double y)
{
    auto label = std::make_shared<Label>(Rect{kAlertPadding, y, kBoxWidth - 2 * kAlertPadding, 0});
    label->setText(text);
    label->setFont({size, bold});
    label->setTextColor(theme::kLightText);
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(0);
    Size fit = label->sizeThatFits({kBoxWidth - 2 * kAlertPadding, 0});
    label->setFrame({kAlertPadding, y, kBoxWidth - 2 * kAlertPadding, fit.height});
    return label;
}

} // namespace

// The cancel title is pushed first and so has index 0; without one the index stays -1, which
// matches no button.
AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate, std::string cancelButtonTitle,
    std::vector<std::string> otherButtonTitles)
    : ModalPanel(screenBounds())
    , m_title(std::move(title))
    , m_message(std::move(message))
    , m_delegate(delegate)
{
    setBackgroundColor(Color(theme::kDimming));
    if (!cancelButtonTitle.empty()) {
        m_cancelButtonIndex = 0;
        m_buttonTitles.push_back(std::move(cancelButtonTitle));
    }
    for (auto& other : otherButtonTitles)
        m_buttonTitles.push_back(std::move(other));
}

AlertView::~AlertView() = default;

void AlertView::setMessage(std::string message)
{
    m_message = std::move(message);
    if (isVisible())
        build();
}

int AlertView::addButtonWithTitle(std::string title)
{
    m_buttonTitles.push_back(std::move(title));
    if (isVisible())
        build();
    // The new title went to the end, so the last index is its own; earlier indices don't move.
    return numberOfButtons() - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const
{
    if (index < 0 || index >= numberOfButtons())
        return {};
    return m_buttonTitles[static_cast<size_t>(index)];
}

// Replaces any earlier box with a new one laid out from the current texts. The box's height is
// known only after the last button, so its frame is set at the end.
void AlertView::build()
{
    if (m_box)
        m_box->removeFromSuperview();
    auto box = std::make_shared<AlertBox>(Rect{0, 0, kBoxWidth, 0});
    double y = kAlertPadding + 4;
    if (!m_title.empty()) {
        auto title = panelLabel(m_title, 18, true, y);
        y = title->frame().maxY() + kAlertGap;
        box->addSubview(title);
    }
    if (!m_message.empty()) {
        auto message = panelLabel(m_message, 16, false, y);
        y = message->frame().maxY() + kAlertGap;
        box->addSubview(message);
    }
    y += 4;
    int count = numberOfButtons();
    double inner = kBoxWidth - 2 * kAlertPadding;
    auto addButton = [&](int index, Rect frame) {
        auto kind = index == m_cancelButtonIndex ? PanelButton::Kind::Cancel : PanelButton::Kind::Plain;
        auto button = std::make_shared<PanelButton>(frame, m_buttonTitles[static_cast<size_t>(index)], kind);
        // A strong capture would make a cycle, since this alert holds the box and the box holds
        // the button.
        std::weak_ptr<View> weak = weak_from_this();
        button->addAction([weak, index] {
            if (auto self = std::static_pointer_cast<AlertView>(weak.lock()))
                self->pressButton(index);
        });
        box->addSubview(button);
    };
    // Two buttons share a row, in index order. The inner width is 284 - 24 = 260, so each is (260
    // - 8) / 2 = 126 wide; the second starts at 146 and ends at 272, 12 short of the box's edge.
    if (count == 2) {
        double width = (inner - kAlertGap) / 2;
        addButton(0, {kAlertPadding, y, width, kAlertButtonHeight});
        addButton(1, {kAlertPadding + width + kAlertGap, y, width, kAlertButtonHeight});
        y += kAlertButtonHeight + kAlertGap;
    } else {
        // Stacked; the cancel button at the bottom.
        for (int i = 0; i < count; ++i) {
            // Cancel is held back for the bottom row, but it is drown here when it is the only
            // button. Position changes, not the index a press reports.
            if (i == m_cancelButtonIndex && count > 1)
                continue;
            addButton(i, {kAlertPadding, y, inner, kAlertButtonHeight});
            y += kAlertButtonHeight + kAlertGap;
        }
        if (m_cancelButtonIndex >= 0 && count > 1) {
            addButton(m_cancelButtonIndex, {kAlertPadding, y, inner, kAlertButtonHeight});
            y += kAlertButtonHeight + kAlertGap;
        }
    }
    // Every row left a gap after it, which the bottom padding replaces. One button and no texts
    // give y = 20 + 51 = 71 and a height of 75, so 12 remain under the button. Without buttons the
    // gap after the text is replaced in the same way.
    double height = y + kAlertPadding - kAlertGap;
    box->setFrame(
        {(kScreenSize.width - kBoxWidth) / 2, std::round((kScreenSize.height - height) / 2), kBoxWidth, height});
    m_box = box;
    addSubview(box);
}

void AlertView::show()
{
    if (isVisible())
        return;
    Application* application = Application::current();
    if (!application) {
        log("AlertView: no application to show the alert in");
        return;
    }
    // On the log too, so a headless run (--script) says what its user saw.
    log("alert: %s%s%s", m_title.c_str(), m_title.empty() ? "" : ": ", m_message.c_str());
    build();
    setFrame(screenBounds());
    enterScreen(application->window());
    setAlpha(0);
    // The box starts 15 percent too large, set outside the animated block, and shrinks to its
    // normal size while the alert fades in.
    m_box->setTransform(AffineTransform::scaling(1.15, 1.15));
    animate(FadeDuration, [&] {
        setAlpha(1);
        m_box->setTransform({});
    });
}

void AlertView::notifyClicked(int buttonIndex)
{
    if (m_delegate)
        m_delegate->alertViewClickedButtonAtIndex(*this, buttonIndex);
}

void AlertView::notifyWillDismiss(int buttonIndex)
{
    if (m_delegate)
        m_delegate->alertViewWillDismissWithButtonIndex(*this, buttonIndex);
}

void AlertView::notifyDidDismiss(int buttonIndex)
{
    if (m_delegate)
        m_delegate->alertViewDidDismissWithButtonIndex(*this, buttonIndex);
}

void AlertView::animateOut(std::function<void()> done)
{
    animate(
        FadeDuration, [&] { setAlpha(0); }, std::move(done));
}

} // namespace os
