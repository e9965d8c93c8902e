#pragma once

// Leaving the display, a part the screen holds: back to the home screen,
// re-creating the face or deleting it (the edit menu, with the delete
// alert), each ending the screen once and sliding it out; and the buttons
// of every alert the screen shows, by tag. Main thread.

#include "display/DisplayStage.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace os {
class View;
}

class DisplayReturn {
public:
    // What leaving acts on, the screen's.
    struct Screen {
        // The alerts, the delegate, the GL view, the capture, the coins and
        // the screen's state.
        DisplayStage& stage;
        // The screen's view, for the edit menu.
        std::function<os::View&()> view;
        // Slides the screen out, then runs `next`: to the right for home
        // (the shuffle's base hidden first), to the left for re-creating.
        std::function<void(std::function<void()> next)> slideOutHome;
        std::function<void(std::function<void()> next)> slideOutToEdit;
        // The picked items bought.
        std::function<void()> buyPicked;
    };

    explicit DisplayReturn(Screen screen);

    // 0 going home, 1 deleting the face.
    int32_t returnMode() const { return m_returnMode; }

    // The home and the edit buttons.
    void backPressed();
    void editPressed();
    // The buttons of the screen's alerts (by tag) and of its edit menu.
    void alertButtonPressed(int tag, int buttonIndex);
    void sheetButtonPressed(int tag, int buttonIndex);

private:
    void beginReturnProcess();
    void backPressedNext();
    void returnWithDeleteFace();
    void editPressedNext();
    void confirmDelete();

    Screen m_screen;
    int32_t m_returnMode = 0;
};
