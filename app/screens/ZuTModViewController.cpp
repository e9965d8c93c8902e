#include "app/screens/ZuTModViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "app/state/shared_state.h"

#include "os/data/Localization.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

#include <cmath>

namespace {

constexpr float kMarkerSize = 64;

float f32(double value)
{
    return static_cast<float>(value);
}

// The photo square's part hidden on each side of the 320-point-wide screen.
double hiddenSide()
{
    return (screenHeight - 320) / 2;
}

const char* markerPicture(int tag)
{
    return tag == 2 ? "mouth.png" : "eye.png";
}

}

// ---- coordinates ------------------------------------------------------------

float ZuTModViewController::param2disp_x(float x)
{
    return f32(double(f32(screenHeight) * x) - hiddenSide());
}

float ZuTModViewController::param2disp_y(float y)
{
    return f32(screenHeight) - f32(screenHeight) * y;
}

float ZuTModViewController::disp2param_x(float x)
{
    return f32((x + hiddenSide()) / screenHeight);
}

float ZuTModViewController::disp2param_y(float y)
{
    return f32((screenHeight - y) / screenHeight);
}

app::FacePoints ZuTModViewController::contentFromParams(const app::FacePoints& p) const
{
    return {param2disp_x(p.REyeX) + m_offsetX, param2disp_y(p.REyeY) + m_offsetY, param2disp_x(p.LEyeX) + m_offsetX,
        param2disp_y(p.LEyeY) + m_offsetY, param2disp_x(p.MouX) + m_offsetX, param2disp_y(p.MouY) + m_offsetY};
}

app::FacePoints ZuTModViewController::paramsFromContent(const app::FacePoints& c) const
{
    return {disp2param_x(c.REyeX - m_offsetX), disp2param_y(c.REyeY - m_offsetY), disp2param_x(c.LEyeX - m_offsetX),
        disp2param_y(c.LEyeY - m_offsetY), disp2param_x(c.MouX - m_offsetX), disp2param_y(c.MouY - m_offsetY)};
}

void ZuTModViewController::takeLimited(const app::FacePoints& shown, const app::FacePoints& limited)
{
    app::FacePoints limitedContent = contentFromParams(limited);
    for (int index : {app::kRightEye, app::kLeftEye, app::kMouth}) {
        os::Point before = app::facePoint(shown, index), after = app::facePoint(limited, index);
        os::Point content = app::facePoint(limitedContent, index);
        os::Point kept = app::facePoint(m_content, index);
        app::setFacePoint(m_content, index, f32(before.x == after.x ? kept.x : content.x),
            f32(before.y == after.y ? kept.y : content.y));
    }
}

// ---- loading ----------------------------------------------------------------

