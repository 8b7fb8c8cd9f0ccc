// Outputs of the runner, committed together: each file is written to a temporary beside it and renamed
// only when all of them were written, so a failure leaves nothing half-written.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace agv {

class OutputSet {
 public:
  // path "-" is standard output.
  void add_text(const std::string& path, std::string text);
  // For writers that only write files themselves (the PNG encoder); gets the temporary path.
  void add_writer(const std::string& path, std::function<bool(const std::string&)> write);
  // Writes everything or nothing; error names what failed.
  bool commit(std::string& error);

 private:
  struct Item {
    std::string path;
    std::string text;
    std::function<bool(const std::string&)> write;
  };
  std::vector<Item> items_;
};

}  // namespace agv
