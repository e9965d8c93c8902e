/*
 * Holds the two report flags and logs each new value as 0 or 1 before storing it. Setting a flag
 * does not save the session, since the flags are not archived.
 */
#include "clients/analytics/TallyReportSwitches.h"

#include "clients/analytics/TallyUtil.h"

TallyReportSwitches::TallyReportSwitches(bool onClose, bool onPause)
    : m_onClose(onClose)
    , m_onPause(onPause)
{
}

void TallyReportSwitches::setSessionReportsOnCloseEnabled(bool enabled)
{
    TallyUtil::debugLog("TallyAnalytics: Session reports on close enabled[%d]", enabled ? 1 : 0);
    m_onClose = enabled;
}

void TallyReportSwitches::setSessionReportsOnPauseEnabled(bool enabled)
{
    TallyUtil::debugLog("TallyAnalytics: Session reports on pause enabled[%d]", enabled ? 1 : 0);
    m_onPause = enabled;
}
