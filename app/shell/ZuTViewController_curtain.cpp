// The busy curtain: the screens' background with a spinner, over everything
// while a face is detected or made. It fades out over the point editor and
// stays there, transparent, until it fades in again for the synthesis.

#include "app/shell/ZuTViewController.h"

#include "app/kit/screen_style.h"
#include "app/state/shared_state.h"

#include "os/data/Localization.h"

void ZuTViewController::putWallView()
{
    // A second call keeps the curtain already up, with the alpha it has: one that was faded out
    // stays transparent until wallViewFadeIn.
    if (m_wallView)
        return;
    m_wallView = std::make_shared<os::View>(os::Rect{0, 0, 320, screenHeight});
    ZuTCommonParts::setViewBackground(*m_wallView);
    // The curtain goes just beneath the m_modVC screen while that one lies in the root's view, and
    // on top of everything otherwise. The loaded check comes first, so view() is not asked of a
    // screen without one.
    if (m_modVC && m_modVC->isViewLoaded() && m_modVC->view()->superview() == view().get())
        view()->insertSubviewBelow(m_wallView, m_modVC->view().get());
    else
        view()->addSubview(m_wallView);
    auto spinner = std::make_shared<os::ActivityIndicatorView>(os::ActivityIndicatorStyle::WhiteLarge);
    spinner->setFrame(curtainSpinnerFrame());
    m_wallView->addSubview(spinner);
    spinner->startAnimating();
}

void ZuTViewController::removeWallView()
{
    if (!m_wallView)
        return;
    m_wallView->removeFromSuperview();
    // A fade still running holds its own pointer to the view, so clearing the field here cannot
    // leave it with a dead one.
    m_wallView.reset();
    m_zombifyingLabelBase.reset();
    m_zombifyingLabel.reset();
}

void ZuTViewController::wallViewFadeIn()
{
    if (!m_wallView)
        return;
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    // The end of the fade holds the root weakly: a root that is gone by then is skipped, not kept
    // alive by its curtain.
    os::View::animate(
        CurtainFadeDuration, [wall = m_wallView] { wall->setAlpha(1); },
        [weak] {
            if (auto self = std::static_pointer_cast<ZuTViewController>(weak.lock()))
                self->wallViewFadeInNext();
        });
}

void ZuTViewController::wallViewFadeInNext()
{
    // The editor goes once the curtain is opaque again, so its removal is not seen.
    dismissEdit();
}

void ZuTViewController::wallViewFadeOut()
{
    if (!m_wallView)
        return;
    // The view keeps its place and m_wallView stays set, which wallViewFadeIn needs to bring it
    // back.
    os::View::animate(CurtainFadeDuration, [wall = m_wallView] { wall->setAlpha(0); });
}

void ZuTViewController::addZombifyingLabel()
{
    if (!m_wallView || m_zombifyingLabel)
        return;
    m_zombifyingLabelBase = std::make_shared<os::View>(zombifyingCaptionFrame());
    auto label = std::make_shared<os::Label>(os::Rect{0, 0, zombifyingCaptionFrame().width(), 64});
    label->setText(os::localizedString("zombifying"));
    label->setTextAlignment(os::TextAlignment::Center);
    label->setFont(os::Font::boldSystemFont(17));
    label->setTextColor(app::style::kBone);
    label->setBackgroundColor(os::Paint(os::Color{0, 0, 0, 0}));
    m_zombifyingLabelBase->addSubview(label);
    m_wallView->addSubview(m_zombifyingLabelBase);
}

void ZuTViewController::removeZombifyingLabel()
{
    if (!m_wallView || !m_zombifyingLabel)
        return;
    m_zombifyingLabel->removeFromSuperview();
    m_zombifyingLabel.reset();
}
