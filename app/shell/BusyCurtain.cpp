/*
 * Builds and animates a full-screen cover with a spinner, and hangs an optional caption and Cancel
 * button on it. put comes first: the fades and the add calls do nothing while m_view is null. The
 * extras are subviews of the curtain, so remove takes them away with it.
 */
#include "app/shell/BusyCurtain.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "app/state/ZuTCommonParts.h"
#include "app/state/shared_state.h"

#include "os/data/Localization.h"
#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/Label.h"

// Centred on a 320-point wide screen (136 + 24 = 160); with a height of 480 it spans 216 to 264.
os::Rect BusyCurtain::spinnerFrame()
{
    return {136, screenHeight * 0.5 - 24, 48, 48};
}

// Ends 8 points above the spinner: with a height of 480 it spans 144 to 208.
os::Rect BusyCurtain::captionFrame()
{
    return {20, screenHeight * 0.5 - 24 - 64 - 8, 280, 64};
}

void BusyCurtain::put(os::View& root, const os::View* below)
{
    if (m_view)
        return;
    m_view = std::make_shared<os::View>(os::Rect{0, 0, 320, screenHeight});
    ZuTCommonParts::setViewBackground(*m_view);
    // A view that sits elsewhere, or null, cannot give a position among root's subviews, so the
    // curtain then goes on top.
    if (below && below->superview() == &root)
        root.insertSubviewBelow(m_view, below);
    else
        root.addSubview(m_view);
    auto spinner = std::make_shared<os::ActivityIndicatorView>(os::ActivityIndicatorStyle::WhiteLarge);
    spinner->setFrame(spinnerFrame());
    m_view->addSubview(spinner);
    spinner->startAnimating();
}

void BusyCurtain::remove()
{
    if (!m_view)
        return;
    m_view->removeFromSuperview();
    m_view.reset();
    // With these pointers cleared, addCancel works again on the next curtain; a button left here
    // would make it return early.
    m_captionBase.reset();
    m_caption.reset();
    m_cancelCaption.reset();
    m_cancelButton.reset();
}

void BusyCurtain::fadeIn(std::function<void()> done)
{
    if (!m_view)
        return;
    // The closure holds the view itself, so the animation does not depend on m_view, which remove
    // may clear meanwhile.
    os::View::animate(
        FadeDuration, [curtain = m_view] { curtain->setAlpha(1); }, std::move(done));
}

void BusyCurtain::fadeOut()
{
    if (!m_view)
        return;
    os::View::animate(FadeDuration, [curtain = m_view] { curtain->setAlpha(0); });
}

void BusyCurtain::addCaption()
{
    if (!m_view || m_caption)
        return;
    m_captionBase = std::make_shared<os::View>(captionFrame());
    auto label = std::make_shared<os::Label>(os::Rect{0, 0, captionFrame().width(), 64});
    label->setText(os::localizedString("zombifying"));
    label->setTextAlignment(os::TextAlignment::Center);
    label->setFont(os::Font::boldSystemFont(17));
    label->setTextColor(app::style::kBone);
    label->setBackgroundColor(os::Paint(os::Color{0, 0, 0, 0}));
    m_captionBase->addSubview(label);
    m_view->addSubview(m_captionBase);
}

void BusyCurtain::removeCaption()
{
    if (!m_view || !m_caption)
        return;
    m_caption->removeFromSuperview();
    m_caption.reset();
}

void BusyCurtain::addCancel(const std::string& caption, std::function<void()> cancel)
{
    if (!m_view || m_cancelButton)
        return;
    // Laid out downwards from the spinner: if that ends at 264, the caption takes 276 to 300 and
    // the button 312 to 342.
    const os::Rect spinner = spinnerFrame();
    m_cancelCaption = std::make_shared<os::Label>(os::Rect{20, spinner.maxY() + 12, 280, 24});
    m_cancelCaption->setText(caption);
    m_cancelCaption->setTextAlignment(os::TextAlignment::Center);
    m_cancelCaption->setFont(os::Font::boldSystemFont(17));
    m_cancelCaption->setTextColor(app::style::kBone);
    m_cancelCaption->setBackgroundColor(os::Paint(os::Color{0, 0, 0, 0}));
    m_view->addSubview(m_cancelCaption);
    m_view->addSubview(app::barButton(m_cancelButton, {120, spinner.maxY() + 48, 80, 30}, std::move(cancel)).build());
    // The title comes after barButton has been handed m_cancelButton, which is null until then.
    m_cancelButton->setTitle(os::localizedString("Cancel"));
}

// Each view is checked by itself, so a call without them does nothing, and addCancel can add a new
// pair afterwards.
void BusyCurtain::removeCancel()
{
    if (m_cancelCaption)
        m_cancelCaption->removeFromSuperview();
    if (m_cancelButton)
        m_cancelButton->removeFromSuperview();
    m_cancelCaption.reset();
    m_cancelButton.reset();
}
