#pragma once

#include "app/kit/ScreenSlide.h"
#include "app/screens/ConfirmPhoto.h"
#include "os/ui/ViewController.h"

#include "os/graphics/Image.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"

#include <memory>

// What the photo confirmation screen tells its owner.
class ZuTImageConfirmViewControllerDelegate {
public:
    virtual ~ZuTImageConfirmViewControllerDelegate() = default;
    // Done: the photo's offset as a fraction of the frame's side (-0.5 to
    // 0.5 each, x right and y down), its zoom and its turn in radians
    // (clockwise on the screen). The screen then fades out.
    virtual void ZuTImageConfirmViewControllerEditDone(float offsetX, float offsetY, float zoom, float angle) = 0;
    // Back: the screen then slides out to the right.
    virtual void ZuTImageConfirmViewControllerCancelled() = 0;
    // The fade after done or the slide after back has ended.
    virtual void ZuTImageConfirmViewControllerCancelledNext() = 0;
};

// Shows a photo filling a square frame and lets the user place the face in
// it: one finger moves the photo, two fingers move, turn and pinch it. The
// zoom never falls below the one at which the whole photo fits the frame,
// and the photo's centre stays within the frame. Done reports the placement,
// back cancels.
class ZuTImageConfirmViewController : public os::ViewController {
public:
    // The square frame the photo is placed in.
    static os::Rect imageViewFrame() { return {5, 56, ConfirmPhoto::kImageViewSide, ConfirmPhoto::kImageViewSide}; }
    static constexpr double FadeDuration = 0.3;

    explicit ZuTImageConfirmViewController(std::shared_ptr<os::Image> image)
        : m_photo(std::move(image))
    {
    }

    ZuTImageConfirmViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTImageConfirmViewControllerDelegate* delegate) { m_delegate = delegate; }

    os::Layout layout() override;
    void viewDidLoad() override;

    void touchesBegan(const os::TouchSet& touches, const os::Event& event) override;
    void touchesMoved(const os::TouchSet& touches, const os::Event& event) override;
    void touchesEnded(const os::TouchSet& touches, const os::Event& event) override;
    void touchesCancelled(const os::TouchSet& touches, const os::Event& event) override;

    void donePressed();
    void cancelPressed();

    const ConfirmPhoto& photo() const { return m_photo; }

private:
    void cancelPressedNext();

    app::ScreenSlide m_slide{*this};
    ZuTImageConfirmViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::View> m_topbar;
    std::shared_ptr<os::View> m_btmbar;
    std::shared_ptr<os::Label> m_topTitle;
    std::shared_ptr<os::Label> m_hint;
    std::shared_ptr<os::Button> m_backBtn;
    std::shared_ptr<os::Button> m_doneBtn;
    ConfirmPhoto m_photo;
};
