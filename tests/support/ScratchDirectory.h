// A fresh directory for one test, removed with everything in it when the
// test is done.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// Made under the system's temporary directory, or under `parent` for a test
// that needs another file system; a test that cannot make it fails. Not a
// sandbox home: VESPERINE_HOME is left alone (os::TemporaryHome is the home
// of one test).
class ScratchDirectory {
public:
    ScratchDirectory();
    explicit ScratchDirectory(const std::filesystem::path& parent);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return m_path; }

    // path()/name.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // Writes `bytes` to path()/name, making the directories on the way, and
    // returns that path.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::string m_path;
};

} // namespace test_support
