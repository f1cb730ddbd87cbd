#pragma once

#include <tree_sitter/api.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "parsers/python/python_call_scope.hpp"
#include "parsers/records/parse_result.hpp"
#include "parsers/shared/file_record.hpp"

namespace vantrel::ingest::python {

// What every walk over one file's tree shares: the source the tree's offsets index, the file path as stored,
// the result under construction, and how many definitions enclose the node being walked.
struct PythonWalkContext {
  std::string_view source;
  std::string_view file_path;
  ParseResult& result;
  // The file's top-level classes and import bindings, which every call site of the file is described against.
  const PythonFileNames& names;
  std::uint32_t open_definitions = 0;
  // The first line (lowest) of a definition passed over at the nesting bound, if any.
  std::optional<std::uint32_t> first_line_over_bound = std::nullopt;

  // Definitions nested deeper than this are not entered. The class and nested-definition walks recurse once
  // per enclosing definition, so the bound keeps a hostile file from exhausting the thread's stack; the
  // reference interpreter rejects more than 100 levels of indentation, so no file it accepts comes near it.
  // What lies beyond it is not lost silently: the file record says where the walk stopped.
  static constexpr std::uint32_t kMaxOpenDefinitions = 100;

  void note_over_bound(TSNode definition) {
    const std::uint32_t line = ts_node_start_point(definition).row + 1;
    first_line_over_bound = std::min(first_line_over_bound.value_or(line), line);
  }

  // The file record's truncation text, when a definition was passed over.
  std::optional<std::string> truncation() const {
    if (!first_line_over_bound) return std::nullopt;
    return nesting_truncation(kMaxOpenDefinitions, *first_line_over_bound);
  }
};

// Counts one more enclosing definition for the lifetime of the guard; `entered()` is false when the bound
// was reached and `definition` must be passed over, which the context notes.
class OpenDefinition {
 public:
  OpenDefinition(PythonWalkContext& context, TSNode definition)
      : context_(context), entered_(context.open_definitions < PythonWalkContext::kMaxOpenDefinitions) {
    if (entered_) {
      ++context_.open_definitions;
    } else {
      context_.note_over_bound(definition);
    }
  }
  ~OpenDefinition() {
    if (entered_) --context_.open_definitions;
  }
  OpenDefinition(const OpenDefinition&) = delete;
  OpenDefinition& operator=(const OpenDefinition&) = delete;

  bool entered() const { return entered_; }

 private:
  PythonWalkContext& context_;
  bool entered_;
};

}  // namespace vantrel::ingest::python
