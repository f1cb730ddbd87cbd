#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vantrel::ingest {

// The source bytes of a node's range, borrowed from `source`; the empty text when they are not valid UTF-8.
// A range outside `source` is a fault (the node belongs to another text).
std::string_view node_text(TSNode node, std::string_view source);

// The trimmed text of the node's first direct child of `kind`, with one surrounding "[...]" or "<...>" pair
// removed and trimmed again; none when there is no such child or the result is empty.
std::optional<std::string_view> child_text_unbracketed(TSNode node, std::string_view source, std::string_view kind);
// The same reading of one child already found.
std::optional<std::string_view> text_unbracketed(TSNode child, std::string_view source);

// The number of branch nodes below `body` (nested definitions skipped, the body itself never) and the deepest
// branch nesting. Kinds are supplied by the language.
struct ComplexityMetrics {
  std::uint32_t branch_count = 0;
  std::uint32_t max_nesting = 0;
};
ComplexityMetrics complexity_metrics(TSNode body, std::span<const std::string_view> branch_kinds,
                                     std::span<const std::string_view> nested_definition_kinds);

class ComplexityKinds;

// The count complexity_metrics makes, kept along another walk of the same body in pre-order, one that may go
// below the nested definitions the count passes over (the walk that reads a body's calls): every node the walk
// reaches is entered, with whether the walk goes below it, and left once the walk has been below it. One walk
// of a body then gives both.
class ComplexityCount {
 public:
  ComplexityCount(TSNode body, std::span<const std::string_view> branch_kinds,
                  std::span<const std::string_view> nested_definition_kinds);
  ~ComplexityCount();
  ComplexityCount(const ComplexityCount&) = delete;
  ComplexityCount& operator=(const ComplexityCount&) = delete;

  // Whether the count reads nothing below `node`: a nested definition (the body itself never is one).
  bool passes_over(TSNode node) const { return passes_over(node, ts_node_symbol(node)); }
  void enter(TSNode node, bool walked_below) { enter(node, ts_node_symbol(node), walked_below); }
  void leave(TSNode node) { leave(node, ts_node_symbol(node)); }
  // The same, given the node's symbol, which the walk has read already.
  bool passes_over(TSNode node, TSSymbol symbol) const;
  void enter(TSNode node, TSSymbol symbol, bool walked_below);
  void leave(TSNode node, TSSymbol symbol);
  // Counts `subtree` (its root entered here), which the walk reaches but does not go below itself, as far as
  // the count reads it.
  void count_subtree(TSNode subtree);
  ComplexityMetrics metrics() const { return metrics_; }

 private:
  TSNode body_;
  ComplexityKinds& kinds_;
  ComplexityMetrics metrics_;
  std::uint32_t depth_ = 0;
  std::uint32_t passed_over_ = 0;  // how deep the walk is below a nested definition, 0 outside one
};

}  // namespace vantrel::ingest
