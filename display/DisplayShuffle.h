#pragma once

// The display's two shuffles: the main bar's, which dresses the face with
// owned and free items at no cost and makes it change (or switch) into
// them, and the picker's, which turns every wheel to a random item, priced
// ones included, shows them on the face 0.3 s later and leaves the buying
// to the picker's confirmation. Main thread.
//
// A part of the display screen (ZuTDisplayViewController.h lists them),
// above DisplayPicker.

#include "display/DisplayPicker.h"

#include "os/ui/Button.h"
#include "os/ui/Label.h"

#include <memory>

namespace os {
class Timer;
}

class DisplayShuffle : public DisplayPicker {
public:
    using DisplayPicker::DisplayPicker;
    ~DisplayShuffle() override;

protected:
    // The main bar's shuffle button (while the picker is closed and the
    // face runs) and the picker's (while the picker is open).
    void shufflePressed();
    void custumShuffleBtnPressed();
    void finishPendingShuffle() override;

    std::shared_ptr<os::Button> m_customShuffleBtn;
    std::shared_ptr<os::Label> m_shuffleLabel;

private:
    void customShuffleNext();
    void loadFacePartsNext();

    std::shared_ptr<os::Timer> m_shuffleTimer;
};
