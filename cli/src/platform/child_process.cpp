/*
 * Runs a program to its end and collects what it writes on its two output streams. run_captured
 * makes one pipe per stream, spawns the child with the write ends on descriptors 1 and 2, closes
 * the parent's write ends, drains both pipes and then reaps the child. The order matters: waiting
 * before draining could block for good on a child that is stuck writing to a full pipe.
 */
#include "platform/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

extern char** environ;

namespace vantrel::cli::platform {

namespace {

// Both ends of a pipe, closed when the owner goes out of scope.
class Pipe {
 public:
  Pipe() {
    // Close-on-exec keeps the pipe's own descriptors out of the child. The copies that dup2 puts
    // on 1 and 2 do not carry the flag, so they survive the exec.
    if (::pipe2(ends_.data(), O_CLOEXEC) != 0) ends_ = {-1, -1};
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close_read();
    close_write();
  }
  bool ok() const { return ends_[0] >= 0; }
  int read_end() const { return ends_[0]; }
  int write_end() const { return ends_[1]; }
  void close_read() { close_end(0); }
  void close_write() { close_end(1); }

 private:
  void close_end(int which) {
    if (ends_[which] >= 0) ::close(ends_[which]);
    // The -1 stops the destructor from closing a number that may since belong to another
    // descriptor.
    ends_[which] = -1;
  }
  std::array<int, 2> ends_{-1, -1};
};

// Reads both pipes until each reaches its end; polling keeps a child that fills one pipe from stalling on it
// while the other is read.
void drain(Pipe& out, Pipe& err, CapturedRun& run) {
  std::array<pollfd, 2> fds{pollfd{out.read_end(), POLLIN, 0}, pollfd{err.read_end(), POLLIN, 0}};
  std::array<std::string*, 2> sinks{&run.standard_output, &run.standard_error};
  std::array<char, 65536> buffer;
  int open_count = 2;
  while (open_count > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (got > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // poll ignores negative descriptors, so a finished pipe drops out while the other is still
        // read.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

std::expected<CapturedRun, std::error_code> run_captured(std::span<const std::string> arguments) {
  if (arguments.empty()) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  Pipe out;
  Pipe err;
  if (!out.ok() || !err.ok()) return std::unexpected(std::error_code(errno, std::system_category()));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write_end(), 1);
  posix_spawn_file_actions_adddup2(&actions, err.write_end(), 2);

  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t child = 0;
  const int spawn_error = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawn_error != 0) return std::unexpected(std::error_code(spawn_error, std::system_category()));

  // A read meets end of file once no write end is open; with these two left open, drain would wait
  // for ever.
  out.close_write();
  err.close_write();
  CapturedRun run;
  drain(out, err, run);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that ran but exited with 1, or died of a signal, is a result with succeeded false, not
  // an error.
  run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace vantrel::cli::platform
