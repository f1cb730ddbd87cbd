#include "repo_clone/repo_clone.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <system_error>
#include <vector>

#include "process/git_command.hpp"
#include "rev/snapshot_directory.hpp"
#include "text/debug_quote.hpp"
#include "text/utf8.hpp"

namespace vantrel::ingest::repo_clone {

namespace fs = std::filesystem;
using tessel::graph::engine::Graph;

namespace {

constexpr std::string_view kHost = "github.com";

std::string debug_quoted(std::string_view text) {
  std::string out;
  tessel::text::append_debug_quoted(out, text);
  return out;
}

std::string base64(std::string_view bytes) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      group = (group << 8) | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0U);
    }
    for (std::size_t j = 0; j < 4; ++j) {
      out += j <= n ? kAlphabet[(group >> (18 - 6 * j)) & 0x3F] : '=';
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// Each part becomes a directory under the base; a part that is empty, "." or "..", holds a separator or
// starts with '-' could reach outside the base or into git's options, so it is refused before anything runs.
bool plain_part(std::string_view part) {
  return !part.empty() && part != "." && part != ".." && !part.starts_with('-') &&
         part.find_first_of(std::string_view("\\\0", 2)) == std::string_view::npos;
}

std::expected<void, std::string> check_repo_name(const std::string& repo) {
  const auto slashes = std::count(repo.begin(), repo.end(), '/');
  if (slashes != 1) return std::unexpected("repo must be in 'org/repo' format, got: " + debug_quoted(repo));
  const std::size_t slash = repo.find('/');
  if (!plain_part(std::string_view(repo).substr(0, slash)) || !plain_part(std::string_view(repo).substr(slash + 1))) {
    return std::unexpected("repo must be in 'org/repo' format with plain names (not empty, '.' or '..', no '\\', "
                           "not starting with '-'), got: " +
                           debug_quoted(repo));
  }
  return {};
}

// A local git step in `dir`: its trimmed output, or its trimmed error as the failure.
std::expected<std::string, std::string> git_text(const fs::path& dir, std::initializer_list<std::string> args,
                                                 const process::GitOptions& options = {}) {
  const std::vector<std::string> arguments(args);
  auto run = process::run_git(dir, arguments, options);
  if (!run) return std::unexpected("git command failed: " + run.error().message());
  if (!run->succeeded) return std::unexpected(process::output_text(run->standard_error));
  return process::output_text(run->standard_output);
}

// One git step of the clone road in `dir`. The token travels in the child's environment as an extra HTTP header,
// never in its arguments (which every user of the machine can read) nor in a file, and is masked in what git
// reports. A cached clone's configuration is not ours: a step that writes the working tree does so without the clone's filter
// drivers.
std::expected<void, std::string> git_step(const fs::path& dir, std::initializer_list<std::string> args,
                                          const std::optional<std::string>& token, std::string_view label,
                                          bool writes_tree = false) {
  process::GitOptions options;
  options.blank_filters = writes_tree;
  std::string credential;
  if (token) {
    credential = base64("x-access-token:" + *token);
    options.extra.push_back({"http.extraHeader", "Authorization: Basic " + credential});
  }
  const std::vector<std::string> arguments(args);
  auto run = process::run_git(dir, arguments, options);
  if (!run) return std::unexpected(std::string(label) + " failed to start: " + run.error().message());
  if (!run->succeeded) {
    std::string said = process::output_text(run->standard_error);
    if (token) replace_all(said, *token, "***");
    replace_all(said, credential, "***");
    return std::unexpected(std::string(label) + " failed: " + said);
  }
  return {};
}

std::optional<std::string> environment_token() {
  const char* value = std::getenv("GITHUB_TOKEN");
  if (value == nullptr || !tessel::text::is_valid_utf8(std::string_view(value))) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::string canonical_remote(std::string_view address) {
  const auto is_space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!address.empty() && is_space(static_cast<unsigned char>(address.front()))) address.remove_prefix(1);
  while (!address.empty() && is_space(static_cast<unsigned char>(address.back()))) address.remove_suffix(1);
  while (address.ends_with('/')) address.remove_suffix(1);
  while (address.ends_with(".git")) address.remove_suffix(4);
  std::string text(address);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string host(kHost);
  for (const std::string& prefix : {"https://" + host + "/", "http://" + host + "/", "ssh://git@" + host + "/",
                                    "git@" + host + ":"}) {
    if (text.starts_with(prefix)) return host + "/" + text.substr(prefix.size());
  }
  return text;
}

std::expected<fs::path, std::string> ensure_clone(const std::string& repo, const fs::path& base,
                                                  const std::optional<std::string>& branch,
                                                  const std::optional<std::string>& token, bool verbose) {
  const std::string expected = "https://" + std::string(kHost) + "/" + repo + ".git";
  const std::size_t slash = repo.find('/');
  if (slash == std::string::npos) return std::unexpected("bad repo format: " + debug_quoted(repo));
  const fs::path dir = base / repo.substr(0, slash) / repo.substr(slash + 1);

  std::error_code error;
  if (!fs::exists(dir, error)) {
    fs::create_directories(dir.parent_path(), error);
    if (error) return std::unexpected("mkdir failed: " + error.message());
    // The last level must be new: a directory that appeared meanwhile is someone else's.
    if (::mkdir(dir.c_str(), 0777) != 0) {
      return std::unexpected("mkdir failed: " + std::error_code(errno, std::system_category()).message());
    }
    // `init` runs inside the new directory (the value of `-C`), so a base named like an option is not read
    // as one.
    if (auto init = git_step(dir, {"init", "-q"}, token, "git init"); !init) {
      return std::unexpected(init.error());
    }
    if (auto added = git_step(dir, {"remote", "add", "origin", expected}, token, "git remote add"); !added) {
      return std::unexpected(added.error());
    }
  } else {
    // A link named .git could lead git anywhere; a cached clone must hold its own repository.
    if (!fs::is_directory(fs::symlink_status(dir / ".git", error))) {
      return std::unexpected("cached path is not a git repository: " + dir.string());
    }
    // The address as recorded, before any insteadOf rewrite of the user's configuration: that is what a
    // clone made here records, whichever way the user's git reaches the host.
    auto origin = git_text(dir, {"config", "--get", "remote.origin.url"});
    if (!origin) return std::unexpected(origin.error());
    if (canonical_remote(*origin) != canonical_remote(expected)) {
      return std::unexpected("cached clone origin mismatch: expected " + expected + ", found " + *origin);
    }
    // Status compares the working tree with the index, which may start the clone's filter drivers.
    auto status = git_text(dir, {"status", "--porcelain"}, {.blank_filters = true, .extra = {}});
    if (!status) return std::unexpected(status.error());
    if (!status->empty()) return std::unexpected("cached clone has local changes: " + dir.string());
  }

  if (verbose) std::cerr << "Cloning " << expected << " ...\n";
  // The clone's remote may name its own program as the fetch server, and the first value git reads wins over
  // any later setting: the program is pinned on the command line instead.
  if (auto fetched =
          git_step(dir, {"fetch", "--upload-pack=git-upload-pack", "--depth", "1", "--end-of-options", "origin",
                         branch.value_or("HEAD")},
                   token,
                   "git fetch");
      !fetched) {
    return std::unexpected(fetched.error());
  }
  if (auto checked_out = git_step(dir, {"checkout", "--detach", "--force", "FETCH_HEAD"}, token, "git checkout", true);
      !checked_out) {
    return std::unexpected(checked_out.error());
  }
  if (verbose) std::cerr << "Cloned to " << dir.string() << '\n';
  return dir;
}

std::expected<Graph, std::string> build_repo_tree(const CloneRequest& request, const TreeBuildRequest& options) {
  if (auto checked = check_repo_name(request.repo); !checked) return std::unexpected(checked.error());
  // A branch is handed to git after `--end-of-options` as well; refusing a dash-led one says plainly why.
  if (request.branch && request.branch->starts_with('-')) {
    return std::unexpected("branch may not start with '-', got: " + debug_quoted(*request.branch));
  }
  const std::optional<std::string> token = request.token ? request.token : environment_token();

  const auto build_under = [&](const fs::path& base) -> std::expected<Graph, std::string> {
    auto dir = ensure_clone(request.repo, base, request.branch, token, options.verbose);
    if (!dir) return std::unexpected(std::move(dir.error()));
    TreeBuildRequest build = options;
    build.source = std::move(*dir);
    build.read_observer = nullptr;
    return build_working_tree(build);
  };
  if (request.clone_to) return build_under(*request.clone_to);
  auto temp = rev::private_temp_directory(".tmp");
  if (!temp) return std::unexpected(std::move(temp.error()));
  return build_under((*temp)->path());
}

}  // namespace vantrel::ingest::repo_clone
