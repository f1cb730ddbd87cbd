#pragma once

#include <tree_sitter/api.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "parsers/shared/file_record.hpp"

namespace vantrel::ingest {

// How deep a recursive declaration walk has gone in one file, and where it first stopped. Walks that recurse
// once per enclosing construct (namespace, class, conditional block) bound their depth with it, so that a
// hostile file cannot exhaust the parser thread's stack; hand-written code never comes near the bound. What
// lies beyond it is not lost silently: the file record says where the walk stopped.
struct NestingBound {
  explicit NestingBound(std::uint32_t bound) : limit(bound) {}

  std::uint32_t limit;
  std::uint32_t open = 0;
  std::optional<std::uint32_t> first_line_over = std::nullopt;  // the lowest line passed over

  // The file record's truncation text, when a construct was passed over.
  std::optional<std::string> truncation() const {
    if (!first_line_over) return std::nullopt;
    return nesting_truncation(limit, *first_line_over);
  }
};

// Counts one more enclosing construct for the lifetime of the guard; `entered()` is false when the bound was
// reached and `node` must be passed over, which the bound notes.
class OpenNesting {
 public:
  OpenNesting(NestingBound& bound, TSNode node) : bound_(bound), entered_(bound.open < bound.limit) {
    if (entered_) {
      ++bound_.open;
    } else {
      const std::uint32_t line = ts_node_start_point(node).row + 1;
      bound_.first_line_over = std::min(bound_.first_line_over.value_or(line), line);
    }
  }
  ~OpenNesting() {
    if (entered_) --bound_.open;
  }
  OpenNesting(const OpenNesting&) = delete;
  OpenNesting& operator=(const OpenNesting&) = delete;

  bool entered() const { return entered_; }

 private:
  NestingBound& bound_;
  bool entered_;
};

}  // namespace vantrel::ingest
