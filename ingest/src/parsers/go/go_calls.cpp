#include "parsers/go/go_calls.hpp"

#include <algorithm>
#include <vector>

#include "parsers/go/go_function_refs.hpp"
#include "parsers/go/go_local_declarations.hpp"
#include "parsers/go/go_readers.hpp"
#include "parsers/go/go_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::go {
namespace {

// What the caller's own source says about the name a call goes through and the value it is called on.
// A bare name bound in the function is a function value, whatever it holds; any other bare name is looked up
// in the package scope. A method called on a bound name
// goes through a value: where its declaration shows the value's type, that type alone picks the method (the
// binding stays open so that the type is followed); where it does not, no same-named function is the callee.
// A method's receiver is such a name, with the type its declaration states.
void describe_call(TSNode callee, const GoValueFacts& facts, const GoTypeQualifier& types, std::uint32_t at,
                   CallSite& site) {
  const GoSymbols& k = GoSymbols::get();
  if (is_kind(callee, k.identifier)) {
    const std::string_view name = node_text(callee, facts.source);
    if (facts.scope->find(name, at) != nullptr) {
      site.binding = CallBinding::local_value;
    } else if (facts.file.type_names.contains(name)) {
      site.binding = CallBinding::class_name;  // a conversion T(x)
    } else {
      site.binding = CallBinding::module_scope;  // a method is always called through a value or a type
    }
    return;
  }
  const TSNode operand = ts_node_child_by_field_id(callee, k.field_operand);
  if (is_kind(operand, k.identifier)) {
    const std::string_view head = node_text(operand, facts.source);
    if (const GoLocal* local = facts.scope->find(head, at)) {
      if (local->type.empty()) {
        site.binding = CallBinding::local_value;
      } else {
        site.receiver_type = types.qualify(local->type);
      }
      return;
    }
    // A method expression T.M(x) names its type as a receiver would.
    if (facts.file.type_names.contains(head)) {
      site.receiver_type = types.qualify(head);
      return;
    }
  }
  site.receiver_type = types.qualify(go_expression_type(operand, facts, at).value_or(""));
}

void add_call_site(TSNode call, const GoValueFacts& facts, const GoTypeQualifier& types,
                   std::vector<CallSite>& calls) {
  const GoSymbols& k = GoSymbols::get();
  if (ts_node_child_count(call) == 0) return;
  const std::uint32_t at = ts_node_start_byte(call);
  // The type arguments of a generic call select no other function: `pkg.NewSet[*T]()` calls pkg.NewSet.
  const TSNode callee = go_instantiated_function(ts_node_child(call, 0), facts, types, at);
  if (is_kind(callee, k.identifier)) {
    CallSite site;
    site.target = std::string(node_text(callee, facts.source));
    site.line = start_line(call);
    describe_call(callee, facts, types, at, site);
    calls.push_back(std::move(site));
    return;
  }
  if (!is_kind(callee, k.selector_expression)) return;
  const TSNode field = ts_node_child_by_field_id(callee, k.field_field);
  const TSNode operand = ts_node_child_by_field_id(callee, k.field_operand);
  if (ts_node_is_null(field) || ts_node_is_null(operand)) return;
  // The operand is cut as text at its last "." wherever it stands, also inside brackets of a call.
  std::string_view owner = node_text(operand, facts.source);
  if (const std::size_t dot = owner.rfind('.'); dot != std::string_view::npos) owner.remove_prefix(dot + 1);
  const std::string_view name = node_text(field, facts.source);
  std::string target;
  target.reserve(owner.size() + 1 + name.size());
  target.append(owner).append(".").append(name);
  CallSite site;
  site.target = std::move(target);
  site.line = start_line(call);
  describe_call(callee, facts, types, at, site);
  calls.push_back(std::move(site));
}

}  // namespace

ComplexityMetrics collect_go_calls(TSNode body, const GoValueFacts& facts, GoScope& scope,
                                   const GoTypeQualifier& types, std::vector<CallSite>& calls,
                                   std::vector<FunctionRef>& function_refs) {
  const GoSymbols& k = GoSymbols::get();
  const auto is_branch = [&k](TSSymbol kind) {
    return kind == k.if_statement || kind == k.for_statement || kind == k.expression_case || kind == k.type_case ||
           kind == k.communication_case;
  };
  ComplexityMetrics metrics;
  std::uint32_t depth = 0;
  std::uint32_t literals = 0;  // function literals around the current node
  // The end bytes of the nodes above the current one that scope names, innermost last. The body is a block,
  // which declares nothing itself.
  std::vector<std::uint32_t> scope_ends;
  // One cursor walk, not recursion: generated sources nest expressions deeply enough to exhaust a thread's
  // stack. Calls and metrics share it, so the body is walked once.
  walk_subtree(
      body,
      [&](TSNode node) {
        const TSSymbol kind = ts_node_symbol(node);
        if (kind == k.function_declaration || kind == k.method_declaration) return false;
        go_declare_locals(node, scope_ends.empty() ? ts_node_end_byte(node) : scope_ends.back(), facts, scope);
        if (go_scopes_names(kind)) scope_ends.push_back(ts_node_end_byte(node));
        add_go_function_refs(node, facts, types, function_refs);
        if (kind == k.call_expression) {
          add_call_site(node, facts, types, calls);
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
        if (go_scopes_names(kind)) scope_ends.pop_back();
        if (kind == k.func_literal) {
          --literals;
        } else if (literals == 0 && is_branch(kind)) {
          --depth;
        }
      });
  return metrics;
}

}  // namespace vantrel::ingest::go
