#pragma once

// A stand-in for the user's mail program in tests: a script that writes the
// arguments it was started with, one per line, into a file; installed as
// the mail composer with a display that counts as one.

#include "os/data/atomic_file.h"
#include "tests/support/environment.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace os::test {

class RecordingMailProgram {
public:
    explicit RecordingMailProgram(const std::filesystem::path& directory)
        : m_record(directory / "mail-arguments")
    {
        auto script = directory / "compose.sh";
        writeFileAtomically(script,
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + m_record.string() + ".part && mv " +
                m_record.string() + ".part " + m_record.string() + "\n");
        chmod(script.c_str(), 0755);
        m_program.emplace("VESPERINE_MAIL_COMPOSER", script.string());
    }

    const std::filesystem::path& record() const { return m_record; }
    bool wasStarted() const { return std::filesystem::exists(m_record); }

    // The recorded arguments, once the program has run (waits up to 5 s for
    // the process to write them); empty when it never ran.
    std::string arguments() const
    {
        for (int i = 0; i < 500 && !wasStarted(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        auto bytes = readFile(m_record);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }

private:
    std::filesystem::path m_record;
    std::optional<test_support::EnvironmentScope> m_program;
    test_support::EnvironmentScope m_display{"DISPLAY", ":99"};
    test_support::EnvironmentScope m_driver{"SDL_VIDEODRIVER", "x11"};
};

}
