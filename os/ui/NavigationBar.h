#pragma once

#include "os/ui/Toolbar.h"

#include <memory>
#include <string>

namespace os {

class Label;

// A screen's title bar: a toolbar whose one item (a button such as Cancel)
// sits at its left, with the screen's title centred over the whole bar in
// white bold type.
class NavigationBar : public Toolbar {
public:
    explicit NavigationBar(Rect frame = {});

    // Shows `title` with `leftItem` at the left (none for a bare title).
    void pushNavigationItem(std::string title, std::shared_ptr<BarButtonItem> leftItem);
    std::string title() const;

    void layoutSubviews() override;

private:
    std::shared_ptr<Label> m_titleLabel;
};

} // namespace os
