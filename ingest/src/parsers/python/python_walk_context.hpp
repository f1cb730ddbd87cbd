#pragma once

#include <cstdint>
#include <string_view>

#include "parsers/mod/parse_result.hpp"

namespace vantrel::ingest::python {

// What every walk over one file's tree shares: the source the tree's offsets index, the file path as stored,
// the result under construction, and how many definitions enclose the node being walked.
struct PythonWalkContext {
  std::string_view source;
  std::string_view file_path;
  ParseResult& result;
  std::uint32_t open_definitions = 0;

  // Definitions nested deeper than this are not entered. The class and nested-definition walks recurse once
  // per enclosing definition, so the bound keeps a hostile file from exhausting the thread's stack; the
  // reference interpreter rejects more than 100 levels of indentation, so no file it accepts comes near it.
  static constexpr std::uint32_t kMaxOpenDefinitions = 100;
};

// Counts one more enclosing definition for the lifetime of the guard; `entered()` is false when the bound
// was reached and the definition must be passed over.
class OpenDefinition {
 public:
  explicit OpenDefinition(PythonWalkContext& context)
      : context_(context), entered_(context.open_definitions < PythonWalkContext::kMaxOpenDefinitions) {
    if (entered_) ++context_.open_definitions;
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
