#include "parsers/python/python_body_scan.hpp"

#include <algorithm>
#include <optional>

#include "parsers/python/python_call_facts.hpp"
#include "parsers/python/python_readers.hpp"
#include "parsers/python/python_scope_reader.hpp"
#include "parsers/python/python_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::python {
namespace {

std::uint32_t line_of(TSNode node) { return ts_node_start_point(node).row + 1; }

void add_reference(TSNode name, std::string_view source, std::vector<FunctionRef>& refs) {
  const std::string_view text = node_text(name, source);
  if (text.size() < 2) return;
  refs.push_back(FunctionRef{std::string(text), line_of(name)});
}

void add_argument_references(TSNode call, std::string_view source, std::vector<FunctionRef>& refs) {
  const PythonSymbols& k = PythonSymbols::get();
  const TSNode arguments = ts_node_child_by_field_id(call, k.field_arguments);
  if (ts_node_is_null(arguments)) return;
  for_each_child(arguments, [&](TSNode argument) {
    if (is_kind(argument, k.identifier)) {
      add_reference(argument, source, refs);
    } else if (is_kind(argument, k.keyword_argument)) {
      const TSNode value = ts_node_child_by_field_id(argument, k.field_value);
      if (!ts_node_is_null(value) && is_kind(value, k.identifier)) add_reference(value, source, refs);
    }
  });
}

bool is_branch(TSSymbol kind, const PythonSymbols& k) {
  return kind == k.if_statement || kind == k.elif_clause || kind == k.while_statement || kind == k.for_statement ||
         kind == k.except_clause || kind == k.case_clause || kind == k.conditional_expression ||
         kind == k.boolean_operator;
}

// Lambdas and comprehensions hide the definitions inside them (there can be none in valid source).
bool hides_definitions(TSSymbol kind, const PythonSymbols& k) {
  return kind == k.lambda || kind == k.generator_expression || kind == k.list_comprehension ||
         kind == k.set_comprehension || kind == k.dictionary_comprehension;
}

// The names a lambda's parameters or a comprehension's loops bind, for the calls inside it.
template <typename Add>
void inner_scope_names(TSNode node, std::string_view source, Add&& add) {
  const PythonSymbols& k = PythonSymbols::get();
  const auto add_identifiers = [&](TSNode part, auto& self) -> void {
    if (is_kind(part, k.identifier)) {
      add(node_text(part, source));
      return;
    }
    // A default value or an attribute target binds no name of the inner scope.
    if (is_kind(part, k.attribute) || is_kind(part, k.subscript)) return;
    for_each_child(part, [&](TSNode child) {
      if (ts_node_is_named(child)) self(child, self);
    });
  };
  if (is_kind(node, k.lambda)) {
    const TSNode parameters = ts_node_child_by_field_id(node, k.field_parameters);
    if (ts_node_is_null(parameters)) return;
    for_each_child(parameters, [&](TSNode parameter) {
      TSNode name = parameter;
      if (!is_kind(parameter, k.identifier)) name = first_child_of(parameter, k.identifier);
      if (!ts_node_is_null(name)) add(node_text(name, source));
    });
    return;
  }
  for_each_child(node, [&](TSNode clause) {
    if (!is_kind(clause, k.for_in_clause)) return;
    const TSNode left = ts_node_child_by_field_id(clause, k.field_left);
    if (!ts_node_is_null(left)) add_identifiers(left, add_identifiers);
  });
}

// A call met in the walk, described once the walk has read the whole scope: its called expression and line,
// and the innermost lambda or comprehension around it (an index into the scanner's frames).
struct PendingCall {
  TSNode callee;
  std::uint32_t line;
  std::uint32_t inner_frame;
};

// The names one lambda or comprehension binds (a range of the scanner's name pool) and the frame around it.
struct InnerFrame {
  std::uint32_t outer;
  std::uint32_t first_name;
  std::uint32_t end_name;
};

constexpr std::uint32_t kNoInnerFrame = UINT32_MAX;

// The state of one scan, threaded through the enter and leave steps of the walk. The counters hold how many
// entered nodes of each sort enclose the current node. The scope reader reads the same walk: it is handed
// each node of the body that belongs to the function's scope; `scope_muted_` counts the entered nodes from the
// first one whose nodes below are not the scope's (a lambda, a class body, a comprehension's loop) down to
// the current one.
class BodyScanner {
 public:
  BodyScanner(TSNode body, std::string_view source, const PythonBodyFrame& frame)
      : body_(body), source_(source), frame_(frame), scope_(source, frame.file) {
    scope_.read_parameters(frame.parameters);
  }

  bool enter(TSNode node) {
    // A token (a name, a keyword, a sign) binds, calls and branches nothing by itself; every kind read below
    // has children.
    if (ts_node_child_count(node) == 0) return false;
    const TSSymbol kind = ts_node_symbol(node);
    if (kind == k_.decorated_definition) {
      // Passed over by the scan; the decorated function's or class's name is the scope's.
      if (scope_muted_ == 0) scope_.read_subtree(node);
      if (hiding_ == 0) note_definition(node, kind);
      return false;
    }
    const bool scope_below = scope_muted_ == 0 && scope_.visit(node, kind);
    const bool scan_below = scan_enter(node, kind);
    if (scan_below && !scope_below) ++scope_muted_;
    return scan_below;
  }

