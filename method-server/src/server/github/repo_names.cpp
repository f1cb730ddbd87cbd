#include "server/github/repo_names.hpp"

#include <re2/re2.h>

#include "server/support/git_program.hpp"
#include "server/support/quoted.hpp"
#include "server/support/text_edges.hpp"

namespace ferrule::github {
namespace {

constexpr std::string_view kFormatMessage = "Invalid repo name. Use 'org/repo' format, e.g. 'numpy/numpy'.";

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

bool is_safe_part(std::string_view part) {
  if (part.empty() || part == "." || part == ".." || part.front() == '-') return false;
  for (const char c : part) {
    if (!is_name_character(c)) return false;
  }
  return true;
}

const RE2& remote_ssh_pattern() {
  static const RE2 pattern("^git@" + web_host_pattern() + ":([^/]+/[^/]+?)(?:\\.git)?$");
  return pattern;
}

const RE2& remote_https_pattern() {
  static const RE2 pattern("^https?://" + web_host_pattern() + "/([^/]+/[^/]+?)(?:\\.git)?$");
  return pattern;
}

}  // namespace

std::string web_host_pattern() {
  std::string host;
  for (const char c : kWebHost) {
    if (c == '.') host += '\\';
    host += c;
  }
  return host;
}

std::expected<void, std::string> validate_repo_name(std::string_view name) {
  const auto slash = name.find('/');
  if (slash == std::string_view::npos || name.find('/', slash + 1) != std::string_view::npos ||
      slash == 0 || slash + 1 == name.size()) {
    return std::unexpected(std::string(kFormatMessage));
  }
  if (!is_safe_part(name.substr(0, slash)) || !is_safe_part(name.substr(slash + 1))) {
    return std::unexpected(std::string(
        "Invalid repo name. The owner and the repository of 'org/repo' hold only ASCII letters, digits, '-', '_' "
        "and '.', do not begin with '-', and are not '.' or '..'."));
  }
  return {};
}

std::optional<std::string> git_remote_repo(const std::string& directory) {
  const auto output = support::run_git(directory, {"remote", "get-url", "origin"});
  if (!output || output->exit_status != 0) return std::nullopt;
  const std::string text(support::trim_space(support::lossy_text(output->out)));
  std::string repo;
  if (RE2::FullMatch(text, remote_ssh_pattern(), &repo) || RE2::FullMatch(text, remote_https_pattern(), &repo)) {
    return repo;
  }
  return std::nullopt;
}

std::expected<std::string, std::string> resolve_repo_name(const std::optional<std::string>& repo_name,
                                                          const DefaultRepoProvider* provider) {
  const auto checked = [](std::string name) -> std::expected<std::string, std::string> {
    if (auto valid = validate_repo_name(name); !valid) return std::unexpected(valid.error());
    return name;
  };
  if (repo_name) return checked(*repo_name);
  if (provider != nullptr && *provider) {
    if (auto chosen = (*provider)()) return checked(std::move(*chosen));
  }
  if (auto remote = git_remote_repo("."); remote && validate_repo_name(*remote)) return *remote;
  return std::unexpected("No active repository. Pass `repo_name='org/repo'`, configure a default in the server, or "
                         "run from a directory whose git remote points at " +
                         std::string(kWebHost) + ".");
}

}  // namespace ferrule::github
