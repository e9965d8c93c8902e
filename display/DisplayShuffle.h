#pragma once

// The display's two shuffles, a part the screen's picker holds: the main
// bar's, which dresses the face with owned and free items at no cost and
// makes it change (or switch) into them, and the picker's, which turns
// every wheel to a random item, priced ones included, shows them on the
// face 0.3 s later and leaves the buying to the picker's confirmation.
// Main thread.

#include "os/ui/PickerView.h"

#include <functional>
#include <memory>

class EAGLView;

namespace os {
class Timer;
}

class DisplayShuffle {
public:
    // What the shuffles act on, the screen's.
    struct Screen {
        // The GL view (null before the bars are set up and after the GL
        // teardown).
        const std::shared_ptr<EAGLView>& glView;
        // The picker's view (null while it is closed).
        const std::shared_ptr<os::PickerView>& picker;
        // Whether the main bar's shuffle may dress the face (the picker
        // closed, the face running, the screen staying).
        std::function<bool()> faceFree;
        // Whether the picker is open or opening and not closing.
        std::function<bool()> pickerOpen;
        // After the picker shuffle's draw: the price summed and the wheels
        // turned to the drawn items.
        std::function<void()> pickerDrawn;
        // The picker's selection put on the face.
        std::function<void()> showPickerItems;
        // `step` made to run only while the screen lives.
        std::function<std::function<void()>(std::function<void()>)> whileAlive;
    };

    explicit DisplayShuffle(Screen screen);
    ~DisplayShuffle();
    DisplayShuffle(const DisplayShuffle&) = delete;
    DisplayShuffle& operator=(const DisplayShuffle&) = delete;

    // The main bar's shuffle button; nothing unless the face is free.
    void shuffleFace();
    // The picker's shuffle button; nothing unless the picker is open.
    void shufflePicker();
    // A picker shuffle whose items are not on the face yet goes there now.
    void finishPending();

private:
    void pickerItemsNext();
    void pickerDrawnOnFace();

    Screen m_screen;
    std::shared_ptr<os::Timer> m_timer;
};
