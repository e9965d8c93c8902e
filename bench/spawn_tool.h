#pragma once

// Starting a command-line tool (curl) that a benchmark compares with.

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

// Starts `arguments` (the program looked up on PATH) with its standard
// output going to `outputPath` (made or emptied) and its standard error
// to /dev/null. Returns the process id, or -1 when it could not start.
inline pid_t spawnTool(const std::vector<std::string>& arguments, const std::string& outputPath = "/dev/null")
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Whether a process that ended with `status` exited with 0.
inline bool exitedCleanly(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the tool to its end; true when it exited with 0.
inline bool runTool(const std::vector<std::string>& arguments, const std::string& outputPath = "/dev/null")
{
    pid_t pid = spawnTool(arguments, outputPath);
    if (pid < 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return exitedCleanly(status);
}

}
