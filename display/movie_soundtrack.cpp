/*
 * Makes a movie's sound in two steps: mixMovieSoundRecord writes the WAV track, with voiceWavPath
 * as the lookup for the clips' files, and convertWav turns such a track into a CAF file. Both log
 * a failure and report it in their return value.
 */
#include "display/movie_soundtrack.h"

#include "app/state/shared_state.h"
#include "os/core/log.h"
#include "os/data/Bundle.h"
#include "os/media/audio_file.h"

#include <filesystem>
#include <system_error>

std::string voiceWavPath(int32_t id)
{
    // The sign is tested before the cast to size_t, which would turn a negative id into a huge
    // index.
    if (id < 0 || id >= int32_t(voiceNames.size()) || voiceNames[size_t(id)].empty())
        return {};
    auto path = os::Bundle::main().pathForResource(voiceNames[size_t(id)], "wav");
    return path ? path->string() : std::string();
}

runtime::SoundMixResult mixMovieSoundRecord(const runtime::MovieSoundRecord& record, float seconds,
    std::optional<float> sound0Duration, const std::string& wavPath)
{
    runtime::SoundMixInputs inputs =
        runtime::soundMixInputsForRecord(record, seconds, sound0Duration, voiceWavPath, wavPath);
    // A clip without a file is only logged; the mix still runs and its result is what the caller
    // gets.
    for (const runtime::SoundMixClip& clip : inputs.clips) {
        if (clip.path.empty())
            os::log("the sound of id %d has no WAV file", clip.soundId);
    }
    runtime::SoundMixResult result = runtime::mixMovieSoundtrack(inputs);
    if (result != runtime::SoundMixResult::ok)
        os::log("cannot make the movie sound track: %s", runtime::describe(result));
    return result;
}

int convertWav(const std::string& wavPath, const std::string& cafPath)
{
    std::error_code ec;
    // With ec, a failed check yields false instead of throwing, and the removal is skipped.
    if (std::filesystem::exists(cafPath, ec)) {
        os::logDebug("exists %s", cafPath.c_str());
        if (std::filesystem::remove(cafPath, ec))
            os::logDebug("REMOVE outCafPath SCCS");
        else
            os::log("REMOVE outCafPath FAILED");
    }
    os::Error error;
    // Tried even when the old file could not be removed.
    if (!os::convertWavToCaf(wavPath, cafPath, &error)) {
        os::log("cannot convert the movie sound track: %s", error.description().c_str());
        return 1;
    }
    return 0;
}
