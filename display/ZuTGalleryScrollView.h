#pragma once

#include "os/ui/ScrollView.h"

// The gallery's grid. A touch that comes down on a thumbnail belongs to the
// thumbnail from the start and is never taken for scrolling, so a finger that
// moves on a thumbnail ends there (and opens nothing); drags between the
// thumbnails scroll.
class ZuTGalleryScrollView : public os::ScrollView {
public:
    explicit ZuTGalleryScrollView(os::Rect frame = {});

    bool touchesShouldCancelInContentView(os::View* view) override;
};
