#include "parsers/shared/node_text.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "graph/parallel/thread_owned.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {

// Whether a symbol's kind is one of the branch kinds and whether it is one of the nested-definition kinds of
// the lists the thread's last walk was given, read from the kind's name the first time the walks meet the
// symbol: a node's kind name is a function of its symbol, and each parser passes the same lists every time.
class ComplexityKinds {
 public:
  static constexpr std::uint8_t kBranch = 1;
  static constexpr std::uint8_t kNested = 2;

  // The thread's table, read for these lists from now on. Counts of different lists cannot be live at once on
  // one thread: a walk keeps one count.
  static ComplexityKinds& for_lists(const TSLanguage* language, std::span<const std::string_view> branch_kinds,
                                    std::span<const std::string_view> nested_kinds) {
    ComplexityKinds& classes = tessel::graph::parallel::thread_owned<ComplexityKinds>();
    if (classes.language_ != language || !std::ranges::equal(classes.branch_kinds_, branch_kinds) ||
        !std::ranges::equal(classes.nested_kinds_, nested_kinds)) {
      if (classes.live_counts != 0) {
        throw std::logic_error("internal error: complexity counts of two kind lists at once on one thread");
      }
      classes.language_ = language;
      classes.branch_kinds_.assign(branch_kinds.begin(), branch_kinds.end());
      classes.nested_kinds_.assign(nested_kinds.begin(), nested_kinds.end());
      classes.known_.assign(ts_language_symbol_count(language), kUnread);
    }
    return classes;
  }

  std::uint32_t live_counts = 0;

  // `symbol` is the node's.
  std::uint8_t of(TSNode node, TSSymbol symbol) {
    if (symbol >= known_.size()) return read(node);  // not a symbol of the table: read every time
    if (known_[symbol] == kUnread) known_[symbol] = read(node);
    return known_[symbol];
  }

 private:
  static constexpr std::uint8_t kUnread = 0x80;

  std::uint8_t read(TSNode node) const {
    const std::string_view kind = ts_node_type(node);
    return static_cast<std::uint8_t>((std::ranges::find(branch_kinds_, kind) != branch_kinds_.end() ? kBranch : 0) |
                                     (std::ranges::find(nested_kinds_, kind) != nested_kinds_.end() ? kNested : 0));
  }

  // Copies, compared by content: a caller's lists may be built afresh at an address another list had.
  const TSLanguage* language_ = nullptr;
  std::vector<std::string> branch_kinds_;
  std::vector<std::string> nested_kinds_;
  std::vector<std::uint8_t> known_;
};

std::string_view node_text(TSNode node, std::string_view source) {
  const std::uint32_t start = ts_node_start_byte(node);
  const std::uint32_t end = ts_node_end_byte(node);
  if (start > end || end > source.size()) {
    throw std::logic_error("internal error: syntax node range lies outside its source");
  }
  const std::string_view text = source.substr(start, end - start);
  return is_valid_utf8(text) ? text : std::string_view{};
}

std::optional<std::string_view> child_text_unbracketed(TSNode node, std::string_view source, std::string_view kind) {
  const std::uint32_t count = ts_node_child_count(node);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSNode child = ts_node_child(node, i);
    if (std::string_view(ts_node_type(child)) == kind) return text_unbracketed(child, source);
  }
  return std::nullopt;
}

std::optional<std::string_view> text_unbracketed(TSNode child, std::string_view source) {
  std::string_view text = trim_unicode_space(node_text(child, source));
  if (text.size() > 1 && ((text.front() == '[' && text.back() == ']') || (text.front() == '<' && text.back() == '>'))) {
    text = trim_unicode_space(text.substr(1, text.size() - 2));
  }
  if (text.empty()) return std::nullopt;
  return text;
}

ComplexityCount::ComplexityCount(TSNode body, std::span<const std::string_view> branch_kinds,
                                 std::span<const std::string_view> nested_definition_kinds)
    : body_(body), kinds_(ComplexityKinds::for_lists(ts_node_language(body), branch_kinds, nested_definition_kinds)) {
  ++kinds_.live_counts;
}

ComplexityCount::~ComplexityCount() { --kinds_.live_counts; }

bool ComplexityCount::passes_over(TSNode node, TSSymbol symbol) const {
  return (kinds_.of(node, symbol) & ComplexityKinds::kNested) != 0 && !ts_node_eq(node, body_);
}

void ComplexityCount::enter(TSNode node, TSSymbol symbol, bool walked_below) {
  if (passed_over_ > 0) {
    if (walked_below) ++passed_over_;
    return;
  }
  if (passes_over(node, symbol)) {
    if (walked_below) passed_over_ = 1;
    return;
  }
  if ((kinds_.of(node, symbol) & ComplexityKinds::kBranch) == 0) return;
  ++metrics_.branch_count;
  metrics_.max_nesting = std::max(metrics_.max_nesting, depth_ + 1);
  if (walked_below) ++depth_;
}

void ComplexityCount::leave(TSNode node, TSSymbol symbol) {
  if (passed_over_ > 0) {
    --passed_over_;
  } else if ((kinds_.of(node, symbol) & ComplexityKinds::kBranch) != 0) {
    --depth_;
  }
}

void ComplexityCount::count_subtree(TSNode subtree) {
  walk_subtree(
      subtree,
      [&](TSNode node) {
        const TSSymbol symbol = ts_node_symbol(node);
        const bool below = !passes_over(node, symbol);
        enter(node, symbol, below);
        return below;
      },
      [&](TSNode node) { leave(node); });
}

ComplexityMetrics complexity_metrics(TSNode body, std::span<const std::string_view> branch_kinds,
                                     std::span<const std::string_view> nested_definition_kinds) {
  // A cursor walk rather than recursion (syntax trees of generated sources can be very deep) and rather than
  // indexed child access, which scans from the first child on every call and so grows with the square of a
  // block's length.
  ComplexityCount count(body, branch_kinds, nested_definition_kinds);
  count.count_subtree(body);
  return count.metrics();
}

}  // namespace vantrel::ingest
