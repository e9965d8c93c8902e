#pragma once

#include "app/kit/MagnifierView.h"
#include "app/kit/SlidingScreen.h"
#include "app/screens/face_points.h"

#include "os/graphics/Image.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"
#include "os/ui/ScrollView.h"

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
// them, all inside the screen's margins.
//
// The owner makes it with std::make_shared, calls init_c, sets itself as
// delegate and adds the screen's view, which slides in from the right.
class ZuTModViewController : public app::SlidingScreen, public os::ScrollViewDelegate {
public:
    // The photo (shown H x H, H the screen height) and its points (right
    // eye x, y, left eye x, y, mouth x, y, normalised). A screen that is
    // shown already starts over with them.
    void init_c(std::shared_ptr<os::Image> photo, const std::array<float, 6>& points);

    ZuTModViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTModViewControllerDelegate* delegate) { m_delegate = delegate; }

    os::Layout layout() override;
    void viewDidLoad() override;

    void scrollViewDidScroll(os::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(os::ScrollView& scrollView) override;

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
    RecreateParams doneValues() const;
    // Tag 0 right eye, 1 left eye, 2 mouth.
    std::shared_ptr<os::ImageView> markerView(int tag) const;
    const std::shared_ptr<os::ScrollView>& baseScroll() const { return m_baseScroll; }
    const std::shared_ptr<MagnifierView>& loupe() const { return m_loupe; }

    static constexpr double FadeDuration = 0.3;

private:
    // Normalised points to positions in points and back: content positions
    // are where the points lie on the photo as it was placed at first,
    // display positions where they show now (content minus the scroll).
    static float param2disp_x(float x);
    static float param2disp_y(float y);
    static float disp2param_x(float x);
    static float disp2param_y(float y);
    app::FacePoints contentFromParams(const app::FacePoints& points) const;
    app::FacePoints paramsFromContent(const app::FacePoints& content) const;
    // Takes the points the rules changed from `limited` (normalised, as
    // displayed), leaving the others as they are.
    void takeLimited(const app::FacePoints& shown, const app::FacePoints& limited);

    void showPicture();
    void updatePartsPosition();
    // The marker a touch of the set is on (its tag), or -1.
    int touchedMarker(const os::TouchSet& touches, const os::Touch** touch) const;
    void activateLoupe();
    void deactivateLoupe();
    void showLoupe(int tag);
    void endMarkerTouch();

    ZuTModViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::View> m_baseScrollBase;
    std::shared_ptr<os::ScrollView> m_baseScroll;
    std::shared_ptr<os::View> m_topbar, m_btmbar;
    std::shared_ptr<os::Button> m_backBtn, m_okBtn;
    std::shared_ptr<os::Label> m_topTitle;
    std::shared_ptr<os::Image> m_pictureImage;
    std::shared_ptr<os::ImageView> m_pictureView;
    float m_offsetX = 0, m_offsetY = 0;
    float m_initialCenterX = 0, m_initialCenterY = 0;
    // The markers: right eye, left eye, mouth (tags 0, 1, 2).
    std::array<std::shared_ptr<os::ImageView>, 3> m_markers;
    // Content and display positions, in points.
    app::FacePoints m_content, m_display;
    // Content positions when the touch on a marker began, and when the
    // photo last started to move.
    app::FacePoints m_touchStart, m_scrollStart;
    float m_eyeSize = 64, m_mouSize = 64;
    float m_touchedX = 0, m_touchedY = 0;
    std::shared_ptr<MagnifierView> m_loupe;
};
