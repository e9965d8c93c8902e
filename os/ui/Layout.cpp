/*
 * Turns layout items into view trees, building each parent before its children and adding those in
 * table order, so later siblings lie above earlier ones.
 */
#include "os/ui/Layout.h"

#include "os/core/log.h"

namespace os {

std::shared_ptr<View> LayoutItem::build() const
{
    auto view = m_make();
    for (const LayoutItem& child : m_children)
        view->addSubview(child.build());
    return view;
}

std::shared_ptr<Image> layoutImage(const std::string& name)
{
    Error error;
    auto image = Image::named(name, &error);
    if (!image)
        log("layout: no image named %s (%s)", name.c_str(), error.localizedDescription().c_str());
    return image;
}

} // namespace os
