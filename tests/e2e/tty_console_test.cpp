// The terminal console: one key without echo, settings restored on every way out, pipes read as is.
#include "shell/tty_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace agv {
namespace {

struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fd), 0); }
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  void close_write() {
    close(fd[1]);
    fd[1] = -1;
  }
  void write_text(const std::string& s) { ASSERT_EQ(write(fd[1], s.data(), s.size()), ssize_t(s.size())); }
  std::string read_available() {
    std::string out;
    char buf[256];
    pollfd p{fd[0], POLLIN, 0};
    while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
      const ssize_t n = read(fd[0], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, size_t(n));
    }
    return out;
  }
};

// A pseudo terminal in the cooked mode of an interactive shell (echo and line buffering on).
struct Pty {
  int master = -1, slave = -1;
  Pty() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios t{};
    tcgetattr(slave, &t);
    t.c_lflag |= ICANON | ECHO | ISIG;
    tcsetattr(slave, TCSANOW, &t);
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  tcflag_t lflag() const {
    termios t{};
    tcgetattr(slave, &t);
    return t.c_lflag;
  }
  std::string read_master() {
    std::string out;
    char buf[256];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 50) == 1 && (p.revents & POLLIN)) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, size_t(n));
    }
    return out;
  }
};

TEST(TtyConsole, PipedInputGivesOneByteAndLeavesTheRest) {
  Pipe in, out;
  TtyConsole console(in.fd[0], out.fd[1], "UTF-8");
  in.write_text("xy");
  EXPECT_EQ(console.read_key(), 'x');
  EXPECT_EQ(console.read_key(), 'y');
  in.close_write();
  EXPECT_EQ(console.read_key(), -1);
  EXPECT_EQ(console.read_key(), -1);  // end of input stays end of input, at once
}

TEST(TtyConsole, KeyCodesAboveAsciiComeBackUnsigned) {
  Pipe in, out;
  TtyConsole console(in.fd[0], out.fd[1], "UTF-8");
  in.write_text("\xff\x1b");
  EXPECT_EQ(console.read_key(), 0xff);
  EXPECT_EQ(console.read_key(), 27);
}

TEST(TtyConsole, EmptyOrClosedInputContinuesAtOnce) {
  Pipe out;
  {
    Pipe in;
    in.close_write();
    TtyConsole console(in.fd[0], out.fd[1], "UTF-8");
    EXPECT_EQ(console.read_key(), -1);
  }
  const int null_fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(null_fd, 0);
  TtyConsole from_null(null_fd, out.fd[1], "UTF-8");
  EXPECT_EQ(from_null.read_key(), -1);
  close(null_fd);
  TtyConsole from_closed(null_fd, out.fd[1], "UTF-8");  // now a closed descriptor
  EXPECT_EQ(from_closed.read_key(), -1);
}

TEST(TtyConsole, PrintsUtf8UnchangedAndInTheLocaleCodesetOtherwise) {
  const std::string title = "\n\n移動ロボット(AGV)の経路生成と運動シミュレーション";
  struct Case {
    const char* codeset;
    std::string expected;
  };
  const Case cases[] = {
      {"UTF-8", title},
      {"", title},
      {"ANSI_X3.4-1968", title},  // the C locale cannot show Japanese either way: keep the bytes
      // "\nテスト" in cp932
      {"CP932", "\n\x83\x65\x83\x58\x83\x67"},
  };
  for (const Case& c : cases) {
    Pipe out;
    TtyConsole console(-1, out.fd[1], c.codeset);
    console.print(c.codeset == std::string("CP932") ? "\nテスト" : title);
    EXPECT_EQ(out.read_available(), c.expected) << c.codeset;
  }
}

TEST(TtyConsole, UnrepresentableCharactersBecomeOneQuestionMarkEach) {
  Pipe out;
  TtyConsole console(-1, out.fd[1], "ISO-8859-1");
  console.print(
      "a\xe2\x98\x83"
      "b\xff"
      "c");  // a snowman, then a stray byte: neither is Latin-1
  EXPECT_EQ(out.read_available(), "a?b?c");
}

