#include "app/screens/ZuTStartViewController.h"

#include "app/kit/screen_style.h"
#include "app/state/shared_state.h"

#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/ui/View.h"

ZuTStartViewController::ZuTStartViewController(int modelNum, std::vector<std::string> modelTable, int animationMode)
    : m_modelTableRef(std::move(modelTable))
    , m_modelNum(modelNum)
    , m_animationMode(animationMode)
{
    m_present.onBonusClosed = [this] { reloadNumbers(); };
}

ZuTStartViewController::~ZuTStartViewController()
{
    resignStoreDelegate();
    if (auto alert = m_instructionAlert.lock())
        alert->setDelegate(nullptr);
    if (m_infoVC)
        m_infoVC->setDelegate(nullptr);
    if (m_getbloodVC)
        m_getbloodVC->setDelegate(nullptr);
}

void ZuTStartViewController::setCommonParts(ZuTCommonParts* commonParts)
{
    resignStoreDelegate();
    m_commonParts = commonParts;
}

void ZuTStartViewController::resignStoreDelegate()
{
    if (m_commonParts)
        m_commonParts->store().resignDelegate(this);
}

os::Layout ZuTStartViewController::layout()
{
    return {
        os::layoutItem(m_topbar, {0, 0, 320, 44})
            .children({
                os::layoutItem(m_changeCountIcon, {10, 12, 20, 20}).image("icon_spirit.png"),
                os::layoutItem(m_changeCountLabel, {34, 7, 48, 30})
                    .font(os::Font::boldSystemFont(17))
                    .textColor(app::style::kBone)
                    .shrinkToFit(10),
                os::layoutItem(m_addChangeButton, {84, 10, 24, 24}).image("icon_add.png").action([this] {
                    changeCountAddButtonPressed();
                }),
                os::layoutItem(m_infoButton, {280, 6, 32, 32}).image("icon_info.png").action([this] {
                    btInfoPressed();
                }),
            }),
        os::layoutItem(m_largeIcon, {84, 109, 152, 155}).image("title_logo.png"),
        os::layoutItem(m_startButton, {66, 275, 188, 53})
            .backgroundImage("bt_start.png")
            .font(os::Font::boldSystemFont(20))
            .titleColor(app::style::kBone)
            .action([this] { startButtonPressed(); }),
        m_present.giftButton([this] { m_present.collect(*view()); }),
        os::layoutItem(m_footerBase, {0, 329, 320, 151})
            .children({
                os::layoutItem(m_btmbarBase, {0, 8, 320, 54}),
                // The strip does not scroll: a finger on the thumbnail
                // stays with it.
                os::layoutItem(m_galleryView, {0, 0, 320, 71})
                    .set([](os::ScrollView& strip) { strip.setScrollEnabled(false); })
                    .children({
                        os::layoutItem(m_thumbIconButton, {20, 3, 64, 64})
                            .contentMode(os::ContentMode::ScaleToFill)
                            .action([this] { thumbIconButtonPressed(); }),
                        os::layoutItem(m_galleryLabel, {96, 8, 210, 54})
                            .font(os::Font::boldSystemFont(17))
                            .textColor(app::style::kBone)
                            .shrinkToFit(11),
                    }),
                os::layoutItem(m_appIconBase, {0, 71, 320, 80}).children(m_siblings.icons()),
            }),
    };
}

void ZuTStartViewController::viewDidLoad()
{
    m_present.presentButton()->setHidden(true);
    ZuTCommonParts::setViewBackground(*view());
    if (m_animationMode == 2)
        setOutR();
    else if (m_animationMode == 1)
        setOutL();
    else
        setIn();

    // Everything below the top bar moves up to leave the banner its space.
    m_largeIconY = (screenHeight - 195) * 0.5 + 44 - 77.5 - bannerSpace();
    m_largeIcon->setFrame({84, m_largeIconY, 152, 155});
    app::SiblingApps::checkAppInstallation();
    initView();

    m_present.showWhenDue();

    if (m_animationMode != 0) {
        m_animationStopSelector = nullptr;
        moveIn();
    }
    app::SiblingApps::checkOnceInstalled();
}

void ZuTStartViewController::initView()
{
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_appIconBase->setBackgroundColor(os::Paint::pattern(os::Image::named("bar_apps.png")));
    m_btmbarBase->setBackgroundColor(os::Paint::pattern(os::Image::named("bar_bottom.jpg")));
    m_footerBase->setFrame({0, screenAreaHeight() - 151, 320, 151});
    m_startButton->setFrame({66, 275 - bannerSpace(), 188, 53});
    m_startButton->setTitle(os::localizedString("btstart"));
    m_galleryLabel->setText(os::localizedString("gallery title"));
    m_siblings.update();
    updateSpiritsCounter();
    setGallery();
    showSpiritsInstruction();
}

// The counter and its add button show only while spirits are counted.
void ZuTStartViewController::updateSpiritsCounter()
{
    bool hidden = infiniteSpirits != 0;
    m_changeCountIcon->setHidden(hidden);
    m_changeCountLabel->setHidden(hidden);
    m_addChangeButton->setHidden(hidden);
    m_changeCountLabel->setText(std::to_string(spiritBalance));
}

