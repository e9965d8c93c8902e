#pragma once

#include "os/ui/Button.h"

namespace os {

// The buttons of alerts and action sheets: a wide rounded glossy face with a
// bold centred title, shrunk when it would not fit; the cancel button is
// darker, a destructive one red.
class PanelButton : public Button {
public:
    enum class Kind { Plain, Cancel, Destructive };

    PanelButton(Rect frame, std::string title, Kind kind);
    void drawRect(BitmapContext& context, Rect rect) override;

private:
    Kind m_kind;
};

} // namespace os
