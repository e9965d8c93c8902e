#include "display/ZuTGalleryScrollView.h"

#include "os/ui/Button.h"

ZuTGalleryScrollView::ZuTGalleryScrollView(os::Rect frame)
    : os::ScrollView(frame)
{
    // Without the delay a quick stroke over a thumbnail would reach it only
    // at its end, as a tap.
    setDelaysContentTouches(false);
}

bool ZuTGalleryScrollView::touchesShouldCancelInContentView(os::View* view)
{
    return dynamic_cast<os::Button*>(view) == nullptr;
}