void ZuTStartViewController::setGallery()
{
    m_thumbIconButton->setImage(app::SavedFaces::getThumbImageUpdated(m_modelNum - 1, m_modelTableRef));
    m_thumbIconButton->setBackgroundImage(os::Image::named("border_photo"));
}

void ZuTStartViewController::showSpiritsInstruction()
{
    if (app::Wallet::checkSpiritsInstructionDisplayed())
        return;
    auto alert = std::make_shared<os::AlertView>("", os::localizedString("virus instruction"), this, "OK");
    alert->setTag(SpiritsInstructionAlertTag);
    alert->show();
    m_instructionAlert = alert;
}

void ZuTStartViewController::alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int)
{
    if (alertView.tag() == SpiritsInstructionAlertTag)
        app::Wallet::markSpiritsInstructionDisplayed();
}

void ZuTStartViewController::reloadNumbers()
{
    updateSpiritsCounter();
}

void ZuTStartViewController::installationStateChanged()
{
    os::logDebug("installationStateChanged 0");
    m_siblings.update();
    os::logDebug("installationStateChanged 1");
    if (m_infoDisplaying && m_infoVC) {
        os::logDebug("installationStateChanged 2");
        m_infoVC->updateIconStatus();
    }
    os::logDebug("installationStateChanged 3");
    reloadNumbers();
    os::logDebug("installationStateChanged 4");
}

void ZuTStartViewController::startButtonPressed()
{
    if (!beginLeaving())
        return;
    resignStoreDelegate();
    if (m_delegate)
        m_delegate->ZuTStartViewControllerStartPressed(m_galleryView->contentOffset());
    slideOutLeft([this] {
        if (m_delegate)
            m_delegate->ZuTStartViewControllerStartPressedNext();
    });
}

void ZuTStartViewController::thumbIconButtonPressed()
{
    if (!beginLeaving())
        return;
    resignStoreDelegate();
    if (m_delegate)
        m_delegate->ZuTStartViewControllerThumbIconPressed();
    slideOutLeft([this] {
        if (m_delegate)
            m_delegate->ZuTStartViewControllerThumbIconPressedNext();
    });
}

void ZuTStartViewController::btInfoPressed()
{
    if (m_infoVC)
        return;
    m_infoVC = std::make_shared<ZuTInfoViewController>();
    m_infoVC->setDelegate(this);
    m_infoVC->setModalTransitionStyle(os::ModalTransitionStyle::FlipHorizontal);
    presentModalViewController(m_infoVC, true);
    m_infoDisplaying = true;
}

void ZuTStartViewController::ZuTInfoViewControllerBack()
{
    dismissInfoView();
}

void ZuTStartViewController::dismissInfoView()
{
    if (!m_infoDisplaying)
        return;
    m_infoDisplaying = false;
    std::weak_ptr<os::ViewController> self = weak_from_this();
    dismissViewControllerAnimated(true, [this, self] {
        if (self.lock())
            m_infoVC.reset();
    });
}

// ---- The spirits store ----

void ZuTStartViewController::showGetBlood()
{
    if (!iapEnabled || !productsResponseReceived || !productsAvailable) {
        if (m_commonParts) {
            m_commonParts->store().setDelegate(this);
            m_commonParts->store().initStoreItems();
        }
        return;
    }
    if (!m_getbloodVC)
        m_getbloodVC = std::make_shared<ZuTGetBloodViewController>(m_commonParts);
    m_getbloodVC->setDelegate(this);
    const auto& store = m_getbloodVC->view();
    if (!store->superview())
        view()->addSubview(store);
    store->setFrame({320, 0, 320, screenHeight});
    m_animationStopSelector = [this] { showGetBloodNext(); };
    animateWithStopSelector(SlideDuration, [this] { view()->setFrame({-320, 0, 320, screenHeight}); });
}

void ZuTStartViewController::showGetBloodNext()
{
    setIn();
    if (m_getbloodVC)
        m_getbloodVC->view()->setFrame({0, 0, 320, screenHeight});
}

void ZuTStartViewController::ZuTCommonPartsProductInitializationResult(bool productsAvailable)
{
    // The answer to the request of showGetBlood: nothing more to hear.
    resignStoreDelegate();
    if (!productsAvailable) {
        os::log("store cannot be initialized");
        return;
    }
    if (!m_getbloodVC)
        m_getbloodVC = std::make_shared<ZuTGetBloodViewController>();
    m_getbloodVC->setDelegate(this);
    m_getbloodVC->setCommonParts(m_commonParts);
    const auto& store = m_getbloodVC->view();
    if (!store->superview())
        view()->addSubview(store);
}

void ZuTStartViewController::ZuTGetBloodViewControllerClose()
{
    if (!m_getbloodVC)
        return;
    view()->setFrame({-320, 0, 320, screenHeight});
    m_getbloodVC->view()->setFrame({320, 0, 320, screenHeight});
    m_animationStopSelector = [this] { bloodCloseNext(); };
    animateWithStopSelector(SlideDuration, [this] { setIn(); });
}

void ZuTStartViewController::bloodCloseNext()
{
    if (m_getbloodVC) {
        m_getbloodVC->view()->removeFromSuperview();
        m_getbloodVC->setDelegate(nullptr);
        m_getbloodVC.reset();
    }
    reloadNumbers();
}
