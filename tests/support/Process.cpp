/*
 * Starts a program with its output redirected into files, and collects its exit status and output
 * once it ends. The constructor spawns, running() polls, and wait() reaps the process and reads
 * both files; run() does it all in one call. m_pid and m_ended record whether there is still a
 * process to signal or reap. Files instead of pipes mean a talkative program cannot block on a
 * full pipe while wait() sits in waitpid().
 */
#include "tests/support/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace test_support {

Process::Process(const std::filesystem::path& scratch, const std::string& program, const std::vector<std::string>& args,
    const std::filesystem::path& directory)
    : m_out(scratch / "stdout")
    , m_err(scratch / "stderr")
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    // argv borrows the strings of `program` and `args`, which outlive the spawn call; the list
    // must end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // posix_spawn() does not search PATH. A pid of 0 marks a failed start, which started() reports
    // and the other methods check.
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        m_pid = 0;
    posix_spawn_file_actions_destroy(&actions);
}

Process::~Process()
{
    if (m_pid > 0 && !m_ended) {
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

void Process::signal(int number)
{
    // Once reaped, the id may belong to another process, so nothing is sent.
    if (m_pid > 0 && !m_ended)
        ::kill(m_pid, number);
}

bool Process::running()
{
    if (m_pid <= 0 || m_ended)
        return false;
    // WNOHANG yields 0 while the process runs. When it has ended this call reaps it, which works
    // only once, so m_status keeps the result for wait().
    if (waitpid(m_pid, &m_status, WNOHANG) != m_pid)
        return true;
    m_ended = true;
    return false;
}

ProcessRun Process::wait()
{
    ProcessRun result;
    if (m_pid > 0) {
        if (!m_ended)
            waitpid(m_pid, &m_status, 0);
        // Leaves the destructor nothing to kill; a second wait() returns status -1 with the files'
        // content.
        m_pid = 0;
        result.status = WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
        result.signal = WIFSIGNALED(m_status) ? WTERMSIG(m_status) : 0;
    }
    result.out = contentOf(m_out);
    result.err = contentOf(m_err);
    return result;
}

ProcessRun run(const std::filesystem::path& scratch, const std::string& program, const std::vector<std::string>& args,
    const std::filesystem::path& directory)
{
    return Process(scratch, program, args, directory).wait();
}

std::string contentOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool waitFor(const std::function<bool()>& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // `done` is asked before the clock, so it is tried at least once even with zero seconds.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace test_support
