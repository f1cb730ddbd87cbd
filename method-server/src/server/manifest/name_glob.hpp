#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

// Globs over one path name (a workspace directory's name): `?`, `*`, `[...]` with `!` or `^` negation,
// `{a,b}` alternatives and backslash escapes, always matched against the whole name, case-sensitively.
namespace ferrule::manifest {

// None when the pattern compiles, else the compiler's reason: "error parsing glob '<pattern>': <reason>".
std::expected<void, std::string> check_name_glob(std::string_view pattern);
// False for a pattern that does not compile.
bool name_glob_matches(std::string_view pattern, std::string_view name);
// The first pattern that matches decides.
bool any_name_glob_matches(const std::vector<std::string>& patterns, std::string_view name);

}  // namespace ferrule::manifest
