#pragma once

#include <tree_sitter/api.h>

#include <string_view>

#include "parsers/records/parse_result.hpp"
#include "parsers/rust/rust_crate_paths.hpp"

namespace vantrel::ingest::rust {

class RustFieldTypes;

// What the item walk starts from: the file's module path, stored path and test classification.
struct RustWalkStart {
  std::string_view source;
  std::string_view module;
  std::string_view file_path;
  bool in_test = false;
  CrateFrame frame;  // what crate, self and super paths of the file's use declarations stand for
  const RustFieldTypes* field_types = nullptr;  // the file's struct fields
};

// Turns the items of a file (and of its inline modules, to any depth) into records, in source order: functions,
// structs with their fields, enums, traits, impl and trait relations, constants, statics and type aliases; adds
// the names of modules declared in other files to `file.submodules` and the use paths to `file.imports`.
// Function bodies are not entered: items declared inside them are not recorded.
void walk_rust_node(TSNode root, const RustWalkStart& start, ParsedFile& file, ParseResult& result);

}  // namespace vantrel::ingest::rust
