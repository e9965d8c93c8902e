#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace os {

// A fresh, empty sandbox home for one test: makes a new directory under the
// system's temporary directory and points VESPERINE_HOME at it; on
// destruction restores the previous VESPERINE_HOME and removes the directory
// with everything in it. The standard user defaults and the shared
// localisation are reset both times, so they follow the home in use.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::optional<std::string> m_previous;
};

}
