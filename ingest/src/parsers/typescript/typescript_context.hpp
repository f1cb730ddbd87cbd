#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parsers/shared/file_record.hpp"
#include "parsers/typescript/typescript_symbols.hpp"

namespace vantrel::ingest::typescript {

// The identity of a syntax node within its tree (tree-sitter's node id): what the declaration collector reports
// for the definitions it recorded so that the call collector of the enclosing function passes them over.
using NodeId = const void*;
using NodeIds = std::vector<NodeId>;

inline NodeId node_id(TSNode node) { return node.id; }

// What every reader and builder of one file shares: the grammar's symbols, the source the tree's offsets index,
// the module path and the stored file path, and how many definitions enclose the one being collected.
struct TsContext {
  const TsSymbols& k;
  std::string_view source;
  std::string_view module;
  std::string_view file_path;
  std::uint32_t open_definitions = 0;
  // The simple name of the parent class of the class whose methods are being read (what `super` stands for in
  // them); empty elsewhere.
  std::string_view class_parent = {};
  // The stated types of the fields of that class (name, simple type name), for calls on `this.field`; null
  // elsewhere.
  const std::vector<std::pair<std::string, std::string>>* class_field_types = nullptr;
  // The types the methods of that class state they return (name, simple type name), for `this.m()` values;
  // null elsewhere.
  const std::vector<std::pair<std::string, std::string>>* class_method_returns = nullptr;
  // The types the file's top-level function declarations state they return (name, simple type name).
  std::vector<std::pair<std::string, std::string>> function_returns = {};
  // The file's top-level variables bound to an object it builds (see `top_level_object_names`).
  std::vector<std::string> object_names = {};
  // The file's top-level function and class declarations (see `top_level_type_names`).
  std::vector<std::string> type_names = {};
  // The types the file's top-level constants have by their declarations (name, simple type name).
  std::vector<std::pair<std::string, std::string>> constant_types = {};
  // The first line (lowest) of a definition passed over at the nesting bound, if any.
  std::optional<std::uint32_t> first_line_over_bound = std::nullopt;

  // Definitions nested deeper than this are not entered. The declaration collector recurses once per enclosing
  // function, class or namespace, so the bound keeps a hostile file from exhausting the parser thread's stack;
  // hand-written code never comes near it. What lies beyond it is not lost silently: the file record says where
  // the walk stopped.
  static constexpr std::uint32_t kMaxOpenDefinitions = 100;

  // The file record's truncation text, when a definition was passed over.
  std::optional<std::string> truncation() const {
    if (!first_line_over_bound) return std::nullopt;
    return nesting_truncation(kMaxOpenDefinitions, *first_line_over_bound);
  }
};

// Counts one more enclosing definition for the lifetime of the guard; `entered()` is false when the bound was
// reached and `definition` must be passed over, which the context notes.
class OpenDefinition {
 public:
  OpenDefinition(TsContext& context, TSNode definition)
      : context_(context), entered_(context.open_definitions < TsContext::kMaxOpenDefinitions) {
    if (entered_) {
      ++context_.open_definitions;
    } else {
      const std::uint32_t line = ts_node_start_point(definition).row + 1;
      context_.first_line_over_bound = std::min(context_.first_line_over_bound.value_or(line), line);
    }
  }
  ~OpenDefinition() {
    if (entered_) --context_.open_definitions;
  }
  OpenDefinition(const OpenDefinition&) = delete;
  OpenDefinition& operator=(const OpenDefinition&) = delete;

  bool entered() const { return entered_; }

 private:
  TsContext& context_;
  bool entered_;
};

}  // namespace vantrel::ingest::typescript
