#pragma once

#include "app/kit/MagnifierView.h"
#include "app/kit/SlidingScreen.h"
#include "app/screens/EditScrollView.h"
#include "app/screens/face_points.h"

#include "os/graphics/Image.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"

#include <array>
#include <memory>
#include <optional>

// What the point editor reports when the user is done.
struct EditorParams {
    app::FacePoints points; // normalised to the photo square, y up
    float rotation = 0;     // radians, clockwise on the screen
    float offsetX = 0;      // the photo's offset in points, y down
    float offsetY = 0;
    float zoom = 1;
    float side = 0; // S: the side of the photo square in points (the view's height)
    bool operator==(const EditorParams&) const = default;
};

class EditViewControllerDelegate {
public:
    virtual ~EditViewControllerDelegate() = default;
    // The back button; sent at once, before the screen slides out.
    virtual void editViewControllerDidCancel() = 0;
    // The slide-out after the back button has ended: the owner removes the
    // screen.
    virtual void editViewControllerDidCancelNext() = 0;
    // The done button: the owner reads getParams and removes the screen.
    virtual void editViewControllerDone() = 0;
    virtual void editViewControllerRefresh() = 0;
};

// The point editor: the detection's photo fills the screen (a square of the
// screen's height, centred) and the user drags the right-eye, left-eye and
// mouth markers onto it, with the loupe showing the photo under the finger.
// One finger off the markers drags the photo and the markers with it; two
// fingers turn, zoom and move the photo under markers that stay put. The
// screen changes no pixels: getParams reports the points (normalised to the
// square, y up) with the rotation, offset and zoom for the owner to apply.
//
// The owner makes it with std::make_shared, adds its view, sets itself as
// delegate and calls setImage.
class EditViewController : public app::SlidingScreen, public EditScrollViewDelegate {
public:
    EditViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(EditViewControllerDelegate* delegate) { m_delegate = delegate; }

    os::Layout layout() override;
    void viewDidLoad() override;

    // Shows `image` and the points (right eye x, y, left eye x, y, mouth x,
    // y, normalised) or, without them, the default points for the user to
    // place; a small face is zoomed and moved into the frame. The mode (1 when
    // no face was found) is not read: the presence of the points decides.
    void setImage(std::shared_ptr<os::Image> image, std::optional<std::array<float, 6>> params, int mode);
    // The points the user placed, with the rotation, offset and zoom of the
    // photo under them and the side of the photo square (480 on a 320 x 480
    // view).
    EditorParams getParams() const;

    void cancellPressed();
    void cancellPressedNext();
    void donePressed();
    void refreshPressed();

    void touch_began(const os::TouchSet& touches, const os::Event& event) override;
    void touch_moved(const os::TouchSet& touches, const os::Event& event) override;
    void touch_ended(const os::TouchSet& touches, const os::Event& event) override;
    void touch_cancelled(const os::TouchSet& touches, const os::Event& event) override;

    // What the screen holds, for its owner's tests and scripts.
    const app::FacePoints& points() const { return m_points; }
    float rotationAngle() const { return m_rotationAngle; }
    float imageZoom() const { return m_imageZoom; }
    os::Point imageOffset() const { return {m_imageOffX, m_imageOffY}; }
    const std::shared_ptr<os::ImageView>& imageView() const { return m_imageView; }
    // 1 right eye, 2 left eye, 3 mouth.
    std::shared_ptr<os::ImageView> markerView(int index) const;
    const std::shared_ptr<MagnifierView>& loupe() const { return m_loupe; }

private:
    // Touch positions (view points) to normalised, and back to a marker.
    os::Point normalisedPoint(os::Point location);
    os::Point markerCenter(int index);
    int touchedViewIndex(float x, float y);
    float touchedDist(float x, float y, float pointX, float pointY);
    std::optional<os::Point> getTouchedOffsetFromCenterOfIndex(int index, float x, float y);

    void recordParamsAtTouchBegan();
    void updateParamsAtMove(float x, float y);
    void limitPosition(int moved);
    void limitImageOffset();
    void recalcAngle();
    void redrawParts();
    void updateParams();
    void imageTranslateByAngle(float angle, float zoom, float moveX, float moveY);

    void activateLoupe();
    void deactivateLoupe();
    // The loupe over the dragged marker, the finger at `location`.
    void showLoupe(os::Point location);
    void dragPhoto(const os::Touch& touch);
    void turnAndZoomPhoto(const os::TouchSet& touches);
    void endTouch();

    EditViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::View> m_viewBase;
    std::shared_ptr<EditScrollView> m_scrollView;
    std::shared_ptr<os::Button> m_backBtn, m_doneBtn;
    std::shared_ptr<os::View> m_topbar, m_btmbar;
    std::shared_ptr<os::Label> m_toptitle;
    std::shared_ptr<os::ImageView> m_imageView;
    std::shared_ptr<os::Image> m_editimage;
    std::array<float, 8> m_params{};
    float m_offsetX = 0, m_offsetY = 0;
    float m_defaultOffsetX = 0, m_defaultOffsetY = 0;
    // The markers: right eye, left eye, mouth.
    std::array<std::shared_ptr<os::ImageView>, 3> m_markers;

    app::FacePoints m_points;
    // The points and the photo offset when the current touch began.
    app::FacePoints m_touchBeganPoints;
    float m_tImageOffX = 0, m_tImageOffY = 0;
    float m_eyeSize = 0, m_mouSize = 0;
    int m_touchedIndex = app::kNoFacePoint;
    float m_touchedX = 0, m_touchedY = 0;
    float m_ETx = 1, m_ETy = 0, m_ENx = 0, m_ENy = 1;
    bool m_doubleTouching = false;
    float m_rotationAngle = 0;
    float m_viewWidthOrg = 0, m_viewHeighOrg = 0;
    float m_imageZoom = 1;
    float m_imageOffX = 0, m_imageOffY = 0;
    std::shared_ptr<MagnifierView> m_loupe;
    float m_YSpace = 0, m_XSpace = 0;
};
