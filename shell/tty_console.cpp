#include "shell/tty_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace agv {

namespace {

bool is_utf8_or_ascii(std::string_view codeset) {
  return codeset.empty() || codeset == "UTF-8" || codeset == "utf-8" || codeset == "UTF8" ||
         codeset == "ANSI_X3.4-1968" || codeset == "ASCII";
}

iconv_t open_converter(std::string_view codeset) {
  if (is_utf8_or_ascii(codeset)) return reinterpret_cast<iconv_t>(-1);
  std::string target(codeset);
  target += "//TRANSLIT";
  return iconv_open(target.c_str(), "UTF-8");
}

std::string locale_codeset() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return {};
  std::string codeset = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  return codeset;
}

// Signals that would end or stop the process while the terminal is raw. They are held back during
// the wait and let through only after the terminal settings are restored. Those the caller already
// blocks stay the caller's business.
sigset_t held_signals(const sigset_t& already_blocked) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) {
    if (sigismember(&already_blocked, s) != 1) sigaddset(&set, s);
  }
  return set;
}

void restore_terminal(int fd, const termios& saved, int when) {
  while (tcsetattr(fd, when, &saved) != 0 && errno == EINTR) {
  }
}

}  // namespace

TtyConsole::TtyConsole(int in_fd, int out_fd) : TtyConsole(in_fd, out_fd, locale_codeset()) {}

TtyConsole::TtyConsole(int in_fd, int out_fd, std::string_view codeset)
    : in_fd_(in_fd), out_fd_(out_fd), converter_(open_converter(codeset)) {}

TtyConsole::~TtyConsole() {
  if (converter_ != reinterpret_cast<iconv_t>(-1)) iconv_close(converter_);
}

void TtyConsole::write_all(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(out_fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a console that cannot be written to loses the text, nothing else
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void TtyConsole::print(std::string_view utf8) {
  if (converter_ == reinterpret_cast<iconv_t>(-1)) {
    write_all(utf8.data(), utf8.size());
    return;
  }
  // Fixed buffer: the failure messages are printed from the key path, where nothing is allocated.
  std::array<char, 512> out{};
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  while (in_left > 0) {
    char* o = out.data();
    size_t o_left = out.size();
    const size_t r = iconv(converter_, &in, &in_left, &o, &o_left);
    write_all(out.data(), out.size() - o_left);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // Not representable or not valid UTF-8: one '?' for the sequence, then carry on.
      write_all("?", 1);
      do {
        ++in;
        --in_left;
      } while (in_left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
    }
  }
  char* o = out.data();
  size_t o_left = out.size();
  iconv(converter_, nullptr, nullptr, &o, &o_left);  // back to the initial shift state
  write_all(out.data(), out.size() - o_left);
}

int TtyConsole::read_key() {
  std::fflush(stdout);  // a piped stdout must show the guide before the wait
  termios probe{};
  if (isatty(in_fd_) && tcgetattr(in_fd_, &probe) == 0) return read_key_from_terminal();
  unsigned char c = 0;
  ssize_t n;
  do {
    n = read(in_fd_, &c, 1);  // read(2), not stdio: exactly one byte is taken from a pipe
  } while (n < 0 && errno == EINTR);
  return n == 1 ? c : -1;
}

int TtyConsole::read_key_from_terminal() {
  sigset_t previous;
  pthread_sigmask(SIG_SETMASK, nullptr, &previous);
  const sigset_t held = held_signals(previous);
  pthread_sigmask(SIG_BLOCK, &held, nullptr);
  const int sfd = signalfd(-1, &held, SFD_CLOEXEC);

  int key = -1;
  for (;;) {
    termios saved{};
    if (tcgetattr(in_fd_, &saved) != 0) break;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    restore_terminal(in_fd_, raw, TCSANOW);

    std::array<pollfd, 2> fds{pollfd{in_fd_, POLLIN, 0}, pollfd{sfd, POLLIN, 0}};
    const nfds_t count = sfd >= 0 ? 2 : 1;
    int ready;
    do {
      ready = poll(fds.data(), count, -1);
    } while (ready < 0 && errno == EINTR);

    if (ready > 0 && fds[0].revents != 0) {
      unsigned char c = 0;
      ssize_t n;
      do {
        n = read(in_fd_, &c, 1);
      } while (n < 0 && errno == EINTR);
      // TCSAFLUSH drops the rest of a multi-byte key such as ESC [ A, which would otherwise be
      // echoed by the shell after the program ends.
      restore_terminal(in_fd_, saved, TCSAFLUSH);
      key = n == 1 ? c : -1;
      break;
    }
    restore_terminal(in_fd_, saved, TCSANOW);
    if (ready <= 0) break;
    // A held signal is pending: with the terminal restored, let it take its normal effect (end the
    // process, stop it, or run the caller's handler). If the process lives on, wait again.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
  }

  if (sfd >= 0) close(sfd);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return key;
}

void ensure_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace agv
