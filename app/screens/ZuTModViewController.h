#pragma once

#include "app/kit/ScreenSlide.h"
#include "app/screens/RecreatePhoto.h"
#include "app/screens/face_points.h"
#include "os/ui/ViewController.h"

#include "os/graphics/Image.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"

#include <array>
#include <memory>

// What the re-create screen reports on ok: the photo's displacement x and y
// as fractions of the screen height (positive when its content moved left
// or up), and the points, normalised as in the point editor, in the
// displaced photo.
struct RecreateParams {
    float offsetX = 0;
    float offsetY = 0;
    app::FacePoints points;

    // Offset x, y, then the points' values.
    std::array<float, 8> values() const
    {
        return {offsetX, offsetY, points.REyeX, points.REyeY, points.LEyeX, points.LEyeY, points.MouX, points.MouY};
    }
};

class ZuTModViewControllerDelegate {
public:
    virtual ~ZuTModViewControllerDelegate() = default;
    // The ok button, before the screen fades out.
    virtual void ZuTModViewControllerDone(const RecreateParams& params) = 0;
    // The back button, before the screen slides out to the right.
    virtual void ZuTModViewControllerCancel() = 0;
    // The fade-out after ok or the slide-out after back has ended: the owner
    // removes the screen.
    virtual void ZuTModViewControllerDismiss() = 0;
};

// The re-create screen: the photo of a saved face, which the user may
// scroll sideways, with its right-eye, left-eye and mouth markers to drag
// (the loupe shows the photo under the finger). The markers move with the
// photo and keep the point editor's rules, so what ok reports is always a
// face: the right eye right of the left eye, the mouth between and below
// them, all inside the screen's margins. The scrolled photo with its
// markers is a part the screen holds (RecreatePhoto).
//
// The owner makes it with std::make_shared, calls init_c, sets itself as
// delegate and adds the screen's view, which slides in from the right.
class ZuTModViewController : public os::ViewController {
public:
    // The photo (shown H x H, H the screen height) and its points (right
    // eye x, y, left eye x, y, mouth x, y, normalised). A screen that is
    // shown already starts over with them.
    void init_c(std::shared_ptr<os::Image> photo, const std::array<float, 6>& points);

    ZuTModViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTModViewControllerDelegate* delegate) { m_delegate = delegate; }

    os::Layout layout() override;
    void viewDidLoad() override;

    // The markers pass their touches up to the screen.
    void touchesBegan(const os::TouchSet& touches, const os::Event& event) override;
    void touchesMoved(const os::TouchSet& touches, const os::Event& event) override;
    void touchesEnded(const os::TouchSet& touches, const os::Event& event) override;
    void touchesCancelled(const os::TouchSet& touches, const os::Event& event) override;

    void okPressed();
    void backPressed();
    void backPressedNext();
    void fadeIn();
    void fadeOut();

    // What ok reports now.
    RecreateParams doneValues() const { return m_photo.markers().doneValues(); }
    const RecreatePhoto& photo() const { return m_photo; }

private:
    app::ScreenSlide m_slide{*this};
    ZuTModViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::View> m_topbar, m_btmbar;
    std::shared_ptr<os::Button> m_backBtn, m_okBtn;
    std::shared_ptr<os::Label> m_topTitle;
    RecreatePhoto m_photo;
};
