#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli_entry.hpp"

int main(int argc, char** argv) {
  try {
    // Messages name the program "vantrel" whatever path it was started by.
    std::vector<std::string> arguments{vantrel::cli::kProgramName};
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    vantrel::cli::limit_malloc_arenas(arguments);
    return vantrel::cli::run_program(arguments);
  } catch (const std::bad_alloc&) {
    // Not even the argument vector could be copied; run_program catches everything after that.
    std::fputs("error: out of memory\n", stderr);
    return 1;
  }
}
