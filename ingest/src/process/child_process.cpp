/*
 * Starts child programs with posix_spawnp, collects what they print through pipes and turns their
 * wait status into results. Both run functions follow the same order: create the pipes, spawn,
 * close the parent's copies of the ends handed to the child, drain the error and output pipes to
 * their end, and only then wait. That order matters, because a pipe reports its end only once no
 * process holds its write end, and a child blocked on a full pipe would never exit. Failures of
 * the system calls come back as error codes, while a child that ran and exited non-zero is an
 * ordinary result.
 */
#include "process/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "text/utf8.hpp"


namespace vantrel::ingest::process {

namespace {

// Both ends of a pipe, closed when the owner goes out of scope. Both ends are close-on-exec: a child gets
// only the ends its spawn actions duplicate onto its standard streams.
class Pipe {
 public:
  // On failure both ends are -1, which is why ok() needs to test only one of them.
  Pipe() {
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
    // The -1 makes a second close a no-op, so the destructor can follow an explicit close without
    // closing a descriptor number that has since been reused.
    ends_[which] = -1;
  }
  std::array<int, 2> ends_{-1, -1};
};

// Spawn actions freed when the owner goes out of scope.
class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions& null_stream(int stream, int flags) {
    posix_spawn_file_actions_addopen(&actions_, stream, "/dev/null", flags, 0);
    return *this;
  }
  // The copy made by dup2 does not inherit close-on-exec, so the stream stays open in the new
  // program while the original pipe end closes at exec.
  SpawnActions& stream_from(int fd, int stream) {
    posix_spawn_file_actions_adddup2(&actions_, fd, stream);
    return *this;
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// The pointers borrow the strings' storage, so the strings must outlive the list and stay
// unchanged. Two texts give three entries, the last being the null that ends the list.
std::vector<char*> c_strings(std::span<const std::string> texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

std::expected<pid_t, std::error_code> spawn(std::span<const std::string> arguments, const SpawnActions& actions,
                                            char* const* environment) {
  if (arguments.empty()) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  const std::vector<char*> argv = c_strings(arguments);
  pid_t child = 0;
  const int spawn_error = ::posix_spawnp(&child, argv[0], actions.get(), nullptr, argv.data(), environment);
  // posix_spawnp returns its error number instead of setting errno, so the code is built from the
  // return value.
  if (spawn_error != 0) return std::unexpected(std::error_code(spawn_error, std::system_category()));
  return child;
}

std::expected<ExitStatus, std::error_code> wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    // A signal handler can interrupt the wait while the child is still running; only other errors
    // end the loop.
    if (errno != EINTR) return std::unexpected(std::error_code(errno, std::system_category()));
  }
  return ExitStatus(status);
}

// Reads every pipe until each reaches its end; polling keeps a child that fills one pipe from stalling on it
// while another is read.
template <std::size_t N>
void drain(const std::array<int, N>& read_ends, const std::array<std::string*, N>& sinks) {
  std::array<pollfd, N> fds{};
  for (std::size_t i = 0; i < N; ++i) fds[i] = pollfd{read_ends[i], POLLIN, 0};
  std::array<char, 65536> buffer;
  std::size_t open_count = N;
  while (open_count > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t i = 0; i < N; ++i) {
      // poll skips negative descriptors and reports no events for them, so a finished pipe stays
      // in its slot and the indexes of fds and sinks keep matching.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      // Any event leads to a read, including a hang-up without data: the read returns what is left
      // in the pipe and, on a later round, 0 for its end.
      const ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (got > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // Reached at the end of the pipe or on a read error other than an interruption; an
        // interrupted read leaves the pipe open for the next round.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

// The entries as the null-terminated list that spawning takes, or the process's own environment.
std::vector<char*> environment_list(const std::vector<std::string>* environment) {
  if (environment == nullptr) return {};
  return c_strings(*environment);
}

// An empty list stands for "none given". An environment given with no entries still holds the
// terminating null, so it is not empty here and the child starts with no variables.
char* const* environment_or_own(std::vector<char*>& list) { return list.empty() ? environ : list.data(); }

}  // namespace

std::string output_text(std::string_view bytes) {
  std::string text = tessel::text::utf8_lossy(bytes);
  // Taking unsigned char keeps bytes above 127 from reaching isspace as negative values, for which
  // its behaviour is undefined.
  const auto is_space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && is_space(static_cast<unsigned char>(text.back()))) text.pop_back();
  const auto first = std::find_if_not(text.begin(), text.end(), is_space);
  text.erase(text.begin(), first);
  return text;
}

// The exit code is meaningful only after a normal exit, so that is tested first; a child ended by
// a signal never counts as success.
bool ExitStatus::success() const { return WIFEXITED(wait_status_) && WEXITSTATUS(wait_status_) == 0; }

std::string ExitStatus::text() const {
  if (WIFSIGNALED(wait_status_)) {
    const int signal = WTERMSIG(wait_status_);
    std::string text = "signal: " + std::to_string(signal);
    // The abbreviation comes without its prefix, "KILL" for 9, and is null for a number without a
    // name, in which case the text stays "signal: N".
    if (const char* name = ::sigabbrev_np(signal)) text += std::string(" (SIG") + name + ")";
    return text;
  }
  return "exit status: " + std::to_string(WEXITSTATUS(wait_status_));
}

std::expected<CapturedRun, std::error_code> run_captured(std::span<const std::string> arguments,
                                                         const std::vector<std::string>* environment) {
  Pipe out;
  Pipe err;
  if (!out.ok() || !err.ok()) return std::unexpected(std::error_code(errno, std::system_category()));
  SpawnActions actions;
  actions.null_stream(0, O_RDONLY).stream_from(out.write_end(), 1).stream_from(err.write_end(), 2);

  std::vector<char*> environment_entries = environment_list(environment);
  const auto child = spawn(arguments, actions, environment_or_own(environment_entries));
  if (!child) return std::unexpected(child.error());

  // While the parent held these write ends, the pipes would never report their end and the drain
  // below would not return.
  out.close_write();
  err.close_write();
  CapturedRun run;
  drain<2>({out.read_end(), err.read_end()}, {&run.standard_output, &run.standard_error});
  auto status = wait_for(*child);
  if (!status) return std::unexpected(status.error());
  run.status = *status;
  run.succeeded = status->success();
  return run;
}

std::expected<PipelineRun, PipelineFailure> run_pipeline(std::span<const std::string> producer,
                                                         std::span<const std::string> consumer,
                                                         const std::vector<std::string>* producer_environment) {
  const auto failed = [](PipelineStep step, std::error_code error) {
    return std::unexpected(PipelineFailure{step, error});
  };
  Pipe joint;
  Pipe producer_err;
  Pipe consumer_err;
  // No child exists yet, so a failure to create any of the three pipes is reported as the
  // producer's start.
  if (!joint.ok() || !producer_err.ok() || !consumer_err.ok()) {
    return failed(PipelineStep::ProducerStart, std::error_code(errno, std::system_category()));
  }
  SpawnActions producer_actions;
  producer_actions.null_stream(0, O_RDONLY)
      .stream_from(joint.write_end(), 1)
      .stream_from(producer_err.write_end(), 2);
  std::vector<char*> producer_entries = environment_list(producer_environment);
  auto producer_child = spawn(producer, producer_actions, environment_or_own(producer_entries));
  if (!producer_child) return failed(PipelineStep::ProducerStart, producer_child.error());
  joint.close_write();
  producer_err.close_write();

  SpawnActions consumer_actions;
  consumer_actions.stream_from(joint.read_end(), 0)
      .null_stream(1, O_WRONLY)
      .stream_from(consumer_err.write_end(), 2);
  auto consumer_child = spawn(consumer, consumer_actions, environ);
  // Closed before the result is checked, so that on both paths a producer still writing is not
  // kept waiting by a reader that never reads.
  joint.close_read();
  consumer_err.close_write();
  if (!consumer_child) {
    // The producer meets a closed pipe and ends; it is reaped so that no zombie outlives the call.
    PipelineRun ignored;
    drain<1>({producer_err.read_end()}, {&ignored.producer_error});
    (void)wait_for(*producer_child);
    return failed(PipelineStep::ConsumerStart, consumer_child.error());
  }

  PipelineRun run;
  drain<2>({producer_err.read_end(), consumer_err.read_end()}, {&run.producer_error, &run.consumer_error});
  auto consumer_status = wait_for(*consumer_child);
  if (!consumer_status) {
    (void)wait_for(*producer_child);
    // The producer has been waited for by now as well, so this early return leaves it reaped; its
    // own status is dropped in favour of the consumer's error.
    return failed(PipelineStep::ConsumerWait, consumer_status.error());
  }
  run.consumer_status = *consumer_status;
  auto producer_status = wait_for(*producer_child);
  if (!producer_status) return failed(PipelineStep::ProducerWait, producer_status.error());
  run.producer_status = *producer_status;
  return run;
}

}  // namespace vantrel::ingest::process
