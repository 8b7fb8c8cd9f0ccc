// The output writer on its own: what a commit leaves behind, and what a refused or failed one does not.
#include "io/output_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "io/input_files.h"
#include "tests/support/files.h"

namespace agv {
namespace {

namespace fs = std::filesystem;

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing::fresh_test_directory("agvsim-io-test"); }
  void TearDown() override { fs::remove_all(dir_); }

  std::string at(const std::string& name) const { return (dir_ / name).string(); }
  static void put(const std::string& path, const std::string& bytes) { testing::write_file(path, bytes); }
  static std::string get(const std::string& path) { return testing::read_file(path); }
  // Names in the directory that are not the given ones (temporaries left behind).
  std::vector<std::string> others(std::initializer_list<std::string> known) const {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string n = e.path().filename().string();
      if (std::find(known.begin(), known.end(), n) == known.end()) left.push_back(n);
    }
    return left;
  }

  fs::path dir_;
};

TEST_F(Outputs, ReplacedFilesKeepTheirModeAndLinksAreWrittenThrough) {
  put(at("secret"), "old");
  ::chmod(at("secret").c_str(), 0600);
  put(at("shared"), "old");
  fs::create_hard_link(at("shared"), at("other-name"));
  fs::create_symlink("made-by-link", at("dangling"));
  const std::string long_name(240, 'n');
  OutputFiles out;
  const std::string names[] = {"secret", "shared", "dangling", long_name, "new"};
  for (const std::string& n : names) out.set_bytes(out.add(at(n)), "new " + n);
  Refusal error;
  ASSERT_TRUE(out.commit(error)) << error.message;
  for (const std::string& n : {std::string("secret"), std::string("shared"), long_name, std::string("new")}) {
    EXPECT_EQ(get(at(n)), "new " + n);
  }
  EXPECT_EQ(fs::status(at("secret")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(get(at("other-name")), "new shared");  // the hard link still shares the file
  EXPECT_EQ(fs::hard_link_count(at("shared")), 2u);
  EXPECT_TRUE(fs::is_symlink(at("dangling")));
  EXPECT_EQ(get(at("made-by-link")), "new dangling");
  EXPECT_TRUE(
      others({"secret", "shared", "other-name", "dangling", "made-by-link", long_name, "new"}).empty());
}

TEST_F(Outputs, RefusedPlansWriteNothing) {
  fs::create_directory(at("dir"));
  put(at("file"), "old");
  fs::create_symlink("file", at("link"));
  struct Case {
    const char* name;
    std::vector<std::string> targets;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"empty name", {at("a"), ""}, "empty file name"},
      {"a directory", {at("a"), at("dir")}, "is a directory"},
      {"trailing slash", {at("a"), at("file") + "/"}, "names a directory"},
      {"missing parent", {at("a"), at("nowhere/x")}, "does not exist"},
      {"same file twice through a link", {at("file"), at("link")}, "are the same file"},
      {"same new file twice", {at("a"), at("dir/../a")}, "are the same file"},
      {"standard output twice", {"-", "/dev/stdout"}, "standard output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputFiles out;
    for (const std::string& t : c.targets) out.set_bytes(out.add(t), "new");
    Refusal error;
    EXPECT_FALSE(out.check(error));
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    EXPECT_EQ(error.code, RefusalCode::unwritable);
    EXPECT_FALSE(out.commit(error));
    EXPECT_EQ(get(at("file")), "old");
    EXPECT_FALSE(fs::exists(at("a")));
    EXPECT_TRUE(others({"dir", "file", "link"}).empty());
  }
}

// A stream that fails after the files were prepared (a pipe whose reader is gone): no file is replaced,
// a file rewritten in place gets its old bytes back, no temporary stays, and SIGPIPE does not end us.
TEST_F(Outputs, AFailedStreamLeavesEveryFileAsItWas) {
  put(at("plain"), "old plain");
  put(at("linked"), "old linked, longer than the new bytes");
  fs::create_hard_link(at("linked"), at("link2"));
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  ::close(p[0]);
  OutputFiles out;
  out.set_bytes(out.add(at("plain")), "new");
  out.set_bytes(out.add(at("linked")), "new");
  out.set_bytes(out.add(at("fresh")), "new");
  out.set_bytes(out.add("/dev/fd/" + std::to_string(p[1]), "--svg"), "to a pipe without reader");
  Refusal error;
  EXPECT_FALSE(out.commit(error));
  ::close(p[1]);
  EXPECT_NE(error.message.find("/dev/fd/"), std::string::npos) << error.message;
  EXPECT_NE(error.message.find("Broken pipe"), std::string::npos) << error.message;
  EXPECT_EQ(get(at("plain")), "old plain");
  EXPECT_EQ(get(at("linked")), "old linked, longer than the new bytes");
  EXPECT_FALSE(fs::exists(at("fresh")));
  EXPECT_TRUE(others({"plain", "linked", "link2"}).empty());
}

// A hard-linked file is rewritten in place with its old bytes held for a roll-back: past the limit it is
// refused before anything is written, so a huge (or sparse) file is never read into memory.
TEST_F(Outputs, AnInPlaceRewriteAboveTheLimitIsRefused) {
  put(at("big"), "");
  fs::resize_file(at("big"), static_cast<std::uintmax_t>(IN_PLACE_LIMIT) + 1);  // sparse
  fs::create_hard_link(at("big"), at("big-link"));
  OutputFiles out;
  out.set_bytes(out.add(at("fresh")), "new");
  out.set_bytes(out.add(at("big"), "--json"), "new");
  Refusal error;
  EXPECT_FALSE(out.commit(error));
  EXPECT_EQ(error.code, RefusalCode::too_large);
  EXPECT_EQ(error.message,
            "cannot write '" + at("big") +
                "': it has other hard links, so it would be rewritten in place, which holds its old bytes "
                "in memory, and it is larger than 64 MB");
  EXPECT_EQ(fs::file_size(at("big")), static_cast<std::uintmax_t>(IN_PLACE_LIMIT) + 1);
  EXPECT_FALSE(fs::exists(at("fresh")));
  // At the limit it is still rewritten, and the link shares the new bytes.
  fs::resize_file(at("big"), static_cast<std::uintmax_t>(IN_PLACE_LIMIT));
  ASSERT_TRUE(write_output(at("big"), "new", error)) << error.message;
  EXPECT_EQ(get(at("big-link")), "new");
}

// A temporary is locked while its run lives; one whose run died (process gone, lock free) is removed by
// the next commit there.
TEST_F(Outputs, TemporariesOfADeadRunAreCleanedAndALiveRunsAreNot) {
  const std::string dead = std::string(PARTIAL_FILE_PREFIX) + "999999-0";
  const std::string alive = std::string(PARTIAL_FILE_PREFIX) + "999999-1";
  const std::string lookalike = std::string(PARTIAL_FILE_PREFIX) + "notes";
  // A live run between creating its temporary and locking it.
  const std::string unlocked = std::string(PARTIAL_FILE_PREFIX) + std::to_string(::getppid()) + "-0";
  put(at(unlocked), "x");
  put(at(dead), "x");
  put(at(alive), "x");
  put(at(lookalike), "x");
  const int held = ::open(at(alive).c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  Refusal error;
  ASSERT_TRUE(write_output(at("out"), "bytes", error)) << error.message;
  ::close(held);
  EXPECT_FALSE(fs::exists(at(dead)));
  EXPECT_TRUE(fs::exists(at(alive)));
  EXPECT_TRUE(fs::exists(at(lookalike)));
  EXPECT_TRUE(fs::exists(at(unlocked)));
  EXPECT_EQ(get(at("out")), "bytes");
}

TEST_F(Outputs, BoundedReadsRefuseWhatIsTooLong) {
  put(at("keys"), "0123456789");
  std::string text = "kept:";
  Refusal error;
  EXPECT_TRUE(read_file_bounded(at("keys"), 10, text, error)) << error.message;
  EXPECT_EQ(text, "kept:0123456789");
  EXPECT_FALSE(read_file_bounded(at("keys"), 9, text, error));
  EXPECT_NE(error.message.find("limit"), std::string::npos);
  EXPECT_EQ(error.code, RefusalCode::too_large);
  EXPECT_EQ(text, "kept:0123456789");
  // A stream is read up to one byte past the bound, however long it would go on.
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  ASSERT_EQ(::write(p[1], "0123456789", 10), 10);
  text.clear();
  error = Refusal{};
  EXPECT_FALSE(read_file_bounded("/dev/fd/" + std::to_string(p[0]), 5, text, error));
  EXPECT_EQ(error.code, RefusalCode::too_large);
  EXPECT_TRUE(text.empty());
  ::close(p[0]);
  ::close(p[1]);
  EXPECT_FALSE(read_file_bounded(dir_.string(), 100, text, error));
  EXPECT_NE(error.message.find("directory"), std::string::npos);
  EXPECT_EQ(error.code, RefusalCode::unreadable);
}

}  // namespace
}  // namespace agv
