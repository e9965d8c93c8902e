/*
 * Shows one menu item as a button carrying its thumbnail and hands taps to the delegate. The
 * button exists only after setFrameCustom, which replaces any earlier one; the selection lives in
 * m_selected, so it can be set before there is a button and survives a rebuild.
 */
#include "display/ZuTItemView.h"

#include "app/state/ZuTFileUtils.h"

#include "os/core/log.h"
#include "os/graphics/Image.h"

#include <utility>

namespace {

constexpr const char* kThumbnailName = "thumbnailS.jpg";

std::shared_ptr<os::Image> thumbnailOf(const ItemEntry& item)
{
    const std::string relative = item.contentPath + "/" + kThumbnailName;
    os::Error error;
    auto image = item.onStorage ? os::Image::fromFile(ZuTFileUtils::docDirSlash() + relative, &error)
                                : os::Image::named(relative, &error);
    if (!image)
        os::log("item %d has no thumbnail: %s", item.absIndex, error.localizedDescription().c_str());
    return image;
}

}

ZuTItemView::ZuTItemView(ItemEntry item, int group, int groupIndex)
    : m_group(group)
    , m_groupIndex(groupIndex)
    , m_itemRef(std::move(item))
{
}

void ZuTItemView::setFrameCustom(os::Rect frame)
{
    setFrame(frame);
    if (m_imageButton)
        m_imageButton->removeFromSuperview();
    m_imageButton = std::make_shared<os::Button>(os::Rect{0, 0, frame.width(), frame.height()});
    m_imageButton->setBackgroundImage(thumbnailOf(m_itemRef));
    // The action holds a bare this, so the view has to live as long as its button can be pressed.
    m_imageButton->addAction([this] { imageButtonPressed(); });
    addSubview(m_imageButton);
    setBackgroundColor(os::Paint::white(0.5));
    // The strength is read from the group here alone, so a later setGroup shows only when the
    // frame is set again.
    setAlpha(m_group == kGroupToBuy ? 0.5 : 1.0);
    if (m_selected)
        turnOn();
}

void ZuTItemView::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    if (selected)
        turnOn();
    else
        turnOff();
}

void ZuTItemView::turnOn()
{
    if (m_imageButton)
        m_imageButton->setImage(os::Image::named("on.png"));
}

void ZuTItemView::turnOff()
{
    if (m_imageButton)
        m_imageButton->setImage(nullptr);
}

void ZuTItemView::imageButtonPressed()
{
    if (m_delegate)
        m_delegate->ZuTItemViewClicked(*this, m_itemRef);
}
