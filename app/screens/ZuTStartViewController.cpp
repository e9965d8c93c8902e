/*
 * Lays out the home screen and passes its presses to the parts it holds. viewDidLoad sets the
 * starting position, fills the views and then slides in unless the mode is 0. Leaving goes through
 * beginLeaving, and the delegate is told twice, at the press and after the slide. Closing the
 * bonus or the store refreshes the counter.
 */
#include "app/screens/ZuTStartViewController.h"

#include "app/kit/screen_style.h"
#include "app/state/shared_state.h"

#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/ui/View.h"

ZuTStartViewController::ZuTStartViewController(int modelNum, std::vector<std::string> modelTable, int animationMode)
    : m_footer(modelNum, std::move(modelTable))
    , m_info(*this)
    , m_spiritsStore(*this, m_slide)
    , m_animationMode(animationMode)
{
    m_present.onBonusClosed = [this] { reloadNumbers(); };
    m_spiritsStore.onClosed = [this] { reloadNumbers(); };
}

os::Layout ZuTStartViewController::layout()
{
    std::vector<os::LayoutItem> topbarItems = m_counter.items([this] { changeCountAddButtonPressed(); });
    topbarItems.push_back(
        os::layoutItem(m_infoButton, {280, 6, 32, 32}).image("icon_info.png").action([this] { btInfoPressed(); }));
    // The logo's y of 109 is what viewDidLoad computes for a height of 480 without a banner: (480
    // - 195) * 0.5 + 44 - 77.5.
    return {
        os::layoutItem(m_topbar, {0, 0, 320, 44}).children(std::move(topbarItems)),
        os::layoutItem(m_largeIcon, {84, 109, 152, 155}).image("title_logo.png"),
        os::layoutItem(m_startButton, {66, 275, 188, 53})
            .backgroundImage("bt_start.png")
            .font(os::Font::boldSystemFont(20))
            .titleColor(app::style::kBone)
            .action([this] { startButtonPressed(); }),
        m_present.giftButton([this] { m_present.collect(*view()); }),
        m_footer.item([this] { thumbIconButtonPressed(); }),
    };
}

void ZuTStartViewController::viewDidLoad()
{
    // Hidden until showWhenDue, further down, finds a present due.
    m_present.presentButton()->setHidden(true);
    ZuTCommonParts::setViewBackground(*view());
    if (m_animationMode == 2)
        m_slide.setOutR();
    else if (m_animationMode == 1)
        m_slide.setOutL();
    else
        m_slide.setIn();

    // Everything below the top bar moves up to leave the banner its space.
    m_largeIcon->setFrame({84, (screenHeight - 195) * 0.5 + 44 - 77.5 - bannerSpace(), 152, 155});
    // Comes before initView loads the footer, whose sibling row shows what is installed.
    app::SiblingApps::checkAppInstallation();
    initView();

    m_present.showWhenDue();

    if (m_animationMode != 0) {
        m_slide.animationStopSelector = nullptr;
        m_slide.moveIn();
    }
    app::SiblingApps::checkOnceInstalled();
}

void ZuTStartViewController::initView()
{
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_footer.load();
    m_startButton->setFrame({66, 275 - bannerSpace(), 188, 53});
    m_startButton->setTitle(os::localizedString("btstart"));
    m_counter.update();
    m_counter.showInstructionOnce();
}

void ZuTStartViewController::installationStateChanged()
{
    os::logDebug("installationStateChanged 0");
    m_footer.siblings().update();
    os::logDebug("installationStateChanged 1");
    // The info screen has a sibling row of its own, which needs the update just while it is up.
    if (m_info.displaying() && m_info.screen()) {
        os::logDebug("installationStateChanged 2");
        m_info.siblingsChanged();
    }
    os::logDebug("installationStateChanged 3");
    reloadNumbers();
    os::logDebug("installationStateChanged 4");
}

void ZuTStartViewController::startButtonPressed()
{
    if (!m_slide.beginLeaving())
        return;
    // A products answer still on its way would otherwise open the store on a screen that is
    // leaving. Done after beginLeaving, so a refused press changes nothing.
    m_spiritsStore.resignStoreDelegate();
    if (m_delegate)
        m_delegate->ZuTStartViewControllerStartPressed(m_footer.stripOffset());
    // The delegate is looked up again when the slide ends, as it may have been cleared since the
    // press.
    m_slide.slideOutLeft([this] {
        if (m_delegate)
            m_delegate->ZuTStartViewControllerStartPressedNext();
    });
}

void ZuTStartViewController::thumbIconButtonPressed()
{
    if (!m_slide.beginLeaving())
        return;
    m_spiritsStore.resignStoreDelegate();
    if (m_delegate)
        m_delegate->ZuTStartViewControllerThumbIconPressed();
    m_slide.slideOutLeft([this] {
        if (m_delegate)
            m_delegate->ZuTStartViewControllerThumbIconPressedNext();
    });
}
