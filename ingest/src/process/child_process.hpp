#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vantrel::ingest::process {

// How a child ended, as waitpid reported it.
class ExitStatus {
 public:
  ExitStatus() = default;
  explicit ExitStatus(int wait_status) : wait_status_(wait_status) {}
  // Exited normally with status 0.
  bool success() const;
  // "exit status: 3", or "signal: 9 (SIGKILL)" for a child a signal ended.
  std::string text() const;

 private:
  int wait_status_ = 0;
};

struct CapturedRun {
  bool succeeded = false;  // exited normally with status 0
  ExitStatus status;
  std::string standard_output;
  std::string standard_error;
};

// A child's output as text: decoded as UTF-8 with invalid sequences replaced, white space trimmed at both ends.
std::string output_text(std::string_view bytes);

// Runs a program found on PATH with exactly these arguments (no shell: nothing in them is interpreted),
// standard input closed, and captures both output streams. The child gets `environment` ("NAME=value" entries)
// when given, else the process's own; a secret reaches a child through its environment, never through its
// arguments, which other users of the machine can read. The error is why the program could not be run.
std::expected<CapturedRun, std::error_code> run_captured(std::span<const std::string> arguments,
                                                         const std::vector<std::string>* environment = nullptr);

// Which step of a two-program pipeline failed.
enum class PipelineStep { ProducerStart, ConsumerStart, ConsumerWait, ProducerWait };

struct PipelineFailure {
  PipelineStep step;
  std::error_code error;
};

struct PipelineRun {
  ExitStatus producer_status;
  std::string producer_error;  // its standard error
  ExitStatus consumer_status;
  std::string consumer_error;
};

// Runs `producer | consumer`: the producer's standard output is the consumer's standard input, both standard
// errors are captured, and nothing else of either is connected. The parent keeps no end of the joining pipe, so
// the producer sees a broken pipe when the consumer ends early. Both error streams are read while the children
// run (a child that fills its pipe must not stall the other), then the consumer is waited for, then the
// producer. The producer gets `producer_environment` when given, the consumer the process's own.
std::expected<PipelineRun, PipelineFailure> run_pipeline(std::span<const std::string> producer,
                                                         std::span<const std::string> consumer,
                                                         const std::vector<std::string>* producer_environment = nullptr);

}  // namespace vantrel::ingest::process
