/*
 * Builds a bottom sheet of choice buttons and slides it on and off the screen. The constructor
 * only settles titles and indices; showInView finds a window, has build lay out fresh views, and
 * animates the result up. A press goes to the inherited pressButton, and the notify overrides pass
 * the index on to the delegate, if one is set. animateOut moves the m_sheet that build made, so
 * build has to come first.
 */
#include "os/ui/ActionSheet.h"

#include "os/core/log.h"
#include "os/ui/Application.h"
#include "os/ui/Label.h"
#include "os/ui/PanelButton.h"
#include "os/ui/Window.h"
#include "os/ui/theme.h"

namespace os {

namespace {

constexpr double kMargin = 20;
constexpr double kButtonHeight = 46;
constexpr double kGap = 8;

class SheetBackground : public View {
public:
    using View::View;
    void drawRect(BitmapContext& context, Rect) override
    {
        Rect b = bounds();
        context.drawCustom([&](cairo_t* cr) {
            cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
            theme::fillGradient(cr, b, {0.2, 0.24, 0.34, 0.94}, {0.05, 0.07, 0.14, 0.94});
            cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
            cairo_rectangle(cr, b.x(), b.y(), b.width(), 1);
            cairo_fill(cr);
        });
    }
};

} // namespace

// Indices follow push order: a destructive title goes in first and gets 0, while the cancel index
// is read just before its own push and so names the last entry. Two other titles plus cancel give
// cancel index 2, and the destructive index stays -1.
ActionSheet::ActionSheet(std::string title, ActionSheetDelegate* delegate, std::string cancelButtonTitle,
    std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : ModalPanel(screenBounds())
    , m_title(std::move(title))
    , m_delegate(delegate)
{
    setBackgroundColor(Color(theme::kDimming));
    if (!destructiveButtonTitle.empty()) {
        m_destructiveButtonIndex = 0;
        m_buttonTitles.push_back(std::move(destructiveButtonTitle));
    }
    for (auto& other : otherButtonTitles)
        m_buttonTitles.push_back(std::move(other));
    if (!cancelButtonTitle.empty()) {
        m_cancelButtonIndex = numberOfButtons();
        m_buttonTitles.push_back(std::move(cancelButtonTitle));
    }
}

std::string ActionSheet::buttonTitleAtIndex(int index) const
{
    if (index < 0 || index >= numberOfButtons())
        return {};
    return m_buttonTitles[static_cast<size_t>(index)];
}

// Places views from the top down with y as the running edge. A sheet left from an earlier showing
// is removed first, so two never stack up.
void ActionSheet::build()
{
    if (m_sheet)
        m_sheet->removeFromSuperview();
    auto sheet = std::make_shared<SheetBackground>(Rect{0, 0, kScreenSize.width, 0});
    double y = kGap + 4;
    double width = kScreenSize.width - 2 * kMargin;
    if (!m_title.empty()) {
        auto title = std::make_shared<Label>(Rect{kMargin, y, width, 0});
        title->setText(m_title);
        title->setFont(Font::systemFont(14));
        title->setTextColor({0.85, 0.87, 0.92, 1});
        title->setTextAlignment(TextAlignment::Center);
        title->setNumberOfLines(0);
        double height = title->sizeThatFits({width, 0}).height;
        title->setFrame({kMargin, y, width, height});
        sheet->addSubview(title);
        y += height + kGap;
    }
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i == m_cancelButtonIndex) {
            y += kGap; // the cancel button stands apart
        }
        auto kind = i == m_cancelButtonIndex ? PanelButton::Kind::Cancel
            : i == m_destructiveButtonIndex  ? PanelButton::Kind::Destructive
                                             : PanelButton::Kind::Plain;
        auto button =
            std::make_shared<PanelButton>(Rect{kMargin, y, width, kButtonHeight}, m_buttonTitles[size_t(i)], kind);
        // The button is held by the sheet, which this object holds, so a strong capture would form
        // a cycle. Without a shared_ptr owner the lock gives null and a press does nothing.
        std::weak_ptr<View> weak = weak_from_this();
        button->addAction([weak, i] {
            if (auto self = std::static_pointer_cast<ActionSheet>(weak.lock()))
                self->pressButton(i);
        });
        sheet->addSubview(button);
        y += kButtonHeight + kGap;
    }
    // Each button has already added its gap. With no title, two plain buttons and cancel, y runs
    // 12, 66, 120, 128, 182 and ends at 190, the sheet's height.
    y += kGap;
    sheet->setFrame({0, kScreenSize.height - y, kScreenSize.width, y});
    m_sheet = sheet;
    addSubview(sheet);
}

void ActionSheet::showInView(View* view)
{
    if (isVisible())
        return;
    Window* window = view ? view->window() : nullptr;
    if (!window && Application::current())
        window = &Application::current()->window();
    if (!window) {
        log("ActionSheet: no window to show the sheet in");
        return;
    }
    build();
    setFrame(screenBounds());
    enterScreen(*window);
    // build leaves the sheet at its resting place. That frame is kept, and the sheet starts just
    // below the screen's edge so the animation can slide it back.
    Rect shown = m_sheet->frame();
    m_sheet->setFrame({shown.x(), kScreenSize.height, shown.width(), shown.height()});
    setAlpha(0);
    animate(SlideDuration, [&] {
        setAlpha(1);
        m_sheet->setFrame(shown);
    });
}

void ActionSheet::notifyClicked(int buttonIndex)
{
    if (m_delegate)
        m_delegate->actionSheetClickedButtonAtIndex(*this, buttonIndex);
}

void ActionSheet::notifyWillDismiss(int buttonIndex)
{
    if (m_delegate)
        m_delegate->actionSheetWillDismissWithButtonIndex(*this, buttonIndex);
}

void ActionSheet::notifyDidDismiss(int buttonIndex)
{
    if (m_delegate)
        m_delegate->actionSheetDidDismissWithButtonIndex(*this, buttonIndex);
}

void ActionSheet::animateOut(std::function<void()> done)
{
    Rect shown = m_sheet->frame();
    animate(
        SlideDuration,
        [&] {
            setAlpha(0);
            m_sheet->setFrame({shown.x(), kScreenSize.height, shown.width(), shown.height()});
        },
        std::move(done));
}

} // namespace os