TEST(TtyConsole, ConversionOfLongTextIsNotCutAtTheBuffer) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "経路";
  Pipe out;
  TtyConsole console(-1, out.fd[1], "CP932");
  console.print(text);
  EXPECT_EQ(out.read_available().size(), 400u * 4u);  // two double-byte characters each time
}

TEST(TtyConsole, TerminalKeyIsNotEchoedAndSettingsComeBack) {
  Pty pty;
  const tcflag_t before = pty.lflag();
  TtyConsole console(pty.slave, pty.slave, "UTF-8");
  console.print("guide");
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(write(pty.master, "k", 1), 1);
  });
  const int key = console.read_key();  // no Enter: the raw terminal hands over the single key
  typist.join();
  EXPECT_EQ(key, 'k');
  EXPECT_EQ(pty.read_master(), "guide");  // and no "k" echoed after it
  EXPECT_EQ(pty.lflag(), before);
}

TEST(TtyConsole, RestOfAnEscapeSequenceIsDropped) {
  Pty pty;
  TtyConsole console(pty.slave, pty.slave, "UTF-8");
  ASSERT_EQ(write(pty.master, "\x1b[A", 3), 3);
  EXPECT_EQ(console.read_key(), 27);
  pollfd p{pty.slave, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 50), 0) << "'[A' left in the terminal's input";
  EXPECT_NE(pty.lflag() & ECHO, 0u);
}

// A child waits for the key on the terminal and is ended by a signal during the wait: the terminal
// must be back in its cooked mode afterwards, and the signal must still end the child.
TEST(TtyConsole, TerminatingSignalDuringTheWaitRestoresTheTerminal) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    Pty pty;
    const tcflag_t before = pty.lflag();
    Pipe ready;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TtyConsole console(pty.slave, pty.slave, "UTF-8");
      if (write(ready.fd[1], "r", 1) != 1) _exit(3);
      console.read_key();
      _exit(4);  // only reached if the signal did not end the wait
    }
    char r = 0;
    ASSERT_EQ(read(ready.fd[0], &r, 1), 1);
    // Wait until the child has put the terminal into raw mode, then signal it.
    for (int i = 0; i < 200 && (pty.lflag() & ECHO); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(pty.lflag() & ECHO, 0u) << "the child never went raw";
    kill(child, sig);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "signal " << sig << " status " << status;
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
    }
    EXPECT_EQ(pty.lflag(), before) << "signal " << sig;
  }
}

// An ignored signal must neither end the wait nor leave the terminal raw afterwards.
TEST(TtyConsole, IgnoredSignalKeepsWaitingForTheKey) {
  Pty pty;
  const tcflag_t before = pty.lflag();
  Pipe result;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGHUP, SIG_IGN);
    TtyConsole console(pty.slave, pty.slave, "UTF-8");
    const int key = console.read_key();
    const char k = static_cast<char>(key);
    _exit(write(result.fd[1], &k, 1) == 1 ? 0 : 3);
  }
  for (int i = 0; i < 200 && (pty.lflag() & ECHO); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(child, SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (int i = 0; i < 200 && (pty.lflag() & ECHO); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(write(pty.master, "q", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  char k = 0;
  ASSERT_EQ(read(result.fd[0], &k, 1), 1);
  EXPECT_EQ(k, 'q');
  EXPECT_EQ(pty.lflag(), before);
}

TEST(EnsureStandardDescriptors, ClosedStdinIsReopenedOnDevNull) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(STDIN_FILENO);
    ensure_standard_descriptors();
    const int next = open("/dev/null", O_RDONLY);  // stands for the X connection opened later
    TtyConsole console(STDIN_FILENO, STDOUT_FILENO, "UTF-8");
    _exit(next != STDIN_FILENO && console.read_key() == -1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace agv
