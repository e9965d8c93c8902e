#pragma once

// The busy curtain: the screens' background with a spinner, over everything
// while a face is detected or made. It fades out over the point editor and
// stays there, transparent, until it fades in again for the synthesis; its
// caption says the face is being made. Main thread.

#include "os/graphics/Geometry.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

#include <functional>
#include <memory>
#include <string>

class BusyCurtain {
public:
    // Where the spinner and the caption box sit on the curtain.
    static os::Rect spinnerFrame();
    static os::Rect captionFrame();
    static constexpr double FadeDuration = 0.3;

    // Puts a curtain (the screens' background, a started spinner) into
    // `root`, just below `below` when that is one of root's subviews, else
    // on top. Nothing when a curtain exists.
    void put(os::View& root, const os::View* below);
    // Takes the curtain and its caption away; nothing without one.
    void remove();

    // Animates the curtain to opaque, then runs `done`; nothing (and no
    // `done`) without a curtain.
    void fadeIn(std::function<void()> done);
    // Animates the curtain to transparent; it stays in place.
    void fadeOut();

    // Adds a caption box with the "zombifying" text to the curtain; nothing
    // without a curtain. The label belongs to its box from then on, so a
    // second call adds a second box, and removeCaption finds none: the
    // caption leaves with the curtain.
    void addCaption();
    void removeCaption();

    // Adds `caption` and a Cancel button that runs `cancel` to the curtain,
    // for a wait the user may give up (a photo coming from the web);
    // nothing without a curtain or when they are there.
    void addCancel(const std::string& caption, std::function<void()> cancel);
    void removeCancel();
    const std::shared_ptr<os::Button>& cancelButton() const { return m_cancelButton; }

    // The curtain, or null.
    const std::shared_ptr<os::View>& view() const { return m_view; }
    bool isShownIn(const os::View& root) const { return m_view && m_view->superview() == &root; }

private:
    std::shared_ptr<os::View> m_view;
    std::shared_ptr<os::View> m_captionBase;
    std::shared_ptr<os::View> m_caption;
    std::shared_ptr<os::Label> m_cancelCaption;
    std::shared_ptr<os::Button> m_cancelButton;
};
