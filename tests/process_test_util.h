#pragma once

// Programs started as processes by the end-to-end tests, as a user starts
// them: their exit status, standard output and standard error.

#include "os/data/atomic_file.h"
#include "tests/support/environment.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace e2e {

struct ProcessRun {
    int status = -1; // the exit status; -1 when the process did not exit
    int signal = 0;  // the signal that ended it, if one did
    std::string out;
    std::string err;
};

inline std::string contentOf(const std::filesystem::path& path)
{
    const auto bytes = os::readFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// A started process, its standard output and error going into files of
// `scratch`; it runs in `directory` when one is given. wait() waits for
// its end; a process not waited for is killed when this goes.
class Process {
public:
    Process(const std::filesystem::path& scratch, const std::string& program, const std::vector<std::string>& args,
        const std::filesystem::path& directory = {})
        : m_out(scratch / "stdout")
        , m_err(scratch / "stderr")
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (!directory.empty())
            posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return m_pid > 0; }

    // Sends `number` to the process, by its id.
    void signal(int number)
    {
        if (m_pid > 0 && !m_ended)
            ::kill(m_pid, number);
    }

    // True until the process has ended (its status is kept for wait()).
    bool running()
    {
        if (m_pid <= 0 || m_ended)
            return false;
        if (waitpid(m_pid, &m_status, WNOHANG) != m_pid)
            return true;
        m_ended = true;
        return false;
    }

    ProcessRun wait()
    {
        ProcessRun result;
        if (m_pid > 0) {
            if (!m_ended)
                waitpid(m_pid, &m_status, 0);
            m_pid = 0;
            result.status = WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
            result.signal = WIFSIGNALED(m_status) ? WTERMSIG(m_status) : 0;
        }
        result.out = contentOf(m_out);
        result.err = contentOf(m_err);
        return result;
    }

private:
    std::filesystem::path m_out;
    std::filesystem::path m_err;
    pid_t m_pid = 0;
    bool m_ended = false;
    int m_status = 0;
};

// The environment of the application run as a user runs it: headless, in
// English, no sibling application installed, photos from the home's
// library, purchases answered in the application's own dialog.
struct UserEnvironment {
    test_support::EnvironmentScope headless{"SDL_VIDEODRIVER", "offscreen"};
    test_support::EnvironmentScope language{"LANGUAGE", "en"};
    test_support::EnvironmentScope schemes{"VESPERINE_INSTALLED_URL_SCHEMES", std::nullopt};
    test_support::EnvironmentScope photos{"VESPERINE_PHOTOS", std::nullopt};
    test_support::EnvironmentScope answer{"VESPERINE_STORE_PURCHASE_ANSWER", std::nullopt};
};

// Waits up to `seconds` of real time for `done`, looking every 20 ms.
// Answers whether it came.
inline bool waitFor(const std::function<bool()>& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Runs `program` with `args` to its end.
inline ProcessRun run(const std::filesystem::path& scratch, const std::string& program,
    const std::vector<std::string>& args, const std::filesystem::path& directory = {})
{
    return Process(scratch, program, args, directory).wait();
}

}
