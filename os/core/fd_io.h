#pragma once

#include <string_view>

namespace os {

// Writes every byte to the descriptor, retrying short writes and writes
// interrupted by signals. Returns false on an error (errno tells which).
bool writeAll(int fd, std::string_view bytes);

}
