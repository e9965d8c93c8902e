#pragma once

// Whether a session sends a report when it ends and when it pauses. Not
// archived: a session read back has both off until the agent sets them.
class TallyReportSwitches {
public:
    TallyReportSwitches() = default;
    TallyReportSwitches(bool onClose, bool onPause);

    bool sessionReportsOnCloseEnabled() const { return m_onClose; }
    void setSessionReportsOnCloseEnabled(bool enabled);
    bool sessionReportsOnPauseEnabled() const { return m_onPause; }
    void setSessionReportsOnPauseEnabled(bool enabled);

private:
    bool m_onClose = false;
    bool m_onPause = false;
};
