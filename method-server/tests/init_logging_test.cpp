/*
 * Checks which lines reach standard error, and in what form, for different values of SPDLOG_LEVEL.
 * Each test gives stderr_of_child a filter and a function without captures; the function sets up
 * logging and emits lines, and the test searches the returned text for what must and must not be
 * there. The filter is in the environment before the function runs, so the first init_logging call
 * already finds it.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "server/support/logging.hpp"

namespace ferrule::log {
namespace {

// init_logging installs a process-wide receiver, so each case runs in a child process of its own and the
// parent reads what the child wrote to standard error.
std::string stderr_of_child(const char* filter, void (*body)()) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[0]);
    // The change is made in the child only, so the parent's environment stays as it was. A null
    // filter removes the variable, even if the test run itself was started with one.
    if (filter != nullptr) ::setenv("SPDLOG_LEVEL", filter, 1);
    else ::unsetenv("SPDLOG_LEVEL");
    // The child leaves through _exit straight after this, so exit handlers and buffers copied from
    // the parent do not run or get written a second time.
    body();
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[4096];
  // The parent has closed its own write end, so read returns zero once the child is gone;
  // otherwise the loop would never end. Reading comes before waitpid because a child that fills
  // the pipe would block while the parent waited for it.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  return text;
}

void emit_each_level() {
  init_logging();
  emit(Level::debug, "ferrule::server::watch", "debug line");
  emit(Level::info, "ferrule::server::watch", "watch: file change debounced", {{"changed", "2"}});
  emit(Level::warn, "ferrule::server::watch", "watch: error from inotify");
  emit(Level::info, "ferrule::server::roots", "roots line");
}

TEST(InitLogging, FiltersByTheVariableAndFallsBackToInfo) {
  const std::string unset = stderr_of_child(nullptr, emit_each_level);
  EXPECT_EQ(unset.find("debug line"), std::string::npos);
  // A line holds the target, a colon, the message and then each field as key=value.
  EXPECT_NE(unset.find("ferrule::server::watch: watch: file change debounced changed=2"), std::string::npos) << unset;
  EXPECT_EQ(unset.find('\x1b'), std::string::npos);  // never a colour escape

  EXPECT_NE(stderr_of_child("debug", emit_each_level).find("debug line"), std::string::npos);
  // A value that is no usable filter behaves like an unset one: debug is hidden and info is shown.
  const std::string invalid = stderr_of_child("nonsense=loud", emit_each_level);
  EXPECT_EQ(invalid.find("debug line"), std::string::npos);
  EXPECT_NE(invalid.find("roots line"), std::string::npos);

  // The directive for one target wins over the general level: the watch target loses its info line
  // and keeps its warning, while the roots target still follows 'info'.
  const std::string targeted = stderr_of_child("info,ferrule::server::watch=warn", emit_each_level);
  EXPECT_EQ(targeted.find("file change debounced"), std::string::npos);
  EXPECT_NE(targeted.find("watch: error from inotify"), std::string::npos);
  EXPECT_NE(targeted.find("roots line"), std::string::npos);
}

// A program running the graph server's modules under its own name writes their targets under that name, and a
// filter directive names them so; a target that only begins with the same letters keeps its own name.
TEST(InitLogging, ARenamedProgramWritesAndFiltersItsOwnTargets) {
  const std::string text = stderr_of_child("info,vantrel_mcp::csv_http=warn", [] {
    init_logging({.from = "tessel_mcp_server", .to = "vantrel_mcp"});
    emit(Level::info, "tessel_mcp_server::tools::state", "state line");
    // Emitted under the old name but hidden by a directive that uses the new one, so the filter
    // has to see the target after renaming.
    emit(Level::info, "tessel_mcp_server::csv_http", "hidden by the renamed directive");
    emit(Level::warn, "tessel_mcp_server::csv_http", "csv warning");
    emit(Level::info, "tessel_mcp_server", "bare target");
    emit(Level::info, "tessel_mcp_serverless::x", "other module");
  });
  EXPECT_NE(text.find("vantrel_mcp::tools::state: state line"), std::string::npos) << text;
  EXPECT_EQ(text.find("hidden by the renamed directive"), std::string::npos) << text;
  EXPECT_NE(text.find("vantrel_mcp::csv_http: csv warning"), std::string::npos) << text;
  EXPECT_NE(text.find("vantrel_mcp: bare target"), std::string::npos) << text;
  EXPECT_NE(text.find("tessel_mcp_serverless::x: other module"), std::string::npos) << text;
  EXPECT_EQ(text.find("tessel_mcp_server::"), std::string::npos) << text;
  // A single colon also catches the bare target, written as name, colon, message. The 'serverless'
  // target does not match, since an 'l' follows the shared letters.
  EXPECT_EQ(text.find("tessel_mcp_server:"), std::string::npos) << text;
}

TEST(InitLogging, ASecondCallKeepsTheFirstSetUp) {
  const std::string text = stderr_of_child("warn", [] {
    init_logging();
    ::setenv("SPDLOG_LEVEL", "debug", 1);
    // The variable says debug by now, so the info line below would appear if this call read it
    // again.
    init_logging();
    emit(Level::info, "ferrule::server::env", "hidden by the first filter");
    emit(Level::warn, "ferrule::server::env", "shown");
  });
  EXPECT_EQ(text.find("hidden by the first filter"), std::string::npos);
  // Shows that logging still works after the second call, so the info line is missing because of
  // the filter and not because nothing is written.
  EXPECT_NE(text.find("shown"), std::string::npos);
}

}  // namespace
}  // namespace ferrule::log
