#pragma once

// What the display screen (ZuTDisplayViewController) tells the root
// controller.

#include <string>

class ZuTDisplayViewControllerDelegate {
public:
    virtual ~ZuTDisplayViewControllerDelegate() = default;
    // The face is loaded, the frame loop runs and the curtain has slid away.
    virtual void ZuTDisplayViewDidLoad() = 0;
    // Loading failed: "data file not found", "data file open error" or
    // "create face failed". The screen keeps its curtain and draws nothing.
    virtual void ZuTDisplayViewReturnWithError(const std::string& message) = 0;
    virtual void ZuTDisplayViewControllerHomePressed() = 0;
    virtual void ZuTDisplayViewDeleteCurrentFace() = 0;
    // Optional: answers false when the delegate does not take it.
    virtual bool ZuTDisplayViewEditCurrentFace() { return false; }
    virtual void ZuTDisplayViewControllerHomePressedAndFadeOutDone() = 0;
};
