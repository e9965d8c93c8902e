/*
 * Passes the root's curtain calls on to its BusyCurtain and adds what depends on the screens: the
 * view to cover, the re-create screen to stay below, and the point editor to dismiss once a
 * fade-in ends.
 */
#include "app/shell/RootCurtain.h"

#include "os/data/Localization.h"

void RootCurtain::putWallView()
{
    // A re-create screen whose view is not loaded counts as none, and the curtain gets null.
    const os::View* modView = m_modVC && m_modVC->isViewLoaded() ? m_modVC->view().get() : nullptr;
    m_curtain.put(*view(), modView);
}

void RootCurtain::removeWallView()
{
    m_curtain.remove();
}

void RootCurtain::wallViewFadeIn()
{
    // Held weakly, so a running fade does not keep the root alive; if the root goes first, nothing
    // is dismissed.
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    m_curtain.fadeIn([weak] {
        if (auto self = std::static_pointer_cast<RootCurtain>(weak.lock()))
            self->wallViewFadeInNext();
    });
}

void RootCurtain::wallViewFadeInNext()
{
    dismissEdit();
}

void RootCurtain::wallViewFadeOut()
{
    m_curtain.fadeOut();
}

void RootCurtain::putFetchingWallView(std::function<void()> cancel)
{
    putWallView();
    m_curtain.addCancel(os::localizedString("Downloading"), std::move(cancel));
}

void RootCurtain::removeFetchingControls()
{
    m_curtain.removeCancel();
}

void RootCurtain::addZombifyingLabel()
{
    m_curtain.addCaption();
}

void RootCurtain::removeZombifyingLabel()
{
    m_curtain.removeCaption();
}
