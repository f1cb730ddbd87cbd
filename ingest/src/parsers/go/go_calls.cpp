#include "parsers/go/go_calls.hpp"

#include <algorithm>

#include "parsers/go/go_readers.hpp"
#include "parsers/go/go_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::go {
namespace {

void add_call_site(TSNode call, std::string_view source, std::vector<CallSite>& calls) {
  const GoSymbols& k = GoSymbols::get();
  if (ts_node_child_count(call) == 0) return;
  const TSNode callee = ts_node_child(call, 0);
  if (is_kind(callee, k.identifier)) {
    calls.push_back(CallSite{std::string(node_text(callee, source)), start_line(call)});
    return;
  }
  if (!is_kind(callee, k.selector_expression)) return;
  const TSNode field = ts_node_child_by_field_id(callee, k.field_field);
  const TSNode operand = ts_node_child_by_field_id(callee, k.field_operand);
  if (ts_node_is_null(field) || ts_node_is_null(operand)) return;
  // The operand is cut as text at its last "." wherever it stands, also inside brackets of a call.
  std::string_view owner = node_text(operand, source);
  if (const std::size_t dot = owner.rfind('.'); dot != std::string_view::npos) owner.remove_prefix(dot + 1);
  const std::string_view name = node_text(field, source);
  std::string target;
  target.reserve(owner.size() + 1 + name.size());
  target.append(owner).append(".").append(name);
  calls.push_back(CallSite{std::move(target), start_line(call)});
}

}  // namespace

ComplexityMetrics collect_go_calls(TSNode body, std::string_view source, std::vector<CallSite>& calls) {
  const GoSymbols& k = GoSymbols::get();
  const auto is_branch = [&k](TSSymbol kind) {
    return kind == k.if_statement || kind == k.for_statement || kind == k.expression_case || kind == k.type_case ||
           kind == k.communication_case;
  };
  ComplexityMetrics metrics;
  std::uint32_t depth = 0;
  std::uint32_t literals = 0;  // function literals around the current node
  // One cursor walk, not recursion: generated sources nest expressions deeply enough to exhaust a thread's
  // stack. Calls and metrics share it, so the body is walked once.
  walk_subtree(
      body,
      [&](TSNode node) {
        const TSSymbol kind = ts_node_symbol(node);
        if (kind == k.function_declaration || kind == k.method_declaration) return false;
        if (kind == k.call_expression) {
          add_call_site(node, source, calls);
        } else if (kind == k.func_literal) {
          ++literals;
        } else if (literals == 0 && is_branch(kind)) {
          ++metrics.branch_count;
          metrics.max_nesting = std::max(metrics.max_nesting, ++depth);
        }
        return true;
      },
      [&](TSNode node) {
        const TSSymbol kind = ts_node_symbol(node);
        if (kind == k.func_literal) {
          --literals;
        } else if (literals == 0 && is_branch(kind)) {
          --depth;
        }
      });
  return metrics;
}

}  // namespace vantrel::ingest::go
