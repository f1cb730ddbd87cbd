#pragma once

// The facts of a Rust file that come from its path alone: the path as stored, the module path from the
// file's place in the crate, the file name and the test classification.

#include <filesystem>
#include <string>
#include "parsers/shared/file_record.hpp"

namespace vantrel::ingest::rust {

// Path facts of `file` read under the build root `root`; only the texts are examined, never the file system.
// The module is "crate", or "crate::" and the components joined with "::"; a test or benchmark file is a test.
FileFacts rust_file_facts(const std::filesystem::path& file, const std::filesystem::path& root);

}  // namespace vantrel::ingest::rust
