/*
 * Makes a uniquely named directory, lets a test write files into it and deletes the whole tree on
 * destruction.
 */
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace test_support {

ScratchDirectory::ScratchDirectory()
    : ScratchDirectory(std::filesystem::temp_directory_path())
{
}

ScratchDirectory::ScratchDirectory(const std::filesystem::path& parent)
{
    // mkdtemp() replaces the six X characters inside this string, so it afterwards holds the real
    // path.
    std::string pattern = (parent / "vesperine-test.XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        ADD_FAILURE() << "cannot make a scratch directory in " << parent;
    m_path = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    // With an error code remove_all() reports failures there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ScratchDirectory::write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    const std::filesystem::path file = std::filesystem::path(m_path) / name;
    // `name` may contain subdirectories.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file.string();
}

} // namespace test_support
