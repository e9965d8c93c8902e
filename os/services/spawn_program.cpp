#include "os/services/spawn_program.h"

#include "os/core/Thread.h"
#include "os/core/log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace os {

namespace {

bool isExecutableFile(const std::string& path)
{
    struct stat status { };
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}

bool spawnDetached(const std::vector<std::string>& argv, const char* purpose)
{
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t child = 0;
    int error = posix_spawnp(&child, argv.front().c_str(), nullptr, nullptr, arguments.data(), environ);
    if (error != 0) {
        log("%s: cannot start %s: %s", purpose, argv.front().c_str(), std::strerror(error));
        return false;
    }
    detachThread(
        [child] {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
        },
        purpose);
    return true;
}

bool programExists(const std::string& program)
{
    if (program.empty())
        return false;
    if (program.find('/') != std::string::npos)
        return isExecutableFile(program);
    const char* path = std::getenv("PATH");
    std::string_view directories = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!directories.empty()) {
        size_t colon = directories.find(':');
        std::string_view directory = directories.substr(0, colon);
        if (isExecutableFile(std::string(directory.empty() ? "." : directory) + "/" + program))
            return true;
        directories = colon == std::string_view::npos ? std::string_view() : directories.substr(colon + 1);
    }
    return false;
}

}
