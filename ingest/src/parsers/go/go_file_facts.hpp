#pragma once

// The facts of a Go file that come from its path alone: the path as stored, the file name, the test flag and
// the module text built from the package name and the file's directory.

#include <filesystem>
#include <string>
#include <string_view>
#include "parsers/shared/file_record.hpp"

namespace vantrel::ingest::go {

// Path facts of `file` read under the build root `root`; only the texts are examined, never the file system.
// The module is left empty (it comes from the package clause); a name ending with "_test.go" is a test.
FileFacts go_file_facts(const std::filesystem::path& file, const std::filesystem::path& root);

// The package name, then "/" and the file's directories below the root when there are any: a file
// cmd/server/main.go of package main gets "main/cmd/server". Directory names that are not UTF-8 are dropped.
std::string go_module_text(std::string_view package, const std::filesystem::path& file,
                           const std::filesystem::path& root);

// "exported" when the name starts with an ASCII capital letter, else "unexported" (also for an empty name and
// for a capital letter outside ASCII, which the language itself does not export either way).
std::string_view go_visibility(std::string_view name);

}  // namespace vantrel::ingest::go
