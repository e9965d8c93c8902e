/*
 * Builds the information screen, fills in its texts and slides it in from the right. The link
 * buttons go straight to app::SiblingApps::openURL, so only the back button involves the delegate.
 * The row of sibling icons is laid out by m_siblings and brought up to date while the screen
 * loads.
 */
#include "app/screens/ZuTInfoViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "app/kit/sibling_links.h"
#include "app/state/ZuTCommonParts.h"

#include "os/data/Localization.h"
#include "os/ui/View.h"

namespace {

// The link buttons differ only in height on the screen, title and action; the title is set in
// viewDidLoad.
os::LayoutItem linkButton(double y, std::shared_ptr<os::Button>& button, std::function<void()> press)
{
    return os::layoutItem(button, {40, y, 240, 38})
        .backgroundImage("bt_normal.png")
        .font(os::Font::boldSystemFont(15))
        .titleColor(app::style::kBone)
        .action(std::move(press));
}

}

os::Layout ZuTInfoViewController::layout()
{
    os::Layout items{
        app::topBar(m_topbar, m_title, m_backButton, [this] { backPressed(); }),
        os::layoutItem<os::ImageView>({110, 52, 100, 102}).image("title_logo.png"),
        os::layoutItem(m_about, {20, 158, 280, 64})
            .font(os::Font::systemFont(14))
            .textColor(app::style::kBone)
            .alignment(os::TextAlignment::Center)
            .lines(0)
            .shrinkToFit(10),
        linkButton(230, m_socialNetButton, [this] { socialNetPredded(); }),
        linkButton(276, m_microblogButton, [this] { microblogPressed(); }),
        os::layoutItem(m_siblingsCaption, {20, 326, 280, 24})
            .font(os::Font::boldSystemFont(15))
            .textColor(app::style::kOldBone)
            .alignment(os::TextAlignment::Center)
            .shrinkToFit(10),
    };
    // The row starts at y = 362, 12 points below the caption, which ends at 326 + 24 = 350.
    for (auto& icon : m_siblings.icons(362))
        items.push_back(std::move(icon));
    return items;
}

void ZuTInfoViewController::viewDidLoad()
{
    m_slide.setOutR();
    view()->setBackgroundColor(os::Paint::pattern(os::Image::named("bg.jpg")));
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_title->setText(os::localizedString("info title"));
    m_backButton->setTitle(os::localizedString("btback"));
    m_about->setText(os::localizedString("info about"));
    m_socialNetButton->setTitle(os::localizedString("info social"));
    m_microblogButton->setTitle(os::localizedString("info microblog"));
    m_siblingsCaption->setText(os::localizedString("info siblings"));
    // The installation check comes before the marks are updated, so that they show the present
    // state each time the screen loads.
    app::SiblingApps::checkAppInstallation();
    updateIconStatus();
    app::SiblingApps::checkOnceInstalled();
    // No callback is wanted when the arrival ends.
    m_slide.animationStopSelector = nullptr;
    m_slide.moveIn();
}

// There is no exit animation here: the screen stays until its owner removes it, and without a
// delegate the press does nothing.
void ZuTInfoViewController::backPressed()
{
    if (m_delegate)
        m_delegate->ZuTInfoViewControllerBack();
}

void ZuTInfoViewController::socialNetPredded()
{
    app::SiblingApps::openURL(app::kSocialNetworkPage);
}

void ZuTInfoViewController::microblogPressed()
{
    app::SiblingApps::openURL(app::kMicroblogPage);
}
