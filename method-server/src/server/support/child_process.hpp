#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

namespace ferrule::support {

struct ProgramOutput {
  int exit_status = -1;  // -1 when the program ended by a signal
  std::string out;
  std::string err;
};

// Runs a program found on PATH with exactly these arguments (no shell, so no argument can become a command) and
// collects its output, each stream up to `output_limit` bytes; the rest is read and dropped so the child never
// blocks on a full pipe. The child gets `environment` ("NAME=value" entries) when given, else the process's own.
// The error is the reason it could not be started.
std::expected<ProgramOutput, std::string> run_program(const std::vector<std::string>& argv,
                                                      std::size_t output_limit = std::size_t{64} << 20,
                                                      const std::vector<std::string>* environment = nullptr);

}  // namespace ferrule::support
