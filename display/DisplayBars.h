#pragma once

// The display's two pairs of bars and the views in them that the screen
// works with: the main pair (top: home, edit, the coin view, hide; bottom:
// the picker's and the shuffle's buttons, the camera and the photo/movie
// switch) and the picker's pair (top: back and the title; bottom: the price
// and done). The screen's layout makes the views; the bars are placed here.
// Main thread only.

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <memory>

struct DisplayBars {
    std::shared_ptr<os::View> topBar;
    std::shared_ptr<os::View> btmBar;
    std::shared_ptr<os::View> topBar2; // the picker's
    std::shared_ptr<os::View> btmBar2; // the picker's
    std::shared_ptr<os::Button> backBtn;
    std::shared_ptr<os::Button> editButton;
    std::shared_ptr<os::Button> topBarUpButton;
    std::shared_ptr<os::Button> addMenuButton;
    std::shared_ptr<os::Button> resultShuffleButton;
    std::shared_ptr<os::Button> cameraButton;
    std::shared_ptr<os::ImageView> cameraRedFrame;
    std::shared_ptr<os::Button> switchBase;
    std::shared_ptr<os::Button> switchKnob;
    std::shared_ptr<os::Button> itemsBackBtn;
    std::shared_ptr<os::Label> topTitle;
    std::shared_ptr<os::Label> priceAmount;
    std::shared_ptr<os::Button> confirmButton;

    // Where the main bottom bar sits in sight: at the bottom of the screen,
    // right above the banner while one shows.
    static double bottomBarShownY();

    // The bars' backgrounds: the header picture on top, the bottom bar's below.
    void setBackgrounds();
    // The main pair in sight, or out of it above and below the screen.
    void topBtmBarSet(bool hide);
    // The picker's pair in sight, or out of it above and below the screen.
    void topBtmBar2Set(bool hide);
    // The main pair, animated over `duration`: mode 0 shows it, 1..9 hide
    // it, 10 brings it back where the screen's height says, 11 and above
    // slide it out to the left.
    void topBtmBarMove(int mode, double duration);
    // The picker's pair, animated: out to the right, or in.
    void topBtmBar2Move(bool out, double duration);
};
