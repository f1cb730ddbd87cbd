/*
 * Puts `git -C dir` before the arguments and runs it under the guarded environment, which is
 * derived from the process's own at each call.
 */
#include "server/support/git_program.hpp"

#include <unistd.h>

#include "git_guard/git_environment.hpp"

namespace ferrule::support {

std::expected<ProgramOutput, std::string> run_git(const std::string& dir, const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"git", "-C", dir};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const std::vector<std::string> environment = vantrel::git_guard::git_environment(environ);
  // The local environment may be lent by pointer because run_program returns only after it is done
  // with the child.
  return run_program(command, std::size_t{64} << 20, &environment);
}

}  // namespace ferrule::support
