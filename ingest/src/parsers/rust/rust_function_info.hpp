#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <span>
#include <string_view>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::rust {

class RustFieldTypes;

// Where a function stands, as the item walk knows it.
struct RustFunctionContext {
  std::string_view module;               // prefix of qualified names
  std::string_view file_path;            // stored path of the file
  bool is_method = false;
  std::optional<std::string_view> owner;  // simple name of the impl's type or of the trait
  bool in_pymethods = false;             // the enclosing impl block is a Python-binding block
  bool in_test = false;                  // a test file or a test module
  const RustFieldTypes* field_types = nullptr;  // the file's struct fields, for receivers reached through self
};

// The record of a "function_item" or "function_signature_item": name, signature, parameters with the
// receiver, return type, docs, metrics, call sites and references, and the binding, FFI and test markers its
// attributes carry. `leading` is the run of attribute items and comments written right before the node.
ParsedFunction rust_function_info(TSNode node, std::string_view source, const RustFunctionContext& context,
                                  std::span<const TSNode> leading);
ParsedFunction rust_function_info(TSNode node, std::string_view source, const RustFunctionContext& context);

}  // namespace vantrel::ingest::rust
