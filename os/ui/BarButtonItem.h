#pragma once

#include "os/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace os {

class Button;

enum class BarButtonItemStyle { Plain, Bordered, Done };
enum class BarButtonSystemItem { FlexibleSpace, FixedSpace, Done, Cancel, Edit, Save, Add, Trash, Refresh, Action };

// An item of a toolbar: a titled button, a system item (spaces, Done,
// Cancel, ...) or a view of the caller's own. Items are shared objects.
class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    BarButtonItem(std::string title, BarButtonItemStyle style, std::function<void()> action);
    BarButtonItem(BarButtonSystemItem systemItem, std::function<void()> action = {});
    explicit BarButtonItem(std::shared_ptr<View> customView);

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    BarButtonItemStyle style() const { return m_style; }
    void setStyle(BarButtonItemStyle style);
    bool isSpace() const;
    bool isFlexibleSpace() const { return m_systemItem && *m_systemItem == BarButtonSystemItem::FlexibleSpace; }
    // Width for a fixed space or a button; 0 means the button's own width.
    double width() const { return m_width; }
    void setWidth(double width) { m_width = width; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    const std::shared_ptr<View>& customView() const { return m_customView; }
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    // The view a toolbar shows for the item (made on first use); null for
    // spaces.
    std::shared_ptr<View> view();

private:
    void updateButton();

    std::string m_title;
    BarButtonItemStyle m_style = BarButtonItemStyle::Plain;
    std::optional<BarButtonSystemItem> m_systemItem;
    std::shared_ptr<View> m_customView;
    std::shared_ptr<Button> m_button;
    std::function<void()> m_action;
    double m_width = 0;
    bool m_enabled = true;
    int m_tag = 0;
};

} // namespace os
