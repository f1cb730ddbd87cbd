#include <cstdio>
#include <string>
#include <vector>

#include "command_line/vantrel_grammar.hpp"
#include "dispatch/run_command.hpp"

int main(int argc, char** argv) {
  // Messages name the program "vantrel" whatever path it was started by.
  std::vector<std::string> arguments{vantrel::cli::kProgramName};
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const vantrel::cli::Invocation invocation = vantrel::cli::invoke_cli(arguments);
  if (!invocation.exit_status && !invocation.result) {
    std::fprintf(stderr, "error: %s\n", invocation.result.error().chain_text().c_str());
  }
  return vantrel::cli::exit_status_of(invocation);
}
