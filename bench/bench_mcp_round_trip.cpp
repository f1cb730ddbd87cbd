// The MCP method server's round trip for a trivial tool call (`ping`) and for `tools/list`, in process (the
// dispatch alone) and through the pipe to a server process (framing, JSON text both ways, the worker hand-off).
// Each benchmark times every request and reports p50_us and p95_us beside Google Benchmark's mean; the goals
// are p50 <= 100 us in process and <= 1 ms through the pipe.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "server/core/method_server.hpp"

// POSIX leaves the declaration of this variable to the program. It is handed to posix_spawn so
// that the server runs with the benchmark's own environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Sorts the caller's samples in place and picks by index without interpolating: with 10 samples
// p50 is index 5, the sixth smallest, and p95 is index 10 * 95 / 100 = 9, the largest.
void report_percentiles(benchmark::State& state, std::vector<double>& micros) {
  // A run whose first request fails arrives here with no samples, and size() - 1 would wrap
  // around.
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
}

void in_process(benchmark::State& state, const std::string& method, const nlohmann::json& params) {
  auto server = ferrule::core::MethodServer::create(ferrule::core::MethodServerConfig{});
  // One session spans the handshake and every timed request, while each request gets a context of
  // its own.
  ferrule::protocol::ClientSession session;
  ferrule::protocol::RequestContext init;
  init.session = &session;
  (void)server->handle_request("initialize", {{"protocolVersion", "2025-06-18"}, {"capabilities", nlohmann::json::object()}},
                               init);
  std::vector<double> micros;
  // Room for 1,048,576 samples up front, so that up to that count no reallocation falls between
  // requests.
  micros.reserve(1 << 20);
  for (auto _ : state) {
    const auto start = Clock::now();
    ferrule::protocol::RequestContext context;
    context.session = &session;
    auto answer = server->handle_request(method, params, context);
    benchmark::DoNotOptimize(answer);
    // The clock is read before `answer` is destroyed, so freeing the JSON counts in Google
    // Benchmark's mean but not in this sample.
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  report_percentiles(state, micros);
}

void BM_InProcessPing(benchmark::State& state) { in_process(state, "tools/call", {{"name", "ping"}}); }
void BM_InProcessToolsList(benchmark::State& state) { in_process(state, "tools/list", nlohmann::json::object()); }

// A server process on a pair of pipes.
class ServerProcess {
 public:
  ServerProcess() {
    int to_child[2], from_child[2];
    // Close-on-exec keeps the parent's pipe ends out of the child; adddup2 clears the flag on the
    // copies at 0 and 1. If the child held a write end of its own input, it would never see end of
    // file and the destructor's waitpid would hang.
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(FERRULE_STDIO_SERVER_PATH), nullptr};
    // posix_spawn returns an error number and may leave the pid unspecified on failure, hence the
    // reset to -1 that ok() relies on.
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }
  ~ServerProcess() {
    ::close(in_);
    ::close(out_);
    // Closing the pipes first gives the server end of input, its cue to exit; waitpid then reaps
    // it.
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool ok() const { return pid_ > 0; }

  // Sends one line and reads one answer line.
  bool round_trip(const std::string& line) {
    // A pipe may accept only part of a long line, so the loop resumes after the bytes already
    // taken.
    for (std::size_t written = 0; written < line.size();) {
      const ssize_t n = ::write(in_, line.data() + written, line.size() - written);
      if (n <= 0) return false;
      written += static_cast<std::size_t>(n);
    }
    while (true) {
      const std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        // Bytes after the newline stay in the buffer for the next call.
        buffer_.erase(0, end + 1);
        return true;
      }
      char chunk[65536];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      // Zero means the server closed its output.
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
};

// Requests must end in a newline, because the framing is one message per line. Answers are not
// parsed here, so client-side JSON work stays out of the timing.
void through_pipe(benchmark::State& state, const std::string& request) {
  ServerProcess server;
  if (!server.ok() ||
      !server.round_trip(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{}}})"
                         "\n")) {
    state.SkipWithError("the server process could not be started");
    return;
  }
  std::vector<double> micros;
  micros.reserve(1 << 20);
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!server.round_trip(request)) {
      state.SkipWithError("the server process stopped answering");
      break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  report_percentiles(state, micros);
}

void BM_PipePing(benchmark::State& state) {
  through_pipe(state, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"ping"}})" "\n");
}
void BM_PipeToolsList(benchmark::State& state) {
  through_pipe(state, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n");
}

BENCHMARK(BM_InProcessPing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InProcessToolsList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PipePing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PipeToolsList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
