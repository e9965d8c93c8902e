#pragma once

// What the snapshot and movie share screens have in common: a full-screen
// view that dims the screen below it and shows a framed preview with a close
// button. Closing slides the preview down and clears the dimming over 0.3 s;
// the screen tells its owner when the close begins and when it has ended.
// The owner adds the screen's view to its own view and removes it after the
// close has ended.

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/ViewController.h"

#include <functional>
#include <memory>

class SharePreviewScreen : public os::ViewController {
public:
    // Where the preview sits: the 320 x 480 picture at three quarters.
    static os::Rect previewFrame() { return {40, 50, 240, 360}; }
    static constexpr double kCloseDuration = 0.3;

    os::Layout layout() override;
    void viewDidLoad() override;

    // The close button's action; public so an owner or a script can close.
    void closePressed();

protected:
    // Sent when the close begins and once its animation has ended.
    virtual void closeBegan() = 0;
    virtual void closeEnded() = 0;

    std::shared_ptr<os::View> m_panel;
    std::shared_ptr<os::ImageView> m_preview;
    std::shared_ptr<os::Button> m_closeButton;

private:
    bool m_closing = false;
};
