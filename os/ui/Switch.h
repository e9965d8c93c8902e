#pragma once

#include "os/ui/Control.h"

#include <memory>

namespace os {

// An on/off switch (94 x 27): a blue "ON" and a white "OFF" half with the
// knob between them, sliding as a strip. A tap turns it over; a drag moves
// the knob and it settles on the side it was let go. Every change by the
// user sends ValueChanged; setOn does not.
class Switch : public Control {
public:
    explicit Switch(Rect frame = {});

    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);

    static constexpr Size DefaultSize{94, 27};

protected:
    void beginTracking(const Touch& touch) override;
    void continueTracking(const Touch& touch) override;
    void endTracking(const Touch& touch) override;
    void layoutSubviews() override;
    void stateDidChange() override;

private:
    double knobTravel() const;
    void placeStrip(double position, bool animated);

    bool m_on = false;
    std::shared_ptr<View> m_strip;
    double m_trackStartX = 0;
    double m_trackStartPosition = 0;
    bool m_dragged = false;
};

} // namespace os