  void leave(TSNode node) {
    if (scope_muted_ > 0) --scope_muted_;
    const TSSymbol kind = ts_node_symbol(node);
    if (kind == k_.call || ts_node_eq(node, body_)) return;
    if (in_lambda_ == 0 && is_branch(kind, k_)) --branch_depth_;
    if (kind == k_.lambda) --in_lambda_;
    if (hides_definitions(kind, k_)) {
      --hiding_;
      inner_frame_ = inner_frames_[inner_frame_].outer;
    }
    if (kind == k_.class_definition && hiding_ == 0) class_scopes_.pop_back();
  }

  // The scan, its calls described against the scope the walk read.
  PythonBodyScan take() {
    if (!scan_.nested.empty()) {
      std::vector<std::string>& names = scan_.nested_closure_names;
      names.assign(frame_.closure_names.begin(), frame_.closure_names.end());
      scope_.add_visible_names(names);
      // `self` and `cls` are left out of the parameters, but a nested function sees them too.
      names.emplace_back("self");
      names.emplace_back("cls");
      sort_unique_names(names);
    }
    const PythonFunctionScope scope = scope_.take(frame_.enclosing, frame_.closure_names);
    std::vector<std::string_view> inner;
    for (const PendingCall& call : calls_) {
      inner.clear();
      for (std::uint32_t at = call.inner_frame; at != kNoInnerFrame; at = inner_frames_[at].outer) {
        const InnerFrame& names = inner_frames_[at];
        inner.insert(inner.end(), inner_names_.begin() + names.first_name, inner_names_.begin() + names.end_name);
      }
      std::optional<CallSite> site = describe_call(call.callee, call.line, source_, scope, frame_.file, inner);
      if (site) scan_.calls.push_back(std::move(*site));
    }
    return std::move(scan_);
  }

 private:
  bool scan_enter(TSNode node, TSSymbol kind) {
    if (kind == k_.call) {
      if (ts_node_child_count(node) > 0) calls_.push_back(PendingCall{ts_node_child(node, 0), line_of(node), inner_frame_});
      add_argument_references(node, source_, scan_.function_refs);
      return true;
    }
    if (ts_node_eq(node, body_)) return true;
    if (kind == k_.function_definition) {
      if (hiding_ == 0) note_definition(node, kind);
      return false;
    }
    if (kind == k_.class_definition && hiding_ == 0) class_scopes_.emplace_back(definition_name(node, source_));
    if (hides_definitions(kind, k_)) {
      ++hiding_;
      const auto first = static_cast<std::uint32_t>(inner_names_.size());
      inner_scope_names(node, source_, [&](std::string_view name) { inner_names_.push_back(name); });
      inner_frames_.push_back(InnerFrame{inner_frame_, first, static_cast<std::uint32_t>(inner_names_.size())});
      inner_frame_ = static_cast<std::uint32_t>(inner_frames_.size() - 1);
    }
    if (kind == k_.lambda) ++in_lambda_;
    if (in_lambda_ == 0 && is_branch(kind, k_)) {
      ++scan_.branch_count;
      scan_.max_nesting = std::max(scan_.max_nesting, ++branch_depth_);
    }
    return true;
  }

  void note_definition(TSNode node, TSSymbol kind) {
    if (kind == k_.function_definition) {
      scan_.nested.push_back(NestedDefinition{node, TSNode{}, class_scopes_});
      return;
    }
    // A decorated function is recorded; a decorated class is searched for functions.
    const TSNode target = decorated_target(node);
    if (!ts_node_is_null(target)) scan_.nested.push_back(NestedDefinition{target, node, class_scopes_});
  }

  const PythonSymbols& k_ = PythonSymbols::get();
  TSNode body_;
  std::string_view source_;
  const PythonBodyFrame& frame_;
  ScopeReader scope_;
  std::uint32_t scope_muted_ = 0;
  PythonBodyScan scan_;
  std::vector<PendingCall> calls_;
  // The names of every lambda and comprehension met, each one's a range of `inner_names_`, and the one around
  // the current node.
  std::vector<std::string_view> inner_names_;
  std::vector<InnerFrame> inner_frames_;
  std::uint32_t inner_frame_ = kNoInnerFrame;
  std::vector<std::string> class_scopes_;
  std::uint32_t hiding_ = 0;
  std::uint32_t in_lambda_ = 0;
  std::uint32_t branch_depth_ = 0;
};

}  // namespace

PythonBodyScan scan_python_body(TSNode body, std::string_view source, const PythonBodyFrame& frame) {
  BodyScanner scanner(body, source, frame);
  walk_subtree(
      body, [&](TSNode node) { return scanner.enter(node); }, [&](TSNode node) { scanner.leave(node); });
  return scanner.take();
}

}  // namespace vantrel::ingest::python
