#pragma once

// Readers of what is written around a Rust item: its outer attributes, its visibility, its doc comment and the
// Python-visible name given in a binding attribute. The grammar makes an item's outer attributes and comments
// its preceding siblings, not its children.

#include <tree_sitter/api.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::ingest::rust {

// The attribute items and comments that stand right before an item, in source order (the item's nearest
// preceding named sibling last). Walks that visit siblings in order keep this run as they go, so that they
// need not search backwards from every item.
class LeadingRun {
 public:
  // Feeds the next named child of the list; call `items()` for the run of an item before feeding the item.
  void feed(TSNode named_child);
  std::span<const TSNode> items() const { return nodes_; }

 private:
  std::vector<TSNode> nodes_;
};

// The run of attribute items and comments before `item`, read from its preceding named siblings.
std::vector<TSNode> leading_run_of(TSNode item);

// The texts of the attribute items written right before an item, in source order. Line comments between them
// are passed over; any other node, a block comment included, ends the run.
std::vector<std::string> rust_attributes(std::span<const TSNode> leading, std::string_view source);
std::vector<std::string> rust_attributes(TSNode item, std::string_view source);

// "pub(crate)" when the item's first visibility modifier mentions crate, "pub" for any other modifier,
// "private" without one.
std::string_view rust_visibility(TSNode item, std::string_view source);

// The visibility a modifier's text gives: "pub(crate)" when it mentions crate, else "pub".
std::string_view visibility_of_modifier(std::string_view modifier_text);

// The item's doc comment: the "///" lines (attributes between them skipped) or the nearest "/** */" block above
// it, lines joined with "\n"; nothing when there is none.
std::optional<std::string> rust_doc_comment(std::span<const TSNode> leading, std::string_view source);
std::optional<std::string> rust_doc_comment(TSNode item, std::string_view source);

// The value of the first name = "..." argument in an attribute that contains `marker`, or nothing.
std::optional<std::string> py_name_from_attributes(std::span<const std::string> attributes, std::string_view marker);

}  // namespace vantrel::ingest::rust
