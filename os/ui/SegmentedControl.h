#pragma once

#include "os/ui/Control.h"

#include <string>
#include <vector>

namespace os {

// A row of segments of equal width with titles; one is selected (or none,
// -1). Lifting a finger on another segment selects it and sends
// ValueChanged; setSelectedSegmentIndex does not.
class SegmentedControl : public Control {
public:
    explicit SegmentedControl(Rect frame = {});
    SegmentedControl(Rect frame, std::vector<std::string> titles);

    void setItems(std::vector<std::string> titles);
    int numberOfSegments() const { return static_cast<int>(m_titles.size()); }
    std::string titleForSegmentAtIndex(int index) const;
    void setTitleForSegmentAtIndex(std::string title, int index);
    int selectedSegmentIndex() const { return m_selected; }
    void setSelectedSegmentIndex(int index);

    void drawRect(BitmapContext& context, Rect rect) override;

protected:
    void endTracking(const Touch& touch) override;

private:
    int segmentAt(Point point) const;

    std::vector<std::string> m_titles;
    int m_selected = -1;
};

} // namespace os
