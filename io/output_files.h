// Outputs written together, so that no run ever destroys a file: every target is checked before
// anything is written, streams are written in place, and regular files replace their targets only when
// every output was written. Display-free; the runner and the window program both write through it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/refusal.h"

namespace agv {

// Temporaries are named with this prefix in their target's directory; one left by a run that died is
// removed by the next commit that writes into that directory.
inline constexpr std::string_view PARTIAL_FILE_PREFIX = ".agvsim-partial-";

// Bytes (64 MiB) of a file rewritten in place, its old bytes kept in memory; the program's outputs are far
// smaller.
inline constexpr long long IN_PLACE_LIMIT = 64LL << 20;

// Usage: add() every target, check() them together (writes nothing), set_bytes() each, commit().
//
// Targets, after following symbolic links:
// - "-", /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, and a file that is the process's own
//   standard output or error: written through that descriptor (so a shell's ">>" appends);
// - FIFOs and devices: opened and written in place (a FIFO waits for its reader);
// - a regular file or a new one: written to a temporary beside it, flushed to disk, and renamed over
//   it once every output was written; the temporary takes the target's mode and owner;
// - a regular file with several hard links, or in a directory where no temporary can be made: written
//   in place after every temporary succeeded, its space reserved first and its old bytes kept, and
//   written back should a later output fail.
// Refused: an empty name, a directory, a missing parent directory, an unwritable file, two targets
// that are the same file, and a file to be rewritten in place that is larger than IN_PLACE_LIMIT (its
// old bytes are held in memory for the roll-back: a huge or sparse hard-linked file would take that
// much memory).
class OutputFiles {
 public:
  OutputFiles();
  ~OutputFiles();  // removes the temporaries of a commit that did not finish
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // Plans a target and returns its index. `label` (an option such as "--json") names it in messages.
  std::size_t add(std::string path, std::string label = {});
  // Checks every target at once; nothing is written or removed. On false, `refusal` names the target.
  bool check(Refusal& refusal);
  void set_bytes(std::size_t target, std::string bytes);
  // Writes every target (checking them first if check() was not called). On false, `refusal` names the
  // target that failed; no regular file has been replaced and no temporary is left behind, but a
  // stream written before the failure keeps what it got (streams are written after files, in plan
  // order). The one exception is a rename that fails after others succeeded (an I/O error, or the file
  // system turned read-only meanwhile): the files renamed before it stay replaced, as `refusal` says.
  bool commit(Refusal& refusal);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// One target written as above.
bool write_output(const std::string& path, std::string_view bytes, Refusal& refusal);

}  // namespace agv
