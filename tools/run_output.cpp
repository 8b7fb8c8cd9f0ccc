#include "tools/run_output.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

namespace agv {

namespace {

bool write_text_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return !out.fail();
}

// Where an output really goes: an existing path is followed through its links, so that the rename
// replaces the file the link names rather than the link. A target that exists and is not a regular
// file (a device such as /dev/null, a FIFO) is written in place: renaming over it would replace it.
struct Target {
  std::string path;
  bool in_place = false;
};

Target resolve_target(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path resolved = fs::canonical(path, ec);
  if (ec) return {path, false};  // does not exist yet (or cannot be resolved): a new file
  const fs::file_status status = fs::status(resolved, ec);
  return {resolved.string(), !ec && !fs::is_regular_file(status)};
}

}  // namespace

void OutputSet::add_text(const std::string& path, std::string text) {
  items_.push_back({path, std::move(text), {}});
}

void OutputSet::add_writer(const std::string& path, std::function<bool(const std::string&)> write) {
  items_.push_back({path, {}, std::move(write)});
}

bool OutputSet::commit(std::string& error) {
  int to_stdout = 0;
  for (const Item& item : items_) to_stdout += item.path == "-" ? 1 : 0;
  if (to_stdout > 1) {
    error = "only one output can go to standard output ('-')";
    return false;
  }
  std::vector<Target> targets;
  std::vector<std::string> temporaries;
  const std::string suffix = ".agvsim-run-" + std::to_string(::getpid()) + ".tmp";
  auto discard = [&] {
    for (const std::string& t : temporaries) {
      if (!t.empty()) std::remove(t.c_str());
    }
  };
  for (const Item& item : items_) {
    if (item.path == "-") {
      if (item.write) {
        error = "this output cannot go to standard output";
        return false;
      }
      targets.push_back({item.path, true});
      temporaries.emplace_back();
      continue;
    }
    targets.push_back(resolve_target(item.path));
    if (targets.back().in_place) {
      temporaries.emplace_back();
      continue;
    }
    const std::string tmp = targets.back().path + suffix;
    temporaries.push_back(tmp);
    const bool ok = item.write ? item.write(tmp) : write_text_file(tmp, item.text);
    if (!ok) {
      discard();
      error = "cannot write '" + item.path + "'";
      return false;
    }
  }
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (targets[i].in_place) continue;
    if (std::rename(temporaries[i].c_str(), targets[i].path.c_str()) != 0) {
      discard();
      error = "cannot write '" + items_[i].path + "'";
      return false;
    }
    temporaries[i].clear();
  }
  // Devices, FIFOs and standard output last: they cannot take part in the rename.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    if (!targets[i].in_place) continue;
    if (item.path == "-") {
      std::cout << item.text << std::flush;
      continue;
    }
    const bool ok = item.write ? item.write(targets[i].path) : write_text_file(targets[i].path, item.text);
    if (!ok) {
      error = "cannot write '" + item.path + "'";
      return false;
    }
  }
  return true;
}

}  // namespace agv
