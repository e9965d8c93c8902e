/*
 * Loads a file in binary mode, so no byte is translated, replacing the vector's old contents once
 * it opens.
 */
#include "engine/synthesis/file_bytes.h"

#include <fstream>
#include <iterator>

namespace engine {

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace engine
