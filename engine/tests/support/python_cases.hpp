#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "source_paths.hpp"

namespace tessel::testing {

// Debian's interpreter, the one the build and the Python tests use; the first python3 on PATH may be another.
inline constexpr const char* kPython = "/usr/bin/python3";

// The cases an oracle script under tests/python prints, computed on this machine at test time; the file that
// `env_var` names instead, when it is set. `problem` is set when neither could be read.
inline std::string python_cases(const char* env_var, const std::string& script, std::string& problem) {
  if (const char* path = std::getenv(env_var)) {
    std::ifstream in(path);
    if (!in) problem = std::string("cannot read ") + path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Run from the scripts' folder so that one oracle script may import another.
  const std::string command =
      std::string("cd ") + VANTREL_SOURCE_DIR + "/tests/python && " + kPython + " " + script;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    problem = "cannot start " + command;
    return {};
  }
  std::string text;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  if (const int status = ::pclose(pipe); status != 0) problem = command + " exited with status " + std::to_string(status);
  return text;
}

}  // namespace tessel::testing
