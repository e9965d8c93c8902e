/*
 * Lays out the photo sources and the back button, and turns a press into a message to the delegate
 * followed by an animated exit. Each exit first asks m_slide.beginLeaving(), which lets only the
 * first press through, then reports the choice, then starts its animation. When the animation
 * ends, backPressedNext tells the delegate that the screen has gone. A missing delegate drops the
 * messages, but the animation still runs.
 */
#include "app/screens/ZuTImageInputSelectViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "app/state/ZuTCommonParts.h"
#include "app/state/shared_state.h"

#include "os/data/Localization.h"
#include "os/ui/View.h"

namespace {

// A source: its button with the picture, and its name below.
os::LayoutItem sourceButton(double x, const char* picture, const std::string& name, std::shared_ptr<os::Button>& button,
    std::function<void()> press)
{
    // The 64-point button sits centred in a box 84 wide (10 + 64 + 10), and the name starts 4
    // points below it.
    return os::layoutItem<os::View>({x, 28, 84, 100})
        .children({
            os::layoutItem(button, {10, 0, 64, 64}).image(picture).action(std::move(press)),
            os::layoutItem<os::Label>({0, 68, 84, 20})
                .text(name)
                .font(os::Font::boldSystemFont(14))
                .textColor(app::style::kBone)
                .alignment(os::TextAlignment::Center)
                .shrinkToFit(9),
        });
}

// While the banner shows, the sources come up by its height and the logo
// and the question make room for them.
os::Rect logoFrame()
{
    // Both frames are centred on x = 160: 122 + 76 / 2 and 104 + 112 / 2. The smaller one ends at
    // y = 193 instead of 234, as the question below moves up by the banner's height.
    return bannerSpace() > 0 ? os::Rect{122, 116, 76, 77} : os::Rect{104, 120, 112, 114};
}

}

os::Layout ZuTImageInputSelectViewController::layout()
{
    return {
        app::topBar(m_topbar, m_topbartitle, m_backBtn, [this] { backPressed(); }),
        os::layoutItem(m_labelPhotoInst, {24, 56, 272, 56})
            .font(os::Font::systemFont(15))
            .textColor(app::style::kOldBone)
            .alignment(os::TextAlignment::Center)
            .lines(0)
            .shrinkToFit(10),
        os::layoutItem<os::ImageView>(logoFrame()).image("title_logo.png").alpha(0.85),
        os::layoutItem(m_labelSelectInst, {16, 250 - bannerSpace(), 288, 56})
            .font(os::Font::boldSystemFont(17))
            .textColor(app::style::kBone)
            .alignment(os::TextAlignment::Center)
            .lines(0)
            .shrinkToFit(11),
        os::layoutItem(m_selectBase, {0, 318, 320, 162})
            .children({
                sourceButton(6, "icon_src_camera.png", os::localizedString("source camera"), m_selectCamera,
                    [this] { selectCameraPressed(); }),
                sourceButton(110, "icon_src_library.png", os::localizedString("source library"), m_selectLibrary,
                    [this] { selectLibraryPressed(); }),
                sourceButton(214, "icon_src_album.png", os::localizedString("source album"), m_selectSocialNet,
                    [this] { selectSocialNetPressed(); }),
            }),
    };
}

void ZuTImageInputSelectViewController::viewDidLoad()
{
    // The starting place has to be set before moveIn() below brings the screen to rest; with any
    // mode other than 1 or 2 it already is in place.
    if (m_animationMode == 1)
        m_slide.setOutR();
    else if (m_animationMode == 2)
        m_slide.setOutL();
    ZuTCommonParts::setViewBackground(*view());
    m_backBtn->setTitle(os::localizedString("btback"));
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_topbartitle->setText(os::localizedString("selectinput"));
    m_labelPhotoInst->setText(os::localizedString("useRightPhoto"));
    m_labelSelectInst->setText(os::localizedString("selectInst"));
    m_selectBase->setBackgroundColor(os::Paint::pattern(os::Image::named("bg_select.png")));
    // At the bottom, above the banner while one shows.
    m_selectBase->setFrame({0, screenAreaHeight() - 162, 320, 162});
    // The arrival ends without a callback; backPressedNext belongs to the exits only.
    m_slide.animationStopSelector = nullptr;
    m_slide.moveIn();
}

// The screen stays where it is and only dims to ChosenAlpha. The delegate hears of the choice
// before the fade starts and of its end through the stop selector, which is therefore set before
// the animation.
void ZuTImageInputSelectViewController::chooseAndFade(Method method)
{
    if (!m_slide.beginLeaving())
        return;
    if (m_delegate)
        m_delegate->ZutImageInputSelectMethodSelected(method);
    m_slide.animationStopSelector = [this] { backPressedNext(); };
    m_slide.animateWithStopSelector(app::ScreenSlide::Duration, [this] { view()->setAlpha(ChosenAlpha); });
}

// Like chooseAndFade, but the screen slides out to the left and keeps its full alpha.
void ZuTImageInputSelectViewController::selectSocialNetPressed()
{
    if (!m_slide.beginLeaving())
        return;
    if (m_delegate)
        m_delegate->ZutImageInputSelectMethodSelected(SocialNetAlbum);
    m_slide.slideOutLeft([this] { backPressedNext(); });
}

void ZuTImageInputSelectViewController::backPressed()
{
    if (!m_slide.beginLeaving())
        return;
    if (m_delegate)
        m_delegate->ZutImageInputSelectBack();
    m_slide.slideOutRight([this] { backPressedNext(); });
}

// The last step of every exit. The owner may remove the screen during this call, so nothing of the
// object is used after it.
void ZuTImageInputSelectViewController::backPressedNext()
{
    if (m_delegate)
        m_delegate->ZutImageInputSelectBackNext();
}
