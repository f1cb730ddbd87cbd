#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli_entry.hpp"

int main(int argc, char** argv) {
  try {
    // Reading the machine's processor count allocates: a refusal there is answered like any other.
    vantrel::cli::limit_malloc_arenas();
    vantrel::cli::merge_small_frees_at_once();
    // Messages name the program by the name it is built under, whatever path it was started by.
    std::vector<std::string> arguments{MCP_PROGRAM_NAME};
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return vantrel::cli::run_mcp_program(arguments, MCP_CODE_REVIEW ? vantrel::cli::McpProgram::code_review
                                                                     : vantrel::cli::McpProgram::plain);
  } catch (const std::bad_alloc&) {
    std::fputs("error: out of memory\n", stderr);
    return 1;
  }
}
