#pragma once

#include "app/kit/ScreenSlide.h"
#include "app/screens/EditMarkers.h"
#include "app/screens/EditPhoto.h"
#include "app/screens/EditScrollView.h"
#include "app/screens/EditTouches.h"
#include "app/screens/face_points.h"
#include "os/ui/ViewController.h"

#include "os/graphics/Image.h"
#include "os/ui/Button.h"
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
// screen's height, centred: EditPhoto) and the user drags the right-eye,
// left-eye and mouth markers (EditMarkers) onto it, with the loupe showing
// the photo under the finger (EditTouches). One finger off the markers drags
// the photo and the markers with it; two fingers turn, zoom and move the
// photo under markers that stay put. The screen changes no pixels:
// getParams reports the points (normalised to the square, y up) with the
// rotation, offset and zoom for the owner to apply.
//
// The owner makes it with std::make_shared, adds its view, sets itself as
// delegate and calls setImage.
class EditViewController : public os::ViewController {
public:
    EditViewController();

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

    // The parts, for the owner's tests and scripts.
    const EditPhoto& photo() const { return m_photo; }
    const EditMarkers& markers() const { return m_markers; }
    const EditTouches& touches() const { return m_touches; }

private:
    app::ScreenSlide m_slide{*this};
    EditViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::Button> m_backBtn, m_doneBtn;
    std::shared_ptr<os::View> m_topbar, m_btmbar;
    std::shared_ptr<os::Label> m_toptitle;
    EditPhoto m_photo;
    EditMarkers m_markers;
    EditTouches m_touches;
};
