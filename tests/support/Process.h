// Programs started as processes, as a user starts them: their exit status,
// standard output and standard error.
#pragma once

#include "tests/support/environment.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

struct ProcessRun {
    int status = -1; // the exit status; -1 when the process did not exit
    int signal = 0;  // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// A started process, its standard output and error going into the files
// "stdout" and "stderr" of `scratch`; it runs in `directory` when one is
// given. wait() waits for its end; a process not waited for is killed when
// this goes.
class Process {
public:
    Process(const std::filesystem::path& scratch, const std::string& program, const std::vector<std::string>& args,
        const std::filesystem::path& directory = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return m_pid > 0; }

    // Sends `number` to the process, by its id.
    void signal(int number);

    // True until the process has ended (its status is kept for wait()).
    bool running();

    ProcessRun wait();

private:
    std::filesystem::path m_out;
    std::filesystem::path m_err;
    pid_t m_pid = 0;
    bool m_ended = false;
    int m_status = 0;
};

// Runs `program` with `args` to its end.
ProcessRun run(const std::filesystem::path& scratch, const std::string& program, const std::vector<std::string>& args,
    const std::filesystem::path& directory = {});

// The whole content of the file at `path`; empty when it cannot be read.
std::string contentOf(const std::filesystem::path& path);

// Waits up to `seconds` of real time for `done`, looking every 20 ms.
// Answers whether it came. For a process's doings only; what happens on the
// test's own run loop is waited for with runLoopUntil.
bool waitFor(const std::function<bool()>& done, double seconds);

// The environment of the application run as a user runs it: headless, in
// English, no sibling application installed, photos from the home's
// library, purchases answered in the application's own dialog.
struct UserEnvironment {
    EnvironmentScope headless{"SDL_VIDEODRIVER", "offscreen"};
    EnvironmentScope language{"LANGUAGE", "en"};
    EnvironmentScope schemes{"VESPERINE_INSTALLED_URL_SCHEMES", std::nullopt};
    EnvironmentScope photos{"VESPERINE_PHOTOS", std::nullopt};
    EnvironmentScope answer{"VESPERINE_STORE_PURCHASE_ANSWER", std::nullopt};
};

} // namespace test_support
