#pragma once

#include "hashing/flat_hash.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::other_edges {

// Directories that hold a Python "src" layout: for every Python file, the path before each "src" directory
// piece ("" when "src" is the first piece).
using PythonSourceRoots = hashing::FlatHashSet<std::string>;
PythonSourceRoots python_source_roots(std::span<const ParsedFile> files);

// The modules a Rust use path may denote, most specific first, ending with the crate root (the module pieces
// up to the last "src", or the first piece). Empty unless the file is Rust.
std::vector<std::string> rust_import_candidates(const ParsedFile& file, std::string_view import);

// The modules a relative Python import (leading dots) may denote, most specific first, down to the anchor
// package. Empty unless the file is Python and the import starts with ".".
std::vector<std::string> python_relative_candidates(const ParsedFile& file, std::string_view import);

// The modules an absolute Python import may denote: the import under the file's module prefix, under each
// package directory of the file and under each "src" root, longest import first. Empty unless the file is
// Python and its module ends with its path module.
std::vector<std::string> python_absolute_candidates(const ParsedFile& file, std::string_view import,
                                                    std::string_view separator, const PythonSourceRoots& roots);

}  // namespace vantrel::ingest::other_edges
