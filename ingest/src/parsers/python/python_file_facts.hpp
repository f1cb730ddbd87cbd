#pragma once

// The facts of a Python file that come from its path and text alone: the path as stored, the module path,
// the file name, the line count and the test classification.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "parsers/shared/source_file.hpp"

namespace vantrel::ingest::python {

struct PythonFileFacts {
  std::string path;      // relative to the root, "/"-separated; the whole path when outside the root
  std::string filename;  // empty when the last component is not a plain UTF-8 name
  std::string module;    // dotted, under the root directory's name
  bool is_test = false;
};

// Path facts of `file` read under the build root `root`; only the texts are examined, never the file system.
PythonFileFacts python_file_facts(const std::filesystem::path& file, const std::filesystem::path& root);

}  // namespace vantrel::ingest::python
