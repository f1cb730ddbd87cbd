#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::js_workspace {

// The path aliases of one "tsconfig.json": its base directory and pattern to targets (each list non-empty).
struct TsPathConfig {
  std::string base_url;
  std::map<std::string, std::vector<std::string>, std::less<>> paths;

  friend bool operator==(const TsPathConfig&, const TsPathConfig&) = default;
};

// The package names and path aliases of a JavaScript/TypeScript source tree; paths are relative to the
// source root, "/"-separated, "" for the root itself.
struct JsWorkspace {
  std::map<std::string, TsPathConfig, std::less<>> tsconfigs;  // directory -> aliases declared there
  std::map<std::string, std::string, std::less<>> packages;    // package name -> its directory

  friend bool operator==(const JsWorkspace&, const JsWorkspace&) = default;
};

// Reads every "package.json" and "tsconfig.json" under `root` that the source walk reaches. Never fails:
// unreadable or malformed files contribute nothing.
JsWorkspace discover_js_workspace(const std::filesystem::path& root);

// Adds what one configuration file says to the workspace; `directory` is its directory below the root.
void add_config_file(JsWorkspace& workspace, std::string_view file_name, std::string_view directory,
                     std::string_view text);

// The modules (without extension) a specifier written in `file` may denote, best first. Empty for files that
// are neither TypeScript nor JavaScript.
std::vector<std::string> resolve_js_specifier(const ParsedFile& file, std::string_view specifier,
                                              const JsWorkspace& workspace);

// The alias reading of a specifier under the configuration nearest to `directory`.
std::vector<std::string> tsconfig_path_candidates(const JsWorkspace& workspace, std::string_view directory,
                                                  std::string_view specifier);

// The workspace-package reading of a specifier.
std::vector<std::string> package_candidates(const JsWorkspace& workspace, std::string_view specifier);

// The text with line and block comments and trailing commas before "}" or "]" removed, strings untouched.
std::string strip_json_comments(std::string_view text);

// `base` joined with `relative`, "." and ".." segments resolved (a ".." above the top is dropped).
std::string join_normalized(std::string_view base, std::string_view relative);

}  // namespace vantrel::ingest::js_workspace
