#pragma once

// The root's busy curtain (BusyCurtain) over its screens: put up when a
// detection starts, faded out over the point editor, faded in again for the
// synthesis (which takes the editor away) and removed when the display
// opens the face or the user goes back. Main thread.
//
// A part of the root controller (ZuTViewController.h lists them), above
// RootScreens.

#include "app/shell/BusyCurtain.h"
#include "app/shell/RootScreens.h"

class RootCurtain : public RootScreens {
public:
    using RootScreens::RootScreens;

    // Puts the curtain just below the re-create screen when that is on
    // screen, else on top; nothing when it is up.
    void putWallView();
    void removeWallView();
    // To opaque, then the point editor is removed.
    void wallViewFadeIn();
    // To transparent; the curtain stays until it is removed.
    void wallViewFadeOut();
    // The curtain with the "Downloading" caption and a Cancel button that
    // runs `cancel`, while a photo comes from the web.
    void putFetchingWallView(std::function<void()> cancel);
    // The caption and the button go; the curtain stays.
    void removeFetchingControls();
    void addZombifyingLabel();
    void removeZombifyingLabel();

    const std::shared_ptr<os::View>& wallView() const { return m_curtain.view(); }
    const std::shared_ptr<os::Button>& wallViewCancelButton() const { return m_curtain.cancelButton(); }

private:
    void wallViewFadeInNext();
    void wallViewFadeOutNext() { }

    BusyCurtain m_curtain;
};
