// The display's voices in the frame: the director's event logs stop and
// start them, and the capture's clock times the movie's sound record.

#include "display/ZuTDisplayViewController.h"

#include "runtime/platform/event_logs.h"

void ZuTDisplayViewController::prepareSounds()
{
    m_sounds.prepare();
}

void ZuTDisplayViewController::stopSounds()
{
    m_sounds.stopSounds(runtime::markerEventLog, m_capture.movieSoundTime());
}

void ZuTDisplayViewController::playSounds()
{
    m_sounds.playSounds(runtime::changeEventLog, m_capture.movieSoundTime());
}

void ZuTDisplayViewController::stopAllVoicesNoRecord()
{
    m_sounds.stopAllVoicesNoRecord();
}
