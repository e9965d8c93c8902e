#include "app/screens/ZuTModViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "app/state/shared_state.h"

#include "os/data/Localization.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

// ---- loading ----------------------------------------------------------------

void ZuTModViewController::init_c(std::shared_ptr<os::Image> photo, const std::array<float, 6>& points)
{
    m_pictureImage = std::move(photo);
    m_markers.setPoints(points);
    if (isViewLoaded())
        showPicture();
}

os::Layout ZuTModViewController::layout()
{
    return {
        os::layoutItem(m_baseScrollBase, os::screenBounds())
            .background(os::Paint::black())
            .children({
                os::layoutItem(m_baseScroll, os::screenBounds()).set([](os::ScrollView& scroll) {
                    scroll.setShowsHorizontalScrollIndicator(false);
                    scroll.setShowsVerticalScrollIndicator(false);
                }),
            }),
        app::topBar(m_topbar, m_topTitle, m_backBtn, [this] { backPressed(); }),
        os::layoutItem(m_btmbar, {0, screenHeight - app::kBottomBarHeight, 320, app::kBottomBarHeight})
            .children({
                os::layoutItem(m_okBtn, {252, 12, 62, 30})
                    .backgroundImage("bt_normal_red.png")
                    .font(app::style::kBarButtonFont)
                    .titleColor(app::style::kBone)
                    .title(os::localizedString("btdone"))
                    .action([this] { okPressed(); }),
            }),
    };
}

void ZuTModViewController::viewDidLoad()
{
    setOutR();
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_btmbar->setBackgroundColor(os::Paint::pattern(os::Image::named("bar_bottom_s.png")));
    m_backBtn->setTitle(os::localizedString("btback"));
    m_topTitle->setText(os::localizedString("re-create"));
    m_baseScroll->setDelegate(this);
    m_animationStopSelector = nullptr;
    moveIn();
    showPicture();
}

void ZuTModViewController::showPicture()
{
    double side = screenHeight;
    if (m_pictureView)
        m_pictureView->removeFromSuperview();
    m_pictureView = std::make_shared<os::ImageView>(os::Rect{0, 0, side, side});
    m_pictureView->setImage(m_pictureImage);
    m_baseScroll->addSubview(m_pictureView);
    m_baseScroll->setContentSize({side, side});
    m_initialCenterX = static_cast<float>(recreatePhotoHiddenSide());
    m_initialCenterY = 0;
    m_markers.photoStartsMoving();
    m_baseScroll->setContentOffset({m_initialCenterX, m_initialCenterY});
    m_markers.show(*view());
}

// ---- the photo and the markers ----------------------------------------------

void ZuTModViewController::scrollViewWillBeginDragging(os::ScrollView&)
{
    m_markers.photoStartsMoving();
}

void ZuTModViewController::scrollViewDidScroll(os::ScrollView& scrollView)
{
    os::Point offset = scrollView.contentOffset();
    m_markers.photoMoved(
        static_cast<float>(offset.x - m_initialCenterX), static_cast<float>(offset.y - m_initialCenterY));
}

// ---- touches on the markers -------------------------------------------------

void ZuTModViewController::touchesBegan(const os::TouchSet& touches, const os::Event&)
{
    m_markers.touchBegan(touches, *view(), m_baseScrollBase);
}

void ZuTModViewController::touchesMoved(const os::TouchSet& touches, const os::Event&)
{
    m_markers.touchMoved(touches, *view(), m_baseScrollBase);
}

void ZuTModViewController::touchesEnded(const os::TouchSet& touches, const os::Event&)
{
    m_markers.touchEnded(touches);
}

void ZuTModViewController::touchesCancelled(const os::TouchSet& touches, const os::Event&)
{
    m_markers.touchEnded(touches);
}

// ---- buttons and transitions ------------------------------------------------

void ZuTModViewController::okPressed()
{
    if (!beginLeaving())
        return;
    if (m_delegate)
        m_delegate->ZuTModViewControllerDone(doneValues());
    m_animationStopSelector = [this] { backPressedNext(); };
    fadeOut();
}

void ZuTModViewController::backPressed()
{
    if (!beginLeaving())
        return;
    if (m_delegate)
        m_delegate->ZuTModViewControllerCancel();
    slideOutRight([this] { backPressedNext(); });
}

void ZuTModViewController::backPressedNext()
{
    if (m_delegate)
        m_delegate->ZuTModViewControllerDismiss();
}

void ZuTModViewController::fadeIn()
{
    animateWithStopSelector(FadeDuration, [this] { view()->setAlpha(1); });
}

void ZuTModViewController::fadeOut()
{
    animateWithStopSelector(FadeDuration, [this] { view()->setAlpha(0); });
}
