/*
 * Starts a program with its two output streams tied to pipes, reads both until they close, then
 * waits for the child and reports its exit status. Control stays in one blocking call: the pipes
 * are made first, the spawn hands their write ends to the child, and a poll loop gathers the
 * output. Failures before the child runs come back as error text, while a child that ran and
 * failed is told by its exit status.
 */
#include "server/support/os_error.hpp"
#include "server/support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>


namespace ferrule::support {
namespace {

// Owns both ends of a pipe; -1 marks an end that is not open or was closed early, so every early
// return releases what is still held and nothing is closed twice.
struct Pipe {
  int read = -1, write = -1;
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

}  // namespace

std::expected<ProgramOutput, std::string> run_program(const std::vector<std::string>& argv, std::size_t output_limit,
                                                      const std::vector<std::string>* environment) {
  if (argv.empty()) return std::unexpected(std::string("no program named"));
  Pipe out, err;
  int fds[2];
  // Close-on-exec keeps these descriptors out of other programs started meanwhile; the copies that
  // dup2 makes as 1 and 2 in the child stay open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(support::os_error_text(errno));
  out.read = fds[0], out.write = fds[1];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(support::os_error_text(errno));
  err.read = fds[0], err.write = fds[1];

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child finds end of file on its standard input at once instead of reading from this
  // process's own.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow the strings of `argv`, which must stay unchanged until the spawn; the null
  // entry ends the list.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> environment_entries;
  if (environment != nullptr) {
    environment_entries.reserve(environment->size() + 1);
    for (const std::string& entry : *environment) environment_entries.push_back(const_cast<char*>(entry.c_str()));
    environment_entries.push_back(nullptr);
  }
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(),
                                     environment != nullptr ? environment_entries.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself. Once the child runs, the write ends held here
  // must be closed, or the reads below would never see end of file.
  if (spawned != 0) return std::unexpected(support::os_error_text(spawned));
  ::close(out.write), out.write = -1;
  ::close(err.write), err.write = -1;

  ProgramOutput result;
  // Both streams are watched together: reading one to its end first could leave the child blocked
  // on the other's full pipe.
  std::array<pollfd, 2> polls{pollfd{out.read, POLLIN, 0}, pollfd{err.read, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  char buffer[65536];
  int open_streams = 2;
  while (open_streams > 0) {
    if (::poll(polls.data(), polls.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < polls.size(); ++i) {
      if (polls[i].fd < 0 || polls[i].revents == 0) continue;
      // Any event leads to a read, a hang-up included, since data may still be waiting; the read
      // then returns 0 when the stream is drained.
      const ssize_t n = ::read(polls[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        // With a limit of 100 and 90 bytes held, a read of 30 leaves room for 10 and drops 20;
        // later reads find room 0 and are dropped whole.
        const std::size_t room = output_limit - std::min(output_limit, sinks[i]->size());
        sinks[i]->append(buffer, std::min(room, static_cast<std::size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        // poll skips negative descriptors, so a finished stream raises no more events; Pipe still
        // closes the real one.
        polls[i].fd = -1;
        --open_streams;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace ferrule::support
