#include "selftest_client.hpp"
#include "tools/text_cut.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "text/utf8.hpp"


namespace tessel::mcp {

using tools::first_chars;
using tools::trim_blanks;
using tools::truncate_chars;

namespace {

constexpr std::size_t kReadBuffer = 8 * 1024;
constexpr std::size_t kTailLines = 2;
constexpr std::size_t kTailLineChars = 200;

std::string system_error_text(int error) { return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")"; }

// Calls `on_line` for each line of `fd` (line feed removed, a carriage return before it too) until the end,
// a read error, a line that is not UTF-8, or `on_line` answering false; then closes `fd`.
template <typename OnLine>
void read_lines(int fd, OnLine on_line) {
  std::string pending;
  char buffer[kReadBuffer];
  bool going = true;
  while (going) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t start = 0;
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
      std::string_view line(pending.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      start = end + 1;
      if (!text::is_valid_utf8(line) || !on_line(line)) {
        going = false;
        break;
      }
    }
    pending.erase(0, start);
  }
  ::close(fd);
}

void output_reader(int fd, std::shared_ptr<MessageChannel> channel) {
  read_lines(fd, [&channel](std::string_view line) {
    nlohmann::json message = nlohmann::json::parse(line, nullptr, false);
    // Banners, logs and half-written lines are not messages; the driver only waits for answers.
    if (!message.is_discarded()) channel->send(std::move(message));
    return true;
  });
  channel->close();
}

void error_reader(int fd, std::shared_ptr<StderrTail> tail) {
  read_lines(fd, [&tail](std::string_view line) {
    std::string echoed(line);
    echoed += '\n';
    std::fwrite(echoed.data(), 1, echoed.size(), stderr);
    std::fflush(stderr);
    const std::string_view meaningful = trim_blanks(line);
    if (meaningful.empty() || meaningful == "Caused by:") return true;
    std::lock_guard lock(tail->mutex);
    if (tail->lines.size() == kTailLines) tail->lines.pop_front();
    tail->lines.emplace_back(line);
    return true;
  });
}

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  void close_both() {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
    read_end = write_end = -1;
  }
};

// Close-on-exec, so the child inherits only the three ends the spawn moves onto its standard streams. The
// child's input is a socket pair rather than a pipe so that a write to a child that has gone away can ask for
// an error instead of SIGPIPE, without touching the process's signal dispositions.
std::expected<Pipe, int> make_pipe(bool for_input) {
  int fds[2];
  const int made = for_input ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) : ::pipe2(fds, O_CLOEXEC);
  if (made != 0) return std::unexpected(errno);
  // A socket pair has no direction; the first end is the child's.
  return Pipe{fds[0], fds[1]};
}

}  // namespace

void MessageChannel::send(nlohmann::json message) {
  {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
  }
  ready_.notify_one();
}

void MessageChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_one();
}

MessageChannel::Wait MessageChannel::receive(nlohmann::json& out, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  if (!ready_.wait_until(lock, deadline, [this] { return !messages_.empty() || closed_; })) return Wait::timed_out;
  if (messages_.empty()) return Wait::disconnected;
  out = std::move(messages_.front());
  messages_.pop_front();
  return Wait::message;
}

