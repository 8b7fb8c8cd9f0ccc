// Whole-file reads with a bound, for inputs such as key files: a FIFO is read until its writer closes
// it, and an endless source (/dev/zero) is refused at the bound instead of filling the memory.
#pragma once

#include <cstddef>
#include <string>

#include "base/refusal.h"

namespace agv {

// Appends the file's bytes to `text`. Refuses a directory, and a file of more than `max_bytes` bytes
// (read no further than one byte past the bound). On false, `refusal` says why, naming the file.
bool read_file_bounded(const std::string& path, std::size_t max_bytes, std::string& text, Refusal& refusal);

}  // namespace agv
