#include "io/output_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "io/descriptors.h"

namespace agv {

namespace {

constexpr int MAX_LINK_HOPS = 40;

enum class Kind {
  descriptor,  // an open descriptor of this process: written in place, never opened or closed
  stream,      // a FIFO or a device: opened without truncation and written in place
  replace,     // a regular file (existing or new): temporary, then rename
  in_place,    // a regular file that a rename would harm: rewritten in place, old bytes kept
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string errno_text(int e) { return std::strerror(e); }

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool all_digits(const std::string& s) {
  return !s.empty() && s.size() < 10 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A directory of this process's descriptors: /proc/PID/fd or /proc/PID/task/TID/fd (what /dev/fd,
// /proc/self/fd and /proc/thread-self/fd resolve to).
bool is_own_fd_directory(const std::string& dir) {
  const std::string own = "/proc/" + std::to_string(::getpid());
  if (dir == own + "/fd") return true;
  const std::string task = own + "/task/";
  if (dir.rfind(task, 0) != 0 || dir.size() < task.size() + 4) return false;
  const std::string rest = dir.substr(task.size());
  const std::size_t slash = rest.find('/');
  return slash != std::string::npos && all_digits(rest.substr(0, slash)) && rest.substr(slash) == "/fd";
}

// Writes all of `bytes` to `fd` at its offset; waits when the descriptor is non-blocking and full.
int write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else {
      return n < 0 ? errno : EIO;
    }
  }
  return 0;
}

int pwrite_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 ? errno : EIO;
    }
  }
  return 0;
}

int read_whole(int fd, std::string& out) {
  out.clear();
  char buf[65536];
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    out.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
}

// fsync where the kind of file allows it: pipes, sockets and some devices cannot be synced.
int sync_if_possible(int fd) {
  if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP) return 0;
  return errno;
}