std::expected<std::unique_ptr<SelftestClient>, std::string> SelftestClient::start(
    const std::string& program, const std::vector<std::string>& arguments) {
  Pipe input, output, error;
  for (Pipe* pipe : {&input, &output, &error}) {
    auto made = make_pipe(pipe == &input);
    if (!made) {
      input.close_both();
      output.close_both();
      error.close_both();
      return std::unexpected(system_error_text(made.error()));
    }
    *pipe = *made;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.read_end, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output.write_end, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, error.write_end, STDERR_FILENO);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // No shell: every argument reaches the child as it stands.
  const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input.read_end);
  ::close(output.write_end);
  ::close(error.write_end);
  if (spawned != 0) {
    ::close(input.write_end);
    ::close(output.read_end);
    ::close(error.read_end);
    return std::unexpected(system_error_text(spawned));
  }
  std::unique_ptr<SelftestClient> client(new SelftestClient());
  client->child_ = pid;
  client->input_fd_ = input.write_end;
  // A reader that cannot start is the client's failure to start: the child is then killed and reaped by the
  // client's destructor, and the pipe the reader would have owned is closed here.
  try {
    client->error_reader_ = std::thread(error_reader, error.read_end, client->tail_);
  } catch (const std::system_error& refused) {
    ::close(error.read_end);
    ::close(output.read_end);
    return std::unexpected(system_error_text(refused.code().value()));
  }
  try {
    std::thread(output_reader, output.read_end, client->channel_).detach();
  } catch (const std::system_error& refused) {
    ::close(output.read_end);
    return std::unexpected(system_error_text(refused.code().value()));
  }
  return client;
}

SelftestClient::~SelftestClient() {
  if (!reaped_) ::kill(child_, SIGKILL);
  close_input();
  reap();
  if (error_reader_.joinable()) error_reader_.detach();
}

void SelftestClient::close_input() {
  if (input_fd_ >= 0) ::close(input_fd_);
  input_fd_ = -1;
}

void SelftestClient::reap() {
  if (reaped_) return;
  int status = 0;
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
}

std::expected<void, ChainedError> SelftestClient::send_json_line(const nlohmann::json& message) {
  std::string line = message.dump();
  line += '\n';
  std::string_view rest(line);
  while (!rest.empty()) {
    // A child that has gone away must come back as an error, not as SIGPIPE ending the driver.
    const ssize_t wrote = input_fd_ < 0 ? -1 : ::send(input_fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) {
      const int error = input_fd_ < 0 ? EBADF : errno;
      return std::unexpected(ChainedError{"write to child stdin failed (child exited?)", system_error_text(error)});
    }
    rest.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return {};
}

std::expected<nlohmann::json, ChainedError> SelftestClient::request(const std::string& method,
                                                                    const nlohmann::json& params) {
  const std::uint64_t id = ++next_id_;
  nlohmann::json message = nlohmann::json::object();
  message["id"] = id;
  message["jsonrpc"] = "2.0";
  message["method"] = method;
  message["params"] = params;
  if (auto sent = send_json_line(message); !sent) return std::unexpected(std::move(sent.error()));
  for (;;) {
    nlohmann::json answer;
    switch (channel_->receive(answer, std::chrono::steady_clock::now() + response_wait)) {
      case MessageChannel::Wait::timed_out:
        return std::unexpected(ChainedError{"no `" + method + "` response — child server unresponsive after " +
                                                std::to_string(response_wait.count()) + "s" + stderr_tail_text(false),
                                            std::nullopt});
      case MessageChannel::Wait::disconnected:
        return std::unexpected(
            ChainedError{"no `" + method + "` response — child server exited" + stderr_tail_text(true), std::nullopt});
      case MessageChannel::Wait::message:
        break;
    }
    if (!answer.is_object()) continue;
    const auto found = answer.find("id");
    if (found == answer.end() || !found->is_number_integer() || *found != id) continue;
    if (const auto error = answer.find("error"); error != answer.end()) {
      return std::unexpected(ChainedError{"`" + method + "` returned an error: " + error->dump(), std::nullopt});
    }
    const auto result = answer.find("result");
    return result == answer.end() ? nlohmann::json() : *result;
  }
}

std::string SelftestClient::stderr_tail_text(bool wait_for_exit) {
  if (wait_for_exit) {
    close_input();
    reap();
    if (error_reader_.joinable()) error_reader_.join();
  }
  std::lock_guard lock(tail_->mutex);
  if (tail_->lines.empty()) return " (child printed nothing to stderr)";
  std::string text = " — last stderr: ";
  for (std::size_t i = 0; i < tail_->lines.size(); ++i) {
    if (i > 0) text += " | ";
    text += truncate_chars(trim_blanks(tail_->lines[i]), kTailLineChars);
  }
  return text;
}

}  // namespace tessel::mcp
