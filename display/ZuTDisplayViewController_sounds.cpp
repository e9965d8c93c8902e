// The display's voices in the frame, and the movie sound track made from
// what they did while a movie recorded.

#include "display/ZuTDisplayViewController.h"

#include "display/movie_soundtrack.h"

#include "app/state/ZuTFileUtils.h"
#include "os/core/log.h"
#include "os/media/AudioPlayer.h"
#include "runtime/platform/event_logs.h"

#include <filesystem>
#include <system_error>

void ZuTDisplayViewController::prepareSounds()
{
    m_sounds.prepare();
}

void ZuTDisplayViewController::stopSounds()
{
    m_sounds.stopSounds(runtime::markerEventLog, movieSoundTime());
}

void ZuTDisplayViewController::playSounds()
{
    m_sounds.playSounds(runtime::changeEventLog, movieSoundTime());
}

void ZuTDisplayViewController::stopAllVoicesNoRecord()
{
    m_sounds.stopAllVoicesNoRecord();
}

void ZuTDisplayViewController::editWave()
{
    m_outWavePath = ZuTFileUtils::dataFilePath(kMovieSoundWavName);
    std::optional<float> sound0Duration;
    if (const os::AudioPlayer* player = DisplaySounds::player(0))
        sound0Duration = float(player->duration());
    const runtime::SoundMixResult mixed =
        mixMovieSoundRecord(m_sounds.record(), m_videoClock.duration, sound0Duration, m_outWavePath);
    m_sounds.record().VideoSoundNum = 0;
    m_sounds.record().VideoSoundStopNum = 0;

    m_outCafPath = ZuTFileUtils::docDirSlash() + kMovieSoundCafName;
    std::error_code ec;
    if (std::filesystem::exists(m_outCafPath, ec) && !std::filesystem::remove(m_outCafPath, ec))
        os::log("failed to remove outCafPath");
    // Without a track there is nothing to convert; the movie goes without sound.
    if (mixed == runtime::SoundMixResult::ok)
        convertWav(m_outWavePath, m_outCafPath);
}
