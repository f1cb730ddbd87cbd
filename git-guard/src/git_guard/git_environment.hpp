#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::git_guard {

// One setting handed to git on its command scope (GIT_CONFIG_COUNT / GIT_CONFIG_KEY_n / GIT_CONFIG_VALUE_n). That
// scope outranks every configuration file, the repository's own .git/config included, and takes keys of any
// spelling (a `-c` argument would split a key that holds '=').
struct ConfigSetting {
  std::string key;
  std::string value;
};

// The settings that keep a repository's own configuration from starting programs: no fsmonitor daemon, no hooks,
// no pager, external diff, credential helper or password prompt program, and transport over https and local files
// only (https is the host's address; tests and users reach local mirrors through file URLs). Filter drivers have
// names of the repository's choosing and are blanked by `filter_blanking`.
std::span<const ConfigSetting> locked_settings();

// The environment of a git child: `parent` (an environ-style list ending in a null pointer) with
// GIT_CONFIG_NOSYSTEM=1, GIT_TERMINAL_PROMPT=0, GIT_CONFIG_GLOBAL=/dev/null unless the parent names a global file
// itself (the user's own choice, which tests use to point the host's address at local repositories), and the
// command-scope list extended by `locked_settings()` then `extra`. Settings the parent already had on that list
// stay, ahead of ours, so ours win where both name one key.
std::vector<std::string> git_environment(char* const* parent, std::span<const ConfigSetting> extra = {});

// The arguments, after `git -C DIR`, that list the names of every filter driver setting git would read there, one
// name per NUL-terminated entry.
std::span<const std::string> filter_listing_arguments();

// Settings that empty the clean, smudge and process commands of every filter driver that `listing` (the output
// of `filter_listing_arguments`) names, and mark each driver optional, so that checkouts, archives and status
// read content as committed and start none of them. Git skips a driver whose command is empty.
std::vector<ConfigSetting> filter_blanking(std::string_view listing);

}  // namespace vantrel::git_guard
