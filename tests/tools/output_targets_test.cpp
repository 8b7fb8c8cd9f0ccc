// What the runner leaves in every kind of output target, when the run succeeds and when another target
// fails (at write time, or refused before anything is written): the status, the message, and the bytes,
// kind and mode of every target afterwards.
//
// Each case runs in a child process. Cases with devices or /dev/std* paths run in a private mount
// namespace whose /dev is a tmpfs made here with its own device nodes, so that the machine's /dev is
// never written; where no such namespace can be made (not root), they are skipped.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"

namespace agv {
namespace {

namespace fs = std::filesystem;

constexpr int SKIPPED = 77;  // the child could not make its private namespace
constexpr uid_t NOBODY = 65534;

using testing::read_file;
using testing::write_file;

// How the run's standard output is set up.
enum class Stdout { pipe, truncated_file, appended_file, closed, dev_full };
// Who reads the FIFO "fifo" of the case's directory.
enum class Reader { none, all, late, leaves };
// What the other target does.
enum class Column { succeeds, other_fails, other_refused };

// A path after the run; "@" is the case's directory, "%stdout" what the run's piped stdout carried and
// "%fifo" what the FIFO's reader got. Kinds: 'f' regular file, 'l' symbolic link, 'p' FIFO, 'c' device,
// 'd' directory, '-' nothing there. Bytes of 'f' (and of 'l', read through the link); "$R" is the JSON.
struct Seen {
  std::string path;
  char kind_ok;
  std::string bytes_ok;
  char kind_failed;
  std::string bytes_failed;
  int mode = -1;    // permission bits, where they matter
  int nlink = -1;   // hard links, where they matter
  int device = -1;  // minor number of the memory device (3 null, 7 full)
};

struct TargetCase {
  const char* name;
  bool devices = false;       // needs the private /dev
  bool unprivileged = false;  // run without the right to write the directory (as nobody when root)
  std::function<void(const std::string& dir)> setup = [](const std::string&) {};
  std::vector<std::string> args{};  // after "--keys T --world"; "@" is the case's directory
  Stdout out = Stdout::pipe;
  Reader reader = Reader::none;
  int status = 0;                     // alone
  std::string message;                // alone, without the "agvsim-run: " prefix
  bool fails_before_streams = false;  // refused, or fails before the other target's stream is written
  std::vector<Seen> after;            // every entry of the directory, and the devices that matter
};

std::string expand(const std::string& s, const std::string& dir) {
  std::string r;
  for (char c : s) {
    if (c == '@') {
      r += dir;
    } else {
      r += c;
    }
  }
  return r;
}

void make_fifo(const std::string& dir) { ::mkfifo((dir + "/fifo").c_str(), 0644); }
void make_old(const std::string& path, int mode = 0644) {
  write_file(path, "old");
  ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

// Designated initializers leave the defaulted members out; GCC 12 warns about that all the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
std::vector<TargetCase> cases() {
  const std::string long_name = "@/" + std::string(250, 'n');
  return {
      {.name = "regular file",
       .setup = [](const std::string& d) { make_old(d + "/out.json", 0640); },
       .args = {"--json", "@/out.json"},
       .after = {{"@/out.json", 'f', "$R", 'f', "old", 0640, 1}}},
      {.name = "owner-only file",
       .setup = [](const std::string& d) { make_old(d + "/out.json", 0600); },
       .args = {"--json", "@/out.json"},
       .after = {{"@/out.json", 'f', "$R", 'f', "old", 0600}}},
      {.name = "new file", .args = {"--json", "@/new.json"}, .after = {{"@/new.json", 'f', "$R", '-', ""}}},
      {.name = "symlink to a file",
       .setup =
           [](const std::string& d) {
             make_old(d + "/real.json");
             fs::create_symlink("real.json", d + "/link.json");
           },
       .args = {"--json", "@/link.json"},
       .after = {{"@/link.json", 'l', "$R", 'l', "old"}, {"@/real.json", 'f', "$R", 'f', "old"}}},
      {.name = "dangling symlink",
       .setup = [](const std::string& d) { fs::create_symlink("made.json", d + "/link.json"); },
       .args = {"--json", "@/link.json"},
       .after = {{"@/link.json", 'l', "$R", 'l', ""}, {"@/made.json", 'f', "$R", '-', ""}}},
      {.name = "hard link",
       .setup =
           [](const std::string& d) {
             make_old(d + "/a.json");
             fs::create_hard_link(d + "/a.json", d + "/b.json");
           },
       .args = {"--json", "@/a.json"},
       .after = {{"@/a.json", 'f', "$R", 'f', "old", -1, 2}, {"@/b.json", 'f', "$R", 'f', "old", -1, 2}}},
      {.name = "long name", .args = {"--json", long_name}, .after = {{long_name, 'f', "$R", '-', ""}}},
      {.name = "file in an unwritable directory",
       .unprivileged = true,
       .setup =
           [](const std::string& d) {
             make_old(d + "/out.json", 0644);
             if (::chown((d + "/out.json").c_str(), NOBODY, NOBODY) != 0 && ::geteuid() == 0) ::_exit(3);
             ::chmod(d.c_str(), 0555);
           },
       .args = {"--json", "@/out.json"},
       .after = {{"@/out.json", 'f', "$R", 'f', "old", 0644}}},
      {.name = "new file in an unwritable directory",
       .unprivileged = true,
       .setup = [](const std::string& d) { ::chmod(d.c_str(), 0555); },
       .args = {"--json", "@/out.json"},
       .status = 2,
       .message = "cannot write '@/out.json': cannot create a file in '@': Permission denied",
       .fails_before_streams = true},
      {.name = "FIFO read to its end",
       .setup = make_fifo,
       .args = {"--json", "@/fifo"},
       .reader = Reader::all,
       .after = {{"@/fifo", 'p', "", 'p', ""}, {"%fifo", 'f', "$R", 'f', ""}}},
      {.name = "FIFO whose reader comes late",
       .setup = make_fifo,
       .args = {"--json", "@/fifo"},
       .reader = Reader::late,
       .after = {{"@/fifo", 'p', "", 'p', ""}, {"%fifo", 'f', "$R", 'f', ""}}},
      {.name = "FIFO whose reader leaves early",
       .setup = make_fifo,
       .args = {"--json", "@/fifo"},
       .reader = Reader::leaves,
       .status = 1,
       .message = "cannot write '@/fifo': Broken pipe",
       .after = {{"@/fifo", 'p', "", 'p', ""}}},
      {.name = "stdout to a pipe", .args = {"--json", "-"}, .after = {{"%stdout", 'f', "$R", 'f', ""}}},
      {.name = "stdout truncating a file",
       .setup = [](const std::string& d) { make_old(d + "/log"); },
       .args = {"--json", "-"},
       .out = Stdout::truncated_file,
       .after = {{"@/log", 'f', "$R", 'f', ""}}},
      {.name = "stdout appending to a file",
       .setup = [](const std::string& d) { make_old(d + "/log"); },
       .args = {"--json", "-"},
       .out = Stdout::appended_file,
       .after = {{"@/log", 'f', "old$R", 'f', "old"}}},
      {.name = "the file stdout appends to, by name",
       .setup = [](const std::string& d) { make_old(d + "/log"); },
       .args = {"--json", "@/log"},
       .out = Stdout::appended_file,
       .after = {{"@/log", 'f', "old$R", 'f', "old"}}},
      {.name = "closed stdout",
       .args = {"--json", "-"},
       .out = Stdout::closed,
       .status = 2,
       .message = "cannot write '-': standard output is closed",
       .fails_before_streams = true},
      {.name = "directory",
       .setup = [](const std::string& d) { fs::create_directory(d + "/dir"); },
       .args = {"--json", "@/dir"},
       .status = 2,
       .message = "cannot write '@/dir': it is a directory",
       .fails_before_streams = true,
       .after = {{"@/dir", 'd', "", 'd', ""}}},
      {.name = "same path twice",
       .setup = [](const std::string& d) { make_old(d + "/s"); },
       .args = {"--json", "@/s", "--svg", "@/s"},
       .status = 2,
       .message = "--json '@/s' and --svg '@/s' are the same file",
       .fails_before_streams = true,
       .after = {{"@/s", 'f', "old", 'f', "old"}}},
      {.name = "same new file through a link",
       .setup = [](const std::string& d) { fs::create_symlink("s", d + "/link"); },
       .args = {"--json", "@/s", "--svg", "@/link"},
       .status = 2,
       .message = "--json '@/s' and --svg '@/link' are the same file",
       .fails_before_streams = true,
       .after = {{"@/link", 'l', "", 'l', ""}}},
      {.name = "missing parent",
       .args = {"--json", "@/nowhere/x.json"},
       .status = 2,
       .message = "cannot write '@/nowhere/x.json': its directory '@/nowhere' does not exist",
       .fails_before_streams = true},
      {.name = "empty name",
       .args = {"--json", ""},
       .status = 2,
       .message = "--json: empty file name",
       .fails_before_streams = true},
      // Devices and /dev/std*: only in the private /dev.
      {.name = "dev null",
       .devices = true,
       .args = {"--json", "/dev/null"},
       .after = {{"/dev/null", 'c', "", 'c', "", -1, -1, 3}}},
      {.name = "dev full",
       .devices = true,
       .args = {"--png", "/dev/full"},
       .status = 1,
       .message = "cannot write '/dev/full': No space left on device",
       .after = {{"/dev/full", 'c', "", 'c', "", -1, -1, 7}}},
      {.name = "dev stdout to dev full",
       .devices = true,
       .args = {"--png", "/dev/stdout"},
       .out = Stdout::dev_full,
       .status = 1,
       .message = "cannot write standard output: No space left on device",
       .after = {{"/dev/full", 'c', "", 'c', "", -1, -1, 7}, {"/dev/stdout", 'l', "", 'l', ""}}},
      {.name = "dev stdout to a pipe",
       .devices = true,
       .args = {"--json", "/dev/stdout"},
       .after = {{"/dev/stdout", 'l', "", 'l', ""}, {"%stdout", 'f', "$R", 'f', ""}}},
      {.name = "dev stdout appending to a file",
       .devices = true,
       .setup = [](const std::string& d) { make_old(d + "/log"); },
       .args = {"--json", "/dev/stdout"},
       .out = Stdout::appended_file,
       .after = {{"/dev/stdout", 'l', "", 'l', ""}, {"@/log", 'f', "old$R", 'f', "old"}}},
      {.name = "stdout twice, as - and dev stdout",
       .devices = true,
       .args = {"--json", "-", "--svg", "/dev/stdout"},
       .status = 2,
       .message = "--json '-' and --svg '/dev/stdout' are the same file (standard output)",
       .fails_before_streams = true,
       .after = {{"%stdout", 'f', "", 'f', ""}}},
      {.name = "file on a full filesystem",
       .devices = true,
       .setup =
           [](const std::string& d) {
             fs::create_directory(d + "/small");
             if (::mount("tmpfs", (d + "/small").c_str(), "tmpfs", 0, "size=64k") != 0) ::_exit(3);
             make_old(d + "/small/out.json");
           },
       .args = {"--json", "@/small/out.json"},
       .status = 1,
       .message = "cannot write '@/small/out.json': No space left on device",
       .fails_before_streams = true,
       .after = {{"@/small", 'd', "", 'd', ""}, {"@/small/out.json", 'f', "old", 'f', "old"}}},
  };
}
#pragma GCC diagnostic pop

// Builds the private /dev: returns false (and touches nothing) unless this process has its own mount
// namespace, detached from the machine's.
bool private_dev() {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (::mount("tmpfs", "/dev", "tmpfs", MS_NOSUID, "mode=755,size=1m") != 0) return false;
  bool ok = ::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) == 0 &&
            ::mknod("/dev/zero", S_IFCHR | 0666, makedev(1, 5)) == 0 &&
            ::mknod("/dev/full", S_IFCHR | 0666, makedev(1, 7)) == 0;
  ok = ok && ::symlink("/proc/self/fd/1", "/dev/stdout") == 0 &&
       ::symlink("/proc/self/fd/2", "/dev/stderr") == 0 && ::symlink("/proc/self/fd", "/dev/fd") == 0;
  return ok;
}

nlohmann::json observe(const std::string& path) {
  nlohmann::json o;
  struct stat l {};
  if (::lstat(path.c_str(), &l) != 0) {
    o["kind"] = "-";
    return o;
  }
  const char kind = S_ISLNK(l.st_mode)    ? 'l'
                    : S_ISREG(l.st_mode)  ? 'f'
                    : S_ISFIFO(l.st_mode) ? 'p'
                    : S_ISCHR(l.st_mode)  ? 'c'
                    : S_ISDIR(l.st_mode)  ? 'd'
                                          : '?';
  o["kind"] = std::string(1, kind);
  o["mode"] = l.st_mode & 07777;
  o["nlink"] = l.st_nlink;
  if (kind == 'c') o["device"] = minor(l.st_rdev);
  struct stat s {};
  if (::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode)) {
    o["bytes"] = read_file(path);
    o["exists"] = true;
  } else {
    o["exists"] = kind != 'l';
  }
  return o;
}

// Runs one case in this (child) process and writes what it saw to `result`. Exits.
[[noreturn]] void run_case(const TargetCase& c, Column column, const std::string& dir,
                           const std::string& meta, const std::string& result) {
  if (c.devices && !private_dev()) ::_exit(SKIPPED);
  c.setup(dir);
  const std::string partner_dir = meta + "/partner-dir";
  fs::create_directory(partner_dir);
  std::vector<std::string> args = {AGVSIM_RUN_PATH, "--keys", "T", "--world"};
  int partner[2] = {-1, -1};
  if (column == Column::other_fails) {
    // A pipe whose reader is gone: its write fails with EPIPE, whatever the timing.
    if (::pipe(partner) != 0) ::_exit(3);
    ::close(partner[0]);
    args.insert(args.end(), {"--csv-paths", "/proc/self/fd/3"});
  } else if (column == Column::other_refused) {
    args.insert(args.end(), {"--csv-paths", partner_dir});
  }
  for (const std::string& a : c.args) args.push_back(expand(a, dir));

  int out_pipe[2] = {-1, -1};
  if (c.out == Stdout::pipe && ::pipe(out_pipe) != 0) ::_exit(3);
  const std::string fifo = dir + "/fifo";
  pid_t reader = -1;
  if (c.reader != Reader::none) {
    reader = ::fork();
    if (reader == 0) {
      ::closefrom(3);  // holds neither the run's stdout pipe nor the other target open
      if (c.reader == Reader::late) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const int in = ::open(fifo.c_str(), O_RDONLY);
      std::string got;
      char buf[65536];
      ssize_t n;
      if (c.reader == Reader::leaves) {
        n = ::read(in, buf, 10);  // then goes: the rest of the output cannot be written
      } else {
        while ((n = ::read(in, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
      }
      write_file(meta + "/fifo.bin", got);
      ::_exit(0);
    }
  }
  const pid_t run = ::fork();
  if (run == 0) {
    const int err = ::open((meta + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, 2);
    const int in = ::open((meta + "/stdin").c_str(), O_RDONLY | O_CREAT, 0644);
    ::dup2(in, 0);
    switch (c.out) {
      case Stdout::pipe:
        ::dup2(out_pipe[1], 1);
        break;
      case Stdout::truncated_file:
        ::dup2(::open((dir + "/log").c_str(), O_WRONLY | O_TRUNC), 1);
        break;
      case Stdout::appended_file:
        ::dup2(::open((dir + "/log").c_str(), O_WRONLY | O_APPEND), 1);
        break;
      case Stdout::closed:
        ::close(1);
        break;
      case Stdout::dev_full:
        ::dup2(::open("/dev/full", O_WRONLY), 1);
        break;
    }
    if (partner[1] >= 0) ::dup2(partner[1], 3);
    ::closefrom(4);
    if (c.unprivileged && ::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(125);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (partner[1] >= 0) ::close(partner[1]);
  std::string piped;
  if (out_pipe[0] >= 0) {
    ::close(out_pipe[1]);
    char buf[65536];
    ssize_t n;
    while ((n = ::read(out_pipe[0], buf, sizeof buf)) > 0) piped.append(buf, static_cast<std::size_t>(n));
  }
  int raw = 0;
  ::waitpid(run, &raw, 0);
  if (reader > 0) {
    // Releases a reader for which the run never opened the FIFO (it may not have opened its end yet).
    for (int i = 0; i < 500 && ::waitpid(reader, nullptr, WNOHANG) == 0; ++i) {
      const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (w >= 0) ::close(w);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  nlohmann::json r;
  r["status"] = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r["stderr"] = read_file(meta + "/stderr");
  r["stdout"] = piped;
  r["fifo"] = read_file(meta + "/fifo.bin");
  nlohmann::json seen = nlohmann::json::object();
  for (const Seen& s : c.after) {
    if (s.path[0] != '%') seen[s.path] = observe(expand(s.path, dir));
  }
  r["seen"] = seen;
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.push_back("@/" + e.path().lexically_relative(dir).string());
  std::sort(names.begin(), names.end());
  r["names"] = names;
  write_file(result, r.dump());
  ::_exit(0);
}

class OutputTargets : public ::testing::TestWithParam<std::tuple<std::size_t, Column>> {
 protected:
  static void SetUpTestSuite() {
    // The run's JSON, as every successful case must leave it.
    const testing::RunResult r =
        testing::run_program(AGVSIM_RUN_PATH, {"--keys", "T", "--world", "--json", "-"});
    ASSERT_EQ(r.status, 0);
    *reference_ = r.out;
    ASSERT_GT(reference_->size(), 200000u);  // well beyond a pipe's buffer: a reader that leaves is seen
  }
  static std::string* reference_;
};
std::string* OutputTargets::reference_ = new std::string;

TEST_P(OutputTargets, LeaveEveryTargetAsPromised) {
  const auto [index, column] = GetParam();
  const TargetCase c = cases()[index];
  const fs::path base =
      fs::temp_directory_path() / ("agvsim-targets-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(index) + "-" + std::to_string(static_cast<int>(column)));
  fs::remove_all(base);
  const std::string dir = (base / "case").string();
  const std::string meta = (base / "meta").string();
  fs::create_directories(dir);
  fs::create_directories(meta);
  fs::permissions(base, fs::perms::all);  // reachable by the unprivileged run
  fs::permissions(dir, fs::perms::all);
  const std::string result = meta + "/result.json";
  if (c.unprivileged && ::geteuid() == 0) {
    // The run becomes nobody: it must be able to reach the runner and the directory.
    const pid_t probe = ::fork();
    if (probe == 0) {
      const bool ok = ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0 &&
                      ::access(AGVSIM_RUN_PATH, X_OK) == 0 && ::access(dir.c_str(), W_OK | X_OK) == 0;
      ::_exit(ok ? 0 : 1);
    }
    int raw = 0;
    ::waitpid(probe, &raw, 0);
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
      fs::remove_all(base);
      GTEST_SKIP() << "the user nobody cannot reach the runner or " << dir;
    }
  }
  const pid_t child = ::fork();
  if (child == 0) run_case(c, column, dir, meta, result);
  int raw = 0;
  ASSERT_EQ(::waitpid(child, &raw, 0), child);
  ASSERT_TRUE(WIFEXITED(raw));
  if (WEXITSTATUS(raw) == SKIPPED) {
    fs::remove_all(base);
    GTEST_SKIP() << "needs a private mount namespace with its own /dev (root); the machine's /dev is "
                    "never used";
  }
  ASSERT_EQ(WEXITSTATUS(raw), 0);
  const nlohmann::json r = nlohmann::json::parse(read_file(result));
  ::chmod(dir.c_str(), 0755);
  fs::remove_all(base);

  int status = c.status;
  std::string message = expand(c.message, dir);
  if (column == Column::other_refused || (column == Column::other_fails && !c.fails_before_streams)) {
    // The other target comes first on the command line: its failure is the one reported.
    status = column == Column::other_refused ? 2 : 1;
    message = column == Column::other_refused ? "cannot write '" + meta + "/partner-dir': it is a directory"
                                              : "cannot write '/proc/self/fd/3': Broken pipe";
  }
  const std::string err = r["stderr"];
  EXPECT_EQ(r["status"], status) << err;
  EXPECT_EQ(err, message.empty() ? "" : "agvsim-run: " + message + "\n");
  const bool ok = status == 0;
  auto bytes = [&](const std::string& pattern) {
    std::string b = pattern;
    const std::size_t at = b.find("$R");
    if (at != std::string::npos) b.replace(at, 2, *reference_);
    return b;
  };
  std::vector<std::string> expected_names;
  for (const Seen& s : c.after) {
    SCOPED_TRACE(s.path);
    const char kind = ok ? s.kind_ok : s.kind_failed;
    const std::string want = bytes(ok ? s.bytes_ok : s.bytes_failed);
    const bool same_bytes = want == (ok ? s.bytes_ok : s.bytes_failed);  // short: print it
    if (s.path[0] == '%') {
      const std::string got = r[s.path.substr(1)];
      EXPECT_TRUE(got == want) << got.size() << " bytes, not " << want.size()
                               << (same_bytes ? ": " + want : "");
      continue;
    }
    const nlohmann::json& o = r["seen"][s.path];
    EXPECT_EQ(o["kind"], std::string(1, kind));
    if (s.path[0] == '@' && kind != '-') expected_names.push_back(s.path);
    if (s.path.rfind("/dev/", 0) == 0) {
      // A device or /dev/std* link of the private /dev: only its kind and number matter.
    } else if (kind == 'f' || (kind == 'l' && !want.empty())) {
      ASSERT_TRUE(o.contains("bytes")) << "no file there";
      const std::string got = o["bytes"];
      EXPECT_TRUE(got == want) << got.size() << " bytes, not " << want.size()
                               << (same_bytes ? " (\"" + got.substr(0, 40) + "\")" : "");
    }
    if (kind == 'l' && want.empty() && s.path[0] == '@') {
      EXPECT_FALSE(o.contains("bytes")) << "the link leads to a file";
    }
    if (s.mode >= 0 && kind != '-') {
      EXPECT_EQ(o["mode"], s.mode);
    }
    if (s.nlink >= 0 && kind != '-') {
      EXPECT_EQ(o["nlink"], s.nlink);
    }
    if (s.device >= 0) {
      EXPECT_EQ(o["device"], s.device);
    }
  }
  if (c.out == Stdout::truncated_file || c.out == Stdout::appended_file) {
    if (std::find(expected_names.begin(), expected_names.end(), "@/log") == expected_names.end()) {
      expected_names.push_back("@/log");
    }
  }
  // Nothing else in the directory: no temporary and no stray output stays.
  std::sort(expected_names.begin(), expected_names.end());
  std::vector<std::string> names = r["names"];
  EXPECT_EQ(names, expected_names);
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<std::size_t, Column>>& info) {
  std::string n = cases()[std::get<0>(info.param)].name;
  for (char& ch : n) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  static const char* const columns[] = {"_succeeds", "_other_fails", "_other_refused"};
  return n + columns[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputTargets,
                         ::testing::Combine(::testing::Range<std::size_t>(0, cases().size()),
                                            ::testing::Values(Column::succeeds, Column::other_fails,
                                                              Column::other_refused)),
                         case_name);

}  // namespace
}  // namespace agv

namespace agv {
namespace {

struct Spawned {
  int status = -1;
  long max_rss_kib = 0;
  std::string err;
};

// Runs the runner in a child, in the private /dev when `devices`; SKIPPED when that cannot be made.
Spawned spawn(const std::vector<std::string>& args, const std::string& meta, bool devices) {
  const std::string result = meta + "/spawned.json";
  const pid_t child = ::fork();
  if (child == 0) {
    if (devices && !private_dev()) ::_exit(SKIPPED);
    const pid_t run = ::fork();
    if (run == 0) {
      ::dup2(::open((meta + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      ::closefrom(3);
      std::vector<std::string> a = args;
      a.insert(a.begin(), AGVSIM_RUN_PATH);
      std::vector<char*> argv;
      for (std::string& s : a) argv.push_back(s.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int raw = 0;
    rusage use{};
    ::wait4(run, &raw, 0, &use);
    nlohmann::json r;
    r["status"] = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r["rss"] = use.ru_maxrss;
    write_file(result, r.dump());
    ::_exit(0);
  }
  int raw = 0;
  ::waitpid(child, &raw, 0);
  Spawned s;
  if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
    s.status = WIFEXITED(raw) && WEXITSTATUS(raw) == SKIPPED ? SKIPPED : -1;
    return s;
  }
  const nlohmann::json r = nlohmann::json::parse(read_file(result));
  s.status = r["status"];
  s.max_rss_kib = r["rss"];
  s.err = read_file(meta + "/stderr");
  return s;
}

class Runs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::fresh_test_directory("agvsim-runs-test");
    fs::create_directories(dir_ / "case");
    fs::create_directories(dir_ / "meta");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string at(const std::string& name) const { return (dir_ / "case" / name).string(); }
  std::string meta() const { return (dir_ / "meta").string(); }
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(dir_ / "case")) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  }
  fs::path dir_;
};

// An endless key file ends at the bound with a message, holding about the bound in memory.
TEST_F(Runs, AnEndlessKeyFileIsRefusedAtItsBound) {
  Spawned s = spawn({"--keys-file", "/dev/zero", "--json", at("out.json")}, meta(), true);
  std::string source = "/dev/zero";
  if (s.status == SKIPPED) {
    // No private /dev: an endless FIFO instead, fed here.
    source = at("endless");
    ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0);
    const pid_t feeder = ::fork();
    if (feeder == 0) {
      ::signal(SIGPIPE, SIG_DFL);
      const int w = ::open(source.c_str(), O_WRONLY);
      const std::string block(65536, 'a');
      while (::write(w, block.data(), block.size()) > 0) {
      }
      ::_exit(0);
    }
    s = spawn({"--keys-file", source, "--json", at("out.json")}, meta(), false);
    ::kill(feeder, SIGKILL);
    ::waitpid(feeder, nullptr, 0);
    fs::remove(source);
  }
  EXPECT_EQ(s.status, 2);
  EXPECT_EQ(s.err, "agvsim-run: --keys-file: '" + source + "' is longer than the limit of 67108864 bytes\n");
  EXPECT_LT(s.max_rss_kib, 512 * 1024) << "resident KiB";
  RecordProperty("max_rss_kib", std::to_string(s.max_rss_kib));
  EXPECT_TRUE(names().empty());
}

// A run killed while it waits for a FIFO's reader (its file outputs already in temporaries) replaces
// nothing; the next run that writes into that directory removes what it left.
TEST_F(Runs, TemporariesOfAKilledRunAreRemovedByTheNextRun) {
  write_file(at("out.json"), "old");
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  const pid_t run = ::fork();
  if (run == 0) {
    ::closefrom(3);
    ::execl(AGVSIM_RUN_PATH, AGVSIM_RUN_PATH, "--json", at("out.json").c_str(), "--svg", at("fifo").c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  bool waiting = false;
  for (int i = 0; i < 1000 && !waiting; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    waiting = names().size() == 3;
  }
  ::kill(run, SIGKILL);
  ::waitpid(run, nullptr, 0);
  ASSERT_TRUE(waiting) << "the run never reached its FIFO";
  const std::vector<std::string> left = names();
  EXPECT_EQ(left[0].rfind(".agvsim-partial-", 0), 0u) << left[0];
  EXPECT_EQ(read_file(at("out.json")), "old");

  const Spawned next = spawn({"--keys", "T", "--json", at("next.json")}, meta(), false);
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(names(), (std::vector<std::string>{"fifo", "next.json", "out.json"}));
}

}  // namespace
}  // namespace agv
