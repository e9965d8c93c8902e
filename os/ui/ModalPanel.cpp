/*
 * Keeps one process-wide stack of modal panels and takes each from entering the screen to leaving
 * it. A press reports the click, then dismisses; dismissal announces itself, leaves the screen at
 * once or after animateOut, and reports the end.
 */
#include "os/ui/ModalPanel.h"

#include "os/ui/Window.h"

#include <algorithm>
#include <vector>

namespace os {

namespace {

// Panels on the screen, oldest first; the last one is the one showing.
std::vector<std::shared_ptr<ModalPanel>>& shownPanels()
{
    // Never deleted, so static destruction at exit destroys no panels.
    static auto* panels = new std::vector<std::shared_ptr<ModalPanel>>;
    return *panels;
}

} // namespace

void ModalPanel::enterScreen(Window& window)
{
    auto& shown = shownPanels();
    if (!shown.empty())
        shown.back()->setHidden(true);
    auto self = std::static_pointer_cast<ModalPanel>(shared_from_this());
    shown.push_back(self);
    m_visible = true;
    m_dismissing = false;
    window.addOverlay(self, Window::Layer::Alert);
}

void ModalPanel::leaveScreen()
{
    // Holds the panel while the superview and the stack let go of it.
    auto self = std::static_pointer_cast<ModalPanel>(shared_from_this());
    removeFromSuperview();
    m_visible = false;
    m_dismissing = false;
    auto& shown = shownPanels();
    std::erase(shown, self);
    if (!shown.empty())
        shown.back()->setHidden(false);
}

void ModalPanel::pressButton(int index)
{
    if (!m_visible || m_dismissing || index < 0 || index >= numberOfButtons())
        return;
    // The click handler may itself dismiss the panel and drop its last owner; the call below then
    // returns at its guard.
    auto keepAlive = shared_from_this();
    notifyClicked(index);
    dismissWithClickedButtonIndex(index, true);
}

void ModalPanel::dismissWithClickedButtonIndex(int buttonIndex, bool animated)
{
    if (!m_visible || m_dismissing)
        return;
    // Set before the delegate is told, so a dismissal requested from within that message is
    // ignored.
    m_dismissing = true;
    auto self = std::static_pointer_cast<ModalPanel>(shared_from_this());
    notifyWillDismiss(buttonIndex);
    auto finish = [self, buttonIndex] {
        self->leaveScreen();
        self->setAlpha(1);
        self->notifyDidDismiss(buttonIndex);
    };
    if (animated)
        animateOut(finish);
    else
        finish();
}

void ModalPanel::removeAll()
{
    auto panels = std::move(shownPanels());
    shownPanels().clear();
    for (auto& panel : panels) {
        panel->removeFromSuperview();
        panel->m_visible = false;
    }
}

} // namespace os
