#pragma once

// Leaving the display, a part the screen holds: back to the home screen,
// re-creating the face or deleting it (the edit menu, with the delete
// alert), each ending the screen once and sliding it out; and the buttons
// of every alert the screen shows, by tag. Main thread.

#include "display/DisplayAlerts.h"
#include "display/ZuTDisplayViewControllerDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>

class EAGLView;

namespace os {
class View;
}

class DisplayReturn {
public:
    // What leaving acts on, the screen's.
    struct Screen {
        DisplayAlerts& alerts;
        ZuTDisplayViewControllerDelegate* const& delegate;
        const std::shared_ptr<EAGLView>& glView;
        // Set once back, delete or edit ends the screen.
        bool& closing;
        const bool& isSample;
        // The screen's view, for the edit menu.
        std::function<os::View&()> view;
        // The capture told that the screen closes.
        std::function<void()> closeCapture;
        // Slides the screen out, then runs `next`: to the right for home
        // (the shuffle's base hidden first), to the left for re-creating.
        std::function<void(std::function<void()> next)> slideOutHome;
        std::function<void(std::function<void()> next)> slideOutToEdit;
        // Releases the face and the GL view.
        std::function<void()> terminateGL;
        // The coin store over the screen; the picked items bought.
        std::function<void()> showCoinStore;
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
