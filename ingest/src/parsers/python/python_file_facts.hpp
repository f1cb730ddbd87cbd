#pragma once

// The facts of a Python file that come from its path and text alone: the path as stored, the module path,
// the file name, the line count and the test classification.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "parsers/shared/file_record.hpp"
#include "parsers/shared/source_file.hpp"

namespace vantrel::ingest::python {

// Path facts of `file` read under the build root `root`; only the texts are examined, never the file system.
// The module is dotted, under the root directory's name.
FileFacts python_file_facts(const std::filesystem::path& file, const std::filesystem::path& root);

// The name the root directory gives the modules under it (leading dots removed; empty when it has none).
// It may hold a dot itself ("python3.11"), so it cannot be read back from a module path.
std::string python_root_name(const std::filesystem::path& root);

}  // namespace vantrel::ingest::python
