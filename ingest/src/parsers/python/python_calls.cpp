/*
 * One tree walk serves all three collectors: walk_body visits the nodes of a function body and
 * hands each call expression to add_call_site, to add_argument_references, or to both. A null list
 * pointer switches its collector off without changing which nodes are visited. Results are
 * appended in visiting order to lists the caller owns, with the names copied out of the source
 * text.
 */
#include "parsers/python/python_calls.hpp"

#include "parsers/python/python_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::python {
namespace {

std::uint32_t line_of(TSNode node) { return ts_node_start_point(node).row + 1; }

// The reduced target of a call: a plain name as written; for an attribute, the name alone when the object is
// self, cls or anything but a plain name, else object.name. Nothing for other called expressions.
void add_call_site(TSNode call, std::string_view source, std::vector<CallSite>& calls) {
  const PythonSymbols& k = PythonSymbols::get();
  if (ts_node_child_count(call) == 0) return;
  const TSNode callee = ts_node_child(call, 0);
  if (is_kind(callee, k.identifier)) {
    calls.push_back(CallSite{std::string(node_text(callee, source)), line_of(call)});
    return;
  }
  if (!is_kind(callee, k.attribute)) return;
  // Only direct identifier children are taken, so an object that is itself an expression leaves
  // just the method name. `os.getcwd()` fills both slots and gives "os.getcwd";
  // `self.engine.run()` and `make().run()` fill one and give "run".
  std::string_view names[2];
  std::size_t count = 0;
  for_each_child(callee, [&](TSNode child) {
    if (!is_kind(child, k.identifier)) return true;
    if (count == 2) return false;
    names[count++] = node_text(child, source);
    return true;
  });
  if (count == 0) return;
  std::string target;
  if (count == 1 || names[0] == "self" || names[0] == "cls") {
    // The last filled slot is the method name in both cases: slot 0 when the object was no plain
    // name, slot 1 for `self.run()`.
    target = names[count - 1];
  } else {
    target.reserve(names[0].size() + 1 + names[1].size());
    target.append(names[0]).append(".").append(names[1]);
  }
  calls.push_back(CallSite{std::move(target), line_of(call)});
}

void add_reference(TSNode name, std::string_view source, std::vector<FunctionRef>& refs) {
  const std::string_view text = node_text(name, source);
  // The size is in bytes, so `f(x)` records nothing, while a single letter that takes two bytes in
  // UTF-8 is kept.
  if (text.size() < 2) return;
  refs.push_back(FunctionRef{std::string(text), line_of(name)});
}

// Identifiers passed positionally, and identifiers given as keyword-argument values.
void add_argument_references(TSNode call, std::string_view source, std::vector<FunctionRef>& refs) {
  const PythonSymbols& k = PythonSymbols::get();
  const TSNode arguments = ts_node_child_by_field_id(call, k.field_arguments);
  if (ts_node_is_null(arguments)) return;
  // `run(cb, obj.handler, *rest, key=fn)` records cb and fn; attributes and unpacked arguments are
  // not plain identifiers. Each reference carries the line of the name itself, which in a call
  // spread over lines differs from the call's.
  for_each_child(arguments, [&](TSNode argument) {
    if (is_kind(argument, k.identifier)) {
      add_reference(argument, source, refs);
    } else if (is_kind(argument, k.keyword_argument)) {
      const TSNode value = ts_node_child_by_field_id(argument, k.field_value);
      if (!ts_node_is_null(value) && is_kind(value, k.identifier)) add_reference(value, source, refs);
    }
  });
}

void walk_body(TSNode node, std::string_view source, std::vector<CallSite>* calls, std::vector<FunctionRef>* refs) {
  const PythonSymbols& k = PythonSymbols::get();
  walk_subtree(node, [&](TSNode current) {
    const TSSymbol kind = ts_node_symbol(current);
    if (kind == k.call) {
      if (calls != nullptr) add_call_site(current, source, *calls);
      if (refs != nullptr) add_argument_references(current, source, *refs);
      // Descending below a call is what finds the calls in its callee and arguments:
      // `outer(inner(x))` gives outer, then inner.
      return true;
    }
    // A nested definition is a function of its own; the walk starts below the definition it collects for.
    return !ts_node_eq(current, node) ? kind != k.function_definition && kind != k.decorated_definition : true;
  });
}

}  // namespace

void collect_python_calls(TSNode node, std::string_view source, std::vector<CallSite>& calls) {
  walk_body(node, source, &calls, nullptr);
}

void collect_python_function_refs(TSNode node, std::string_view source, std::vector<FunctionRef>& refs) {
  walk_body(node, source, nullptr, &refs);
}

void collect_python_calls_and_refs(TSNode node, std::string_view source, std::vector<CallSite>& calls,
                                   std::vector<FunctionRef>& refs) {
  walk_body(node, source, &calls, &refs);
}

}  // namespace vantrel::ingest::python
