/*
 * Tells a drag from a press by disabling the button at the first movement and enabling it again
 * when the touch ends or is cancelled.
 */
#include "app/kit/ZuTGalleryItemButton.h"

void ZuTGalleryItemButton::touchesMoved(const os::TouchSet& touches, const os::Event& event)
{
    os::Button::touchesMoved(touches, event);
    // Covers a button its owner disabled as well as later moves of the same touch, the first
    // having disabled it.
    if (!isEnabled())
        return;
    // Set only when the button was enabled until now, so endOfTouch() never enables one that its
    // owner had disabled.
    m_disabledByMove = true;
    setEnabled(false);
    setSelected(false);
    cancelTrackingWithEvent(&event);
}

void ZuTGalleryItemButton::touchesEnded(const os::TouchSet& touches, const os::Event& event)
{
    os::Button::touchesEnded(touches, event);
    endOfTouch();
}

void ZuTGalleryItemButton::touchesCancelled(const os::TouchSet& touches, const os::Event& event)
{
    os::Button::touchesCancelled(touches, event);
    endOfTouch();
}

void ZuTGalleryItemButton::endOfTouch()
{
    if (!m_disabledByMove)
        return;
    m_disabledByMove = false;
    setEnabled(true);
}
