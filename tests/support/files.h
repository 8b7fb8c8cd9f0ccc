// Files and child programs for the tests: a fresh directory per test, whole files read and written,
// and a program run through the shell with its standard output captured.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace agv::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// An empty directory of its own for the running test: named after `prefix`, the process and the test
// (a parameterised test's "/" made a "-", so the name stays one directory).
inline std::filesystem::path fresh_test_directory(const std::string& prefix) {
  std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(test.begin(), test.end(), '/', '-');
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" + test);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Single-quoted for the shell.
inline std::string shell_quoted(const std::string& s) {
  std::string q;
  q.reserve(s.size() + 8);
  q.push_back('\'');
  for (char c : s) {
    if (c == '\'') {
      q.append("'\\''");
    } else {
      q.push_back(c);
    }
  }
  q.push_back('\'');
  return q;
}

struct RunResult {
  int status = -1;  // the exit status, -1 when the program did not exit by itself
  std::string out;
  std::string err;  // read back from the stderr file, when one was given
};

// Runs `program` with `args` through the shell, its stdout captured; its stderr goes to `stderr_path`
// (and is read back) or, when that is empty, stays the test's.
inline RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                             const std::string& stderr_path = "") {
  std::string cmd = shell_quoted(program);
  for (const std::string& a : args) {
    cmd.push_back(' ');
    cmd.append(shell_quoted(a));
  }
  if (!stderr_path.empty()) {
    cmd.append(" 2>");
    cmd.append(shell_quoted(stderr_path));
  }
  RunResult r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (!stderr_path.empty()) r.err = read_file(stderr_path);
  return r;
}

}  // namespace agv::testing
