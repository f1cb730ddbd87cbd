#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/support/web_host.hpp"

namespace ferrule::github {

inline constexpr std::string_view kWebHost = support::kGithubWebHost;

// The web host as a regular-expression text that matches it literally.
std::string web_host_pattern();

// The server's choice of repository for a call that names none (in a workspace: its active repository).
using DefaultRepoProvider = std::function<std::optional<std::string>()>;

// An "owner/repo" name is two non-empty parts of GitHub's name characters (ASCII letters, digits, "-", "_" and
// "."), neither "." nor "..", neither beginning with "-". The parts are spliced into request paths and clone
// addresses, so anything that could step out of them (separators, dot segments, URL syntax, option-like names)
// is refused here.
std::expected<void, std::string> validate_repo_name(std::string_view name);

// The owner/repo that the `origin` remote of a git working tree points at on GitHub's web host, in its ssh
// (git@host:o/r.git) or https form; none for anything else.
std::optional<std::string> git_remote_repo(const std::string& directory);

// The call's own name when given; else the provider's; else the `origin` remote of the current directory.
std::expected<std::string, std::string> resolve_repo_name(const std::optional<std::string>& repo_name,
                                                          const DefaultRepoProvider* provider);

}  // namespace ferrule::github
