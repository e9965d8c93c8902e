#include "share/SocialNetAlbumViewController.h"

#include "app/screen_layout.h"
#include "app/screen_style.h"

#include "os/data/Localization.h"
#include "os/ui/ImageView.h"

SocialNetAlbumViewController::~SocialNetAlbumViewController()
{
    if (auto alert = m_alert.lock())
        alert->setDelegate(nullptr);
}

os::Layout SocialNetAlbumViewController::layout()
{
    return {
        app::topBar(m_topbar, m_title, m_backButton, [this] { backPressed(); }),
        os::layoutItem<os::ImageView>({120, 150, 80, 80}).image("icon_src_album.png"),
        os::layoutItem(m_note, {30, 246, 260, 80})
            .font(os::Font::systemFont(15))
            .textColor(app::style::kOldBone)
            .alignment(os::TextAlignment::Center)
            .lines(0)
            .shrinkToFit(10),
    };
}

void SocialNetAlbumViewController::viewDidLoad()
{
    view()->setBackgroundColor(os::Paint::pattern(os::Image::named("bg.jpg")));
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_title->setText(os::localizedString("source album"));
    m_backButton->setTitle(os::localizedString("btback"));
    m_note->setText(os::localizedString("album unavailable"));
    setOutR();
    m_animationStopSelector = [this] { showUnavailable(); };
    moveIn();
}

void SocialNetAlbumViewController::showUnavailable()
{
    if (!view()->window())
        return;
    auto alert =
        std::make_shared<os::AlertView>("", os::localizedString("album unavailable"), this, os::localizedString("OK"));
    m_alert = alert;
    alert->show();
}

void SocialNetAlbumViewController::backPressed()
{
    if (!beginLeaving())
        return;
    if (m_delegate)
        m_delegate->SocialNetAlbumViewControllerBack();
    slideOutRight([this] {
        if (m_delegate)
            m_delegate->SocialNetAlbumViewControllerBackNext();
    });
}

void SocialNetAlbumViewController::alertViewDidDismissWithButtonIndex(os::AlertView&, int)
{
    backPressed();
}
