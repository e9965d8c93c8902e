#pragma once

// Leaving the display: back to the home screen, re-creating the face or
// deleting it (the edit menu, with the delete alert), each ending the
// screen once and sliding it out; and the screen's one alert handler, by
// tag, for every alert it shows. Main thread.
//
// A part of the display screen (ZuTDisplayViewController.h lists them),
// above DisplayPicker.

#include "display/DisplayPicker.h"

#include <cstdint>

class DisplayReturn : public DisplayPicker {
public:
    using DisplayPicker::DisplayPicker;

    // 0 going home, 1 deleting the face.
    int32_t returnMode() const { return m_returnMode; }

protected:
    // The buttons of the screen's alerts (by tag) and of its edit menu.
    void alertButtonPressed(int tag, int buttonIndex);
    void sheetButtonPressed(int tag, int buttonIndex);

    // The home and the edit buttons.
    void backPressed();
    void editPressed();

private:
    void beginReturnProcess();
    void backPressedNext();
    void returnWithDeleteFace();
    void editPressedNext();
    void confirmDelete();

    int32_t m_returnMode = 0;
};
