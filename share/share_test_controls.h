#pragma once

// A share form for tests: remembers what the settings set on its switches
// and buttons, and lets a test flip a switch as the user would.

#include "share/ShareSettings.h"

#include <map>

struct RecordedShareControls : ShareSettingsControls {
    struct SwitchState {
        bool on = false;
        bool enabled = true;
    };
    std::map<ShareSwitch, SwitchState> switches;
    std::map<ShareTarget, bool> signInEnabled;
    bool doneEnabled = true;

    bool isSwitchOn(ShareSwitch which) const override
    {
        auto found = switches.find(which);
        return found != switches.end() && found->second.on;
    }
    void setSwitchOn(ShareSwitch which, bool on) override { switches[which].on = on; }
    void setSwitchEnabled(ShareSwitch which, bool enabled) override { switches[which].enabled = enabled; }
    void setSignInButtonEnabled(ShareTarget target, bool enabled) override { signInEnabled[target] = enabled; }
    void setDoneEnabled(bool enabled) override { doneEnabled = enabled; }
};
