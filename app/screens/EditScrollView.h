#pragma once

#include "os/ui/ScrollView.h"
#include "os/ui/Touch.h"

// What the point editor hears from its photo's scroll view: every touch, as
// it comes.
class EditScrollViewDelegate : public os::ScrollViewDelegate {
public:
    virtual void touch_began(const os::TouchSet& touches, const os::Event& event) = 0;
    virtual void touch_moved(const os::TouchSet& touches, const os::Event& event) = 0;
    virtual void touch_ended(const os::TouchSet& touches, const os::Event& event) = 0;
    virtual void touch_cancelled(const os::TouchSet& touches, const os::Event& event) = 0;
};

// The scroll view that holds the point editor's photo. It does nothing with
// its touches itself (the editor turns its scrolling off): it hands them all
// to its delegate, which moves the photo and the markers.
class EditScrollView : public os::ScrollView {
public:
    using os::ScrollView::ScrollView;

    // The delegate, when it is an EditScrollViewDelegate.
    EditScrollViewDelegate* editDelegate() const { return dynamic_cast<EditScrollViewDelegate*>(delegate()); }

    void touchesBegan(const os::TouchSet& touches, const os::Event& event) override
    {
        if (auto* d = editDelegate())
            d->touch_began(touches, event);
    }
    void touchesMoved(const os::TouchSet& touches, const os::Event& event) override
    {
        if (auto* d = editDelegate())
            d->touch_moved(touches, event);
    }
    void touchesEnded(const os::TouchSet& touches, const os::Event& event) override
    {
        if (auto* d = editDelegate())
            d->touch_ended(touches, event);
    }
    void touchesCancelled(const os::TouchSet& touches, const os::Event& event) override
    {
        if (auto* d = editDelegate())
            d->touch_cancelled(touches, event);
    }
};