void ZuTModViewController::init_c(std::shared_ptr<os::Image> photo, const std::array<float, 6>& points)
{
    m_pictureImage = std::move(photo);
    m_offsetX = m_offsetY = 0;
    // Points outside the screen's margins are brought in, as the point
    // editor brings them in when it opens.
    app::FacePoints limited = app::FacePoints::fromValues(points);
    app::limitall(limited);
    m_content = contentFromParams(limited);
    m_scrollStart = m_content;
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

// The photo at its first place and the markers on it.
void ZuTModViewController::showPicture()
{
    double side = screenHeight;
    if (m_pictureView)
        m_pictureView->removeFromSuperview();
    m_pictureView = std::make_shared<os::ImageView>(os::Rect{0, 0, side, side});
    m_pictureView->setImage(m_pictureImage);
    m_baseScroll->addSubview(m_pictureView);
    m_baseScroll->setContentSize({side, side});
    m_initialCenterX = f32(hiddenSide());
    m_initialCenterY = 0;
    m_scrollStart = m_content;
    m_baseScroll->setContentOffset({m_initialCenterX, m_initialCenterY});
    m_offsetX = m_offsetY = 0;
    m_eyeSize = m_mouSize = kMarkerSize;
    for (int tag = 0; tag < 3; ++tag) {
        auto& marker = m_markers[tag];
        if (marker)
            marker->removeFromSuperview();
        marker = std::make_shared<os::ImageView>(os::Image::named(markerPicture(tag)));
        marker->setContentMode(os::ContentMode::Center);
        marker->setTag(tag);
        marker->setUserInteractionEnabled(true);
        view()->addSubview(marker);
    }
    updatePartsPosition();
}

// ---- the photo and the markers ----------------------------------------------

void ZuTModViewController::scrollViewWillBeginDragging(os::ScrollView&)
{
    m_scrollStart = m_content;
}

// The markers travel with the photo from where they were when it started to
// move, and stop at the margins while it goes on.
void ZuTModViewController::scrollViewDidScroll(os::ScrollView& scrollView)
{
    os::Point offset = scrollView.contentOffset();
    m_offsetX = f32(offset.x - m_initialCenterX);
    m_offsetY = f32(offset.y - m_initialCenterY);
    if (!m_markers[0])
        return;
    app::FacePoints shown = paramsFromContent(m_scrollStart);
    app::FacePoints limited = shown;
    app::movePointsWithPhoto(limited, shown, 0, 0);
    m_content = m_scrollStart;
    takeLimited(shown, limited);
    updatePartsPosition();
}

void ZuTModViewController::updatePartsPosition()
{
    m_display = m_content;
    for (int index : {app::kRightEye, app::kLeftEye, app::kMouth}) {
        os::Point c = app::facePoint(m_content, index);
        os::Point d{c.x - m_offsetX, c.y - m_offsetY};
        app::setFacePoint(m_display, index, f32(d.x), f32(d.y));
        double size = index == app::kMouth ? m_mouSize : m_eyeSize;
        if (auto& marker = m_markers[index - 1])
            marker->setFrame({d.x - size / 2, d.y - size / 2, size, size});
    }
}

std::shared_ptr<os::ImageView> ZuTModViewController::markerView(int tag) const
{
    return tag >= 0 && tag < 3 ? m_markers[tag] : nullptr;
}

RecreateParams ZuTModViewController::doneValues() const
{
    float h = f32(screenHeight);
    return {m_offsetX / h, m_offsetY / h, paramsFromContent(m_content)};
}

// ---- touches on the markers -------------------------------------------------

int ZuTModViewController::touchedMarker(const os::TouchSet& touches, const os::Touch** touch) const
{
    for (auto& t : touches) {
        for (int tag = 0; tag < 3; ++tag) {
            if (m_markers[tag] && t->view() == m_markers[tag].get()) {
                *touch = t.get();
                return tag;
            }
        }
    }
    return -1;
}

void ZuTModViewController::activateLoupe()
{
    if (!m_loupe) {
        m_loupe = std::make_shared<MagnifierView>(view()->bounds());
        m_loupe->setViewRef(m_baseScrollBase);
    }
    if (!m_loupe->superview())
        view()->addSubview(m_loupe);
    m_loupe->setEyeSize(m_eyeSize, m_mouSize);
}

void ZuTModViewController::deactivateLoupe()
{
    if (m_loupe && m_loupe->superview())
        m_loupe->removeFromSuperview();
}

// The loupe over the marker's centre.
void ZuTModViewController::showLoupe(int tag)
{
    m_loupe->setTouchPoint(app::facePoint(m_display, tag + 1));
    m_loupe->setPartsIndex(tag + 1);
    m_loupe->setNeedsDisplay();
}

void ZuTModViewController::touchesBegan(const os::TouchSet& touches, const os::Event&)
{
    const os::Touch* touch = nullptr;
    int tag = touchedMarker(touches, &touch);
    if (tag < 0)
        return;
    os::Point location = touch->locationInView(view().get());
    m_touchedX = f32(location.x);
    m_touchedY = f32(location.y);
    os::Point c = app::facePoint(m_content, tag + 1);
    app::setFacePoint(m_touchStart, tag + 1, f32(c.x), f32(c.y));
    activateLoupe();
    m_loupe->updateImage();
    showLoupe(tag);
}

void ZuTModViewController::touchesMoved(const os::TouchSet& touches, const os::Event&)
{
    const os::Touch* touch = nullptr;
    int tag = touchedMarker(touches, &touch);
    if (tag < 0)
        return;
    os::Point location = touch->locationInView(view().get());
    os::Point start = app::facePoint(m_touchStart, tag + 1);
    app::setFacePoint(
        m_content, tag + 1, f32(start.x + (location.x - m_touchedX)), f32(start.y + (location.y - m_touchedY)));
    // The point editor's rules, on what the user sees and what ok reports.
    app::FacePoints shown = paramsFromContent(m_content);
    app::FacePoints limited = shown;
    app::limitPosition(limited, tag + 1);
    takeLimited(shown, limited);
    updatePartsPosition();
    activateLoupe();
    showLoupe(tag);
}

void ZuTModViewController::touchesEnded(const os::TouchSet& touches, const os::Event&)
{
    const os::Touch* touch = nullptr;
    if (touchedMarker(touches, &touch) >= 0)
        endMarkerTouch();
}

void ZuTModViewController::touchesCancelled(const os::TouchSet& touches, const os::Event&)
{
    const os::Touch* touch = nullptr;
    if (touchedMarker(touches, &touch) >= 0)
        endMarkerTouch();
}

void ZuTModViewController::endMarkerTouch()
{
    if (m_loupe)
        m_loupe->updateImage();
    deactivateLoupe();
    m_scrollStart = m_content;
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