// Holds SIGPIPE back while streams are written, so that a reader that left gives EPIPE (reported)
// instead of ending the process silently; a SIGPIPE raised meanwhile is consumed.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old_);
  }
  ~SigpipeHeld() {
    if (!was_pending_) {
      sigset_t pipe_only;
      sigemptyset(&pipe_only);
      sigaddset(&pipe_only, SIGPIPE);
      const timespec zero{0, 0};
      while (sigtimedwait(&pipe_only, nullptr, &zero) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t old_;
  bool was_pending_ = false;
};

}  // namespace

struct Target {
  std::string path;  // as given
  std::string label;
  std::string bytes;

  Kind kind = Kind::replace;
  bool exists = false;
  struct stat st {};  // of the existing file or the descriptor
  std::string where;  // the resolved path (new files: resolved directory + name)
  int fd = -1;        // Kind::descriptor: the descriptor written, not owned
  UniqueFd dir;       // files: their directory
  std::string name;   // files: the name in it

  // Commit state.
  UniqueFd temp;
  std::string temp_name;  // non-empty while the temporary exists under this name
  UniqueFd file;          // in-place file, open for reading and writing
  std::string old_bytes;
  bool rewritten = false;  // in-place file holds the new bytes: write the old ones back on failure
};

struct OutputFiles::Impl {
  std::vector<Target> targets;
  bool checked = false;
  unsigned next_temp = 0;

  std::string name_of(const Target& t) const {
    if (t.kind == Kind::descriptor && t.fd == STDOUT_FILENO) return "standard output";
    if (t.kind == Kind::descriptor && t.fd == STDERR_FILENO) return "standard error";
    return quoted(t.path);
  }

  bool resolve(Target& t, Refusal& refusal);
  bool resolve_descriptor(Target& t, int fd, Refusal& refusal);
  void clean_stale_temporaries(const Target& t);
  bool make_temporary(Target& t, Refusal& refusal);
  bool write_in_place(Target& t, Refusal& refusal);
  bool write_stream(Target& t, Refusal& refusal);
  void roll_back();
};

bool OutputFiles::Impl::resolve_descriptor(Target& t, int fd, Refusal& refusal) {
  t.kind = Kind::descriptor;
  t.fd = fd;
  t.exists = true;
  const std::string what = fd == STDOUT_FILENO   ? "standard output"
                           : fd == STDERR_FILENO ? "standard error"
                                                 : "descriptor " + std::to_string(fd);
  if (::fstat(fd, &t.st) != 0)
    return refuse(refusal, RefusalCode::unwritable,
                  "cannot write " + quoted(t.path) + ": " + what + " is closed");
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
    return refuse(refusal, RefusalCode::unwritable,
                  "cannot write " + quoted(t.path) + ": " + what + " is not open for writing");
  return true;
}

bool OutputFiles::Impl::resolve(Target& t, Refusal& refusal) {
  if (t.path.empty())
    return refuse(refusal, RefusalCode::unwritable,
                  (t.label.empty() ? std::string("output") : t.label) + ": empty file name");
  if (t.path == "-") return resolve_descriptor(t, STDOUT_FILENO, refusal);
  const std::string cannot = "cannot write " + quoted(t.path) + ": ";
  std::string p = t.path;
  for (int hop = 0; hop <= MAX_LINK_HOPS; ++hop) {
    const std::size_t slash = p.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
      return refuse(refusal, RefusalCode::unwritable, cannot + "it names a directory");
    char* real = ::realpath(parent.c_str(), nullptr);
    if (real == nullptr) {
      const int e = errno;
      return refuse(refusal, RefusalCode::unwritable,
                    cannot + (e == ENOENT    ? "its directory " + quoted(parent) + " does not exist"
                              : e == ENOTDIR ? quoted(parent) + " is not a directory"
                                             : errno_text(e)));
    }
    const std::string dir(real);
    std::free(real);
    if (is_own_fd_directory(dir) && all_digits(name))
      return resolve_descriptor(t, std::atoi(name.c_str()), refusal);

    t.dir = open_fd(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!t.dir) t.dir = open_fd(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!t.dir) return refuse(refusal, RefusalCode::unwritable, cannot + errno_text(errno));
    t.name = name;
    t.where = (dir == "/" ? "" : dir) + "/" + name;
    if (::fstatat(t.dir.get(), name.c_str(), &t.st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return refuse(refusal, RefusalCode::unwritable, cannot + errno_text(errno));
      // A new file: its directory must take it.
      if (::faccessat(t.dir.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return refuse(refusal, RefusalCode::unwritable,
                      cannot + "cannot create a file in " + quoted(dir) + ": " + errno_text(errno));
      t.kind = Kind::replace;
      t.exists = false;
      return true;
    }
    if (S_ISLNK(t.st.st_mode)) {
      std::vector<char> link(PATH_MAX + 1);
      const ssize_t n = ::readlinkat(t.dir.get(), name.c_str(), link.data(), link.size());
      if (n < 0 || static_cast<std::size_t>(n) >= link.size())
        return refuse(refusal, RefusalCode::unwritable,
                      cannot + (n < 0 ? errno_text(errno) : "link target too long"));
      const std::string to(link.data(), static_cast<std::size_t>(n));
      p = to.front() == '/' ? to : (dir == "/" ? "" : dir) + "/" + to;
      t.dir.reset();
      continue;
    }
    t.exists = true;
    if (S_ISDIR(t.st.st_mode)) return refuse(refusal, RefusalCode::unwritable, cannot + "it is a directory");
    if (!S_ISREG(t.st.st_mode) && !S_ISFIFO(t.st.st_mode) && !S_ISCHR(t.st.st_mode) &&
        !S_ISBLK(t.st.st_mode)) {
      return refuse(refusal, RefusalCode::unwritable, cannot + "it is neither a file, a FIFO nor a device");
    }
    if (::faccessat(t.dir.get(), name.c_str(), W_OK, AT_EACCESS) != 0)
      return refuse(refusal, RefusalCode::unwritable, cannot + errno_text(errno));
    // The process's own standard output or error: written through the descriptor the shell opened,
    // so that ">>" appends and ">" keeps the offset.
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      struct stat s {};
      if (::fstat(fd, &s) == 0 && same_file(s, t.st)) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
          t.dir.reset();
          t.kind = Kind::descriptor;
          t.fd = fd;
          return true;
        }
      }
    }
    if (S_ISREG(t.st.st_mode)) {
      // A rename would cut a hard link off from the new bytes.
      t.kind = t.st.st_nlink > 1 ? Kind::in_place : Kind::replace;
    } else {
      t.kind = Kind::stream;
    }
    return true;
  }
  return refuse(refusal, RefusalCode::unwritable, cannot + errno_text(ELOOP));
}

// Removes temporaries that a run which died left in this target's directory: its process is gone and
// nothing holds the lock that a live run keeps on each of its temporaries.
void OutputFiles::Impl::clean_stale_temporaries(const Target& t) {
  UniqueFd list = open_fd_at(t.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!list) return;
  DIR* d = ::fdopendir(list.release());
  if (d == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n.rfind(PARTIAL_FILE_PREFIX, 0) != 0) continue;
    const std::string rest = n.substr(PARTIAL_FILE_PREFIX.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string::npos || !all_digits(rest.substr(0, dash)) || !all_digits(rest.substr(dash + 1)))
      continue;
    // A run that still lives may be between creating its temporary and locking it.
    const pid_t owner = static_cast<pid_t>(std::atol(rest.substr(0, dash).c_str()));
    if (::kill(owner, 0) == 0 || errno == EPERM) continue;
    stale.push_back(n);
  }
  ::closedir(d);
  for (const std::string& n : stale) {
    UniqueFd f = open_fd_at(t.dir.get(), n.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (!f) continue;
    struct stat opened {
    }, named{};
    if (::fstat(f.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
    if (::flock(f.get(), LOCK_EX | LOCK_NB) != 0) continue;  // its run is still alive
    if (::fstatat(t.dir.get(), n.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(opened, named)) {
      ::unlinkat(t.dir.get(), n.c_str(), 0);
    }
  }
}

namespace {

// A file rewritten in place keeps its old bytes in memory for the roll-back, so only up to the limit.
bool in_place_allowed(const Target& t, const char* why, Refusal& refusal) {
  if (t.st.st_size <= IN_PLACE_LIMIT) return true;
  return refuse(
      refusal, RefusalCode::too_large,
      "cannot write " + quoted(t.path) + ": " + why + ", so it would be rewritten in place, which holds " +
          "its old bytes in memory, and it is larger than " + std::to_string(IN_PLACE_LIMIT >> 20) + " MB");
}

}  // namespace

bool OutputFiles::Impl::make_temporary(Target& t, Refusal& refusal) {
  // A short name of its own, so that a target name of any legal length still has a temporary.
  const mode_t create_mode = t.exists ? 0600 : 0666;  // the umask applies to a new file's mode
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string n =
        std::string(PARTIAL_FILE_PREFIX) + std::to_string(::getpid()) + "-" + std::to_string(next_temp++);
    t.temp =
        open_fd_at(t.dir.get(), n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, create_mode);
    if (t.temp) {
      t.temp_name = std::move(n);
      break;
    }
    if (errno == EEXIST) continue;
    const int e = errno;
    if (t.exists && (e == EACCES || e == EPERM || e == EROFS)) {
      // The directory takes no new file but the file itself is writable: rewrite it in place.
      t.kind = Kind::in_place;
      return in_place_allowed(t, "its directory takes no new file", refusal);
    }
    return refuse(
        refusal, RefusalCode::unwritable,
        "cannot write " + quoted(t.path) + ": cannot create a temporary beside it: " + errno_text(e));
  }
  if (!t.temp)
    return refuse(refusal, RefusalCode::unwritable,
                  "cannot write " + quoted(t.path) + ": cannot create a temporary beside it");
  ::flock(t.temp.get(), LOCK_EX);
  if (t.exists) {
    // The owner first: changing it clears set-id bits, which the mode then restores.
    if (::fchown(t.temp.get(), t.st.st_uid, t.st.st_gid) != 0) {
      // Not permitted for another user's file: the file becomes the writer's, as any editor makes it.
    }
    ::fchmod(t.temp.get(), t.st.st_mode & 07777);
  }
  int e = write_all(t.temp.get(), t.bytes);
  if (e == 0) e = sync_if_possible(t.temp.get());
  if (e != 0)
    return refuse(refusal, RefusalCode::unwritable, "cannot write " + quoted(t.path) + ": " + errno_text(e));
  return true;
}

bool OutputFiles::Impl::write_in_place(Target& t, Refusal& refusal) {
  const std::string cannot = "cannot write " + quoted(t.path) + ": ";
  t.file = open_fd_at(t.dir.get(), t.name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (!t.file) return refuse(refusal, RefusalCode::unwritable, cannot + errno_text(errno));
  int e = read_whole(t.file.get(), t.old_bytes);
  if (e != 0) return refuse(refusal, RefusalCode::unwritable, cannot + errno_text(e));
  // Reserve the blocks first, so that the rewrite cannot run out of room half way; and the old bytes
  // fit in them again should they have to be written back.
  const off_t need = static_cast<off_t>(std::max(t.bytes.size(), t.old_bytes.size()));
  if (need > 0 && ::fallocate(t.file.get(), FALLOC_FL_KEEP_SIZE, 0, need) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    return refuse(refusal, RefusalCode::unwritable, cannot + errno_text(errno));
  }
  t.rewritten = true;
  e = pwrite_all(t.file.get(), t.bytes);
  if (e == 0 && ::ftruncate(t.file.get(), static_cast<off_t>(t.bytes.size())) != 0) e = errno;
  if (e == 0) e = sync_if_possible(t.file.get());
  if (e != 0) return refuse(refusal, RefusalCode::unwritable, cannot + errno_text(e));
  return true;
}

bool OutputFiles::Impl::write_stream(Target& t, Refusal& refusal) {
  int fd = t.fd;
  UniqueFd opened;
  if (t.kind == Kind::stream) {
    // No O_TRUNC and no O_CREAT: a device or FIFO is only ever written. A FIFO waits for its reader.
    opened = open_fd(t.where.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (!opened)
      return refuse(refusal, RefusalCode::unwritable,
                    "cannot write " + quoted(t.path) + ": " + errno_text(errno));
    fd = opened.get();
  }
  int e = write_all(fd, t.bytes);
  if (e == 0 && S_ISREG(t.st.st_mode)) e = sync_if_possible(fd);
  if (e == 0 && opened && ::close(opened.release()) != 0) e = errno;
  if (e != 0)
    return refuse(refusal, RefusalCode::unwritable, "cannot write " + name_of(t) + ": " + errno_text(e));
  return true;
}

void OutputFiles::Impl::roll_back() {
  for (Target& t : targets) {
    if (!t.temp_name.empty()) {
      ::unlinkat(t.dir.get(), t.temp_name.c_str(), 0);  // created by this run
      t.temp_name.clear();
    }
    t.temp.reset();
    if (t.rewritten && t.file) {
      pwrite_all(t.file.get(), t.old_bytes);
      if (::ftruncate(t.file.get(), static_cast<off_t>(t.old_bytes.size())) == 0) ::fsync(t.file.get());
      t.rewritten = false;
    }
    t.file.reset();
  }
}

OutputFiles::OutputFiles() : impl_(std::make_unique<Impl>()) {}

OutputFiles::~OutputFiles() { impl_->roll_back(); }

std::size_t OutputFiles::add(std::string path, std::string label) {
  Target t;
  t.path = std::move(path);
  t.label = std::move(label);
  impl_->targets.push_back(std::move(t));
  impl_->checked = false;
  return impl_->targets.size() - 1;
}

void OutputFiles::set_bytes(std::size_t target, std::string bytes) {
  impl_->targets.at(target).bytes = std::move(bytes);
}

bool OutputFiles::check(Refusal& refusal) {
  std::vector<Target>& ts = impl_->targets;
  for (Target& t : ts) {
    if (!impl_->resolve(t, refusal)) return false;
    if (t.kind == Kind::in_place && !in_place_allowed(t, "it has other hard links", refusal)) return false;
  }
  for (std::size_t i = 0; i < ts.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const bool same = ts[i].exists && ts[j].exists
                            ? same_file(ts[i].st, ts[j].st)
                            : !ts[i].exists && !ts[j].exists && ts[i].where == ts[j].where;
      if (!same) continue;
      auto named = [](const Target& t) { return (t.label.empty() ? "" : t.label + " ") + quoted(t.path); };
      std::string message = named(ts[j]) + " and " + named(ts[i]) + " are the same file";
      if (ts[i].kind == Kind::descriptor && ts[i].fd <= STDERR_FILENO)
        message += " (" + impl_->name_of(ts[i]) + ")";
      return refuse(refusal, RefusalCode::unwritable, std::move(message));
    }
  }
  impl_->checked = true;
  return true;
}

bool OutputFiles::commit(Refusal& refusal) {
  if (!impl_->checked && !check(refusal)) return false;
  impl_->checked = false;  // the descriptors and temporaries are used up below
  std::vector<Target>& ts = impl_->targets;
  SigpipeHeld sigpipe;
  auto fail = [&] {
    impl_->roll_back();
    return false;
  };
  // 1. Every replaced file into its temporary, on disk. Nothing visible has changed yet.
  for (Target& t : ts) {
    if (t.kind != Kind::replace) continue;
    impl_->clean_stale_temporaries(t);
    if (!impl_->make_temporary(t, refusal)) return fail();
  }
  // 2. Files that are rewritten in place; their old bytes are kept for a roll-back.
  for (Target& t : ts) {
    if (t.kind == Kind::in_place && !impl_->write_in_place(t, refusal)) return fail();
  }
  // 3. Streams, in plan order: they cannot be taken back, so they go after everything that can.
  for (Target& t : ts) {
    if ((t.kind == Kind::descriptor || t.kind == Kind::stream) && !impl_->write_stream(t, refusal))
      return fail();
  }
  // 4. Every output was written: the temporaries replace their targets.
  for (Target& t : ts) {
    if (t.kind != Kind::replace) continue;
    if (::renameat(t.dir.get(), t.temp_name.c_str(), t.dir.get(), t.name.c_str()) != 0) {
      std::string message = "cannot replace " + quoted(t.path) + ": " + errno_text(errno);
      if (&t !=
          &*std::find_if(ts.begin(), ts.end(), [](const Target& u) { return u.kind == Kind::replace; })) {
        message += " (the files before it were already replaced)";
      }
      refuse(refusal, RefusalCode::unwritable, std::move(message));
      return fail();
    }
    t.temp_name.clear();
  }
  for (Target& t : ts) {
    if (t.kind == Kind::replace) ::fsync(t.dir.get());  // the renames themselves
    t.temp.reset();
    t.file.reset();
    t.rewritten = false;
    t.dir.reset();
  }
  return true;
}

bool write_output(const std::string& path, std::string_view bytes, Refusal& refusal) {
  OutputFiles out;
  out.set_bytes(out.add(path), std::string(bytes));
  return out.commit(refusal);
}

}  // namespace agv
