// facedraw play: plays a face package through the face player and the
// animation director for a number of seconds, as the display shows it (the
// photo plate while idle, the change into the horror face, its movements,
// taps that turn it back), and writes the frames as PNG files or a movie.
// The face's own eyes and teeth are shown (no face parts are loaded).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace facedraw {

struct PlayOptions {
    std::string package;
    std::string frames;          // directory for frame_00000.png, ...; empty: none
    std::string movie;           // QuickTime movie to write; empty: none
    float seconds = 10.0f;       // length of the play
    int fps = 30;                // frames per second of the clock and the output
    std::optional<int32_t> seed; // randomSeedCounter at the start (default: the time)
    std::vector<float> taps;     // seconds at which a finger taps the face
    bool verbose = false;        // the face runtime's own lines on standard error
    bool help = false;           // --help was given: nothing else is read
    std::FILE* lines = nullptr;  // where the play's lines go; null: standard output
};

// The usage lines, and the whole help with every option and an example.
extern const char* const kPlayUsage;
std::string playHelpText();

// Reads "facedraw play ..." (argv[0] the program, argv[1] "play").
// Ensures: true with `options` filled (or with `help` set), or false with
// `error` saying what is wrong.
bool parsePlayArguments(int argc, const char* const* argv, PlayOptions& options, std::string& error);

// Plays the face and writes its frames. Prints one line per change of the
// director's state and per sound event. Runs in a temporary home (the face
// player writes its files there), removed afterwards.
// Ensures: true, or false with `error` filled.
bool playFace(const PlayOptions& options, std::string& error);

} // namespace facedraw
