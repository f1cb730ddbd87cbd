#pragma once

// The facts of a Rust file that come from its path alone: the path as stored, the module path from the
// file's place in the crate, the file name and the test classification.

#include <filesystem>
#include <string>

namespace vantrel::ingest::rust {

struct RustFileFacts {
  std::string path;      // relative to the root, "/"-separated; the whole path when outside the root
  std::string filename;  // empty when the last component is not a plain UTF-8 name
  std::string module;    // "crate", or "crate::" and the components joined with "::"
  bool is_test = false;  // a test or benchmark file
};

// Path facts of `file` read under the build root `root`; only the texts are examined, never the file system.
RustFileFacts rust_file_facts(const std::filesystem::path& file, const std::filesystem::path& root);

}  // namespace vantrel::ingest::rust
