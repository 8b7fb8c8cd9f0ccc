#include "tools/run_output.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>

namespace agv {

namespace {

bool write_text_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return !out.fail();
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
  std::vector<std::string> temporaries;
  const std::string suffix = ".agvsim-run-" + std::to_string(::getpid()) + ".tmp";
  auto discard = [&] {
    for (const std::string& t : temporaries) std::remove(t.c_str());
  };
  for (const Item& item : items_) {
    if (item.path == "-") {
      if (item.write) {
        error = "this output cannot go to standard output";
        return false;
      }
      temporaries.emplace_back();
      continue;
    }
    const std::string tmp = item.path + suffix;
    temporaries.push_back(tmp);
    const bool ok = item.write ? item.write(tmp) : write_text_file(tmp, item.text);
    if (!ok) {
      discard();
      error = "cannot write '" + item.path + "'";
      return false;
    }
  }
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].path == "-") continue;
    if (std::rename(temporaries[i].c_str(), items_[i].path.c_str()) != 0) {
      discard();
      error = "cannot write '" + items_[i].path + "'";
      return false;
    }
  }
  for (const Item& item : items_) {
    if (item.path == "-") std::cout << item.text << std::flush;
  }
  return true;
}

}  // namespace agv
