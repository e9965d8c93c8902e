/*
 * Joins the photo, the markers and the touch handling into one screen and tells a delegate about
 * its buttons. setImage loads the photo, then the markers, then zooms the photo and lets the
 * markers follow; from there the touches change both parts, and getParams reads the result from
 * them.
 */
#include "app/screens/EditViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"

#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/ui/View.h"

EditViewController::EditViewController()
    : m_touches(*this, m_photo.base(), m_photo, m_markers)
{
    // The loupe turns and moves as the markers and the photo do.
    m_markers.onTangent = [this](float cosine, float sine) {
        // The loupe does not exist until a marker is first held, so earlier changes have nothing
        // to update; showLoupe sets the tangent itself.
        if (const auto& loupe = m_touches.loupe())
            loupe->setTangent(cosine, sine);
    };
    m_photo.onTransform = [this](float angle, float zoom, float moveX, float moveY) {
        if (const auto& loupe = m_touches.loupe())
            loupe->imageTranslateByAngle(angle, zoom, moveX, moveY);
    };
}

os::Layout EditViewController::layout()
{
    return {
        m_photo.item(),
        app::topBar(m_topbar, m_toptitle, m_backBtn, [this] { cancellPressed(); }),
        os::layoutItem(m_btmbar, {0, 480 - app::kBottomBarHeight, 320, app::kBottomBarHeight})
            .children({
                os::layoutItem(m_doneBtn, {252, 12, 62, 30})
                    .backgroundImage("bt_normal_red.png")
                    .font(app::style::kBarButtonFont)
                    .titleColor(app::style::kBone)
                    .title(os::localizedString("btdone"))
                    .action([this] { donePressed(); }),
            }),
    };
}

void EditViewController::viewDidLoad()
{
    m_backBtn->setTitle(os::localizedString("btback"));
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_btmbar->setBackgroundColor(os::Paint::pattern(os::Image::named("bar_bottom_s.png")));
    m_toptitle->setText(os::localizedString("edit title"));
    // The longest title of the shell: let it shrink a little further.
    m_toptitle->setMinimumFontSize(12);
}

void EditViewController::setImage(
    std::shared_ptr<os::Image> image, std::optional<std::array<float, 6>> params, int mode)
{
    (void)mode;
    // The photo is loaded first because the markers need the side of its square.
    m_photo.load(*view(), m_touches, std::move(image));
    m_markers.load(*view(), params ? app::FacePoints::fromValues(*params) : app::FacePoints{}, m_photo.side());

    // A small face is zoomed up to the framing eye gap and moved into the
    // frame; the offset limit may take part of the move back.
    app::PhotoPlacement placement = app::initialPlacement(m_markers.points());
    // An eye gap of 0.09 is zoomed by 2 to reach 0.18, a gap of 0.2 stays at 1, and a tiny gap of
    // 0.005 stops at 18.
    app::FacePoints zoomed = app::zoomedPoints(m_markers.points(), placement.zoom);
    os::logDebug("Mou %f %f", zoomed.MouX, zoomed.MouY);
    m_photo.zoomInto(placement);

    float side = m_photo.side();
    os::Point offset = m_photo.imageOffset();
    // The offset is read back after zoomInto, so the markers follow the move that was really made.
    // It is in points with y down and the markers use fractions with y up: on a side of 480, an
    // offset of (48, -24) becomes (0.1, 0.05).
    m_markers.followPhoto(zoomed, app::f32(offset.x) / side, -app::f32(offset.y) / side);
    m_markers.updateParams();
    m_markers.recalcAngle();
    m_markers.redrawParts();
}

EditorParams EditViewController::getParams() const
{
    EditorParams params;
    params.points = m_markers.reported();
    params.rotation = m_photo.rotationAngle();
    os::Point offset = m_photo.imageOffset();
    params.offsetX = app::f32(offset.x);
    params.offsetY = app::f32(offset.y);
    params.zoom = m_photo.imageZoom();
    params.side = m_photo.side();
    return params;
}

// ---- buttons ----------------------------------------------------------------

void EditViewController::cancellPressed()
{
    // Back and done share this check, so a second press while the screen is leaving sends nothing.
    if (!m_slide.beginLeaving())
        return;
    if (m_delegate)
        m_delegate->editViewControllerDidCancel();
    // The delegate is looked up again when the slide ends, so one cleared in the meantime gets no
    // second message.
    m_slide.slideOutRight([this] { cancellPressedNext(); });
}

void EditViewController::cancellPressedNext()
{
    if (m_delegate)
        m_delegate->editViewControllerDidCancelNext();
}

void EditViewController::donePressed()
{
    // No slide starts here: the screen stays in place until the owner removes it.
    if (!m_slide.beginLeaving())
        return;
    if (m_delegate)
        m_delegate->editViewControllerDone();
}

void EditViewController::refreshPressed()
{
    if (m_delegate)
        m_delegate->editViewControllerRefresh();
}
