#include "parsers/cpp/cpp_calls.hpp"

#include <string>

#include "parsers/cpp/cpp_names.hpp"
#include "parsers/shared/argument_count.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::cpp {
namespace {

std::string_view after_last(std::string_view text, std::string_view separator) {
  const std::size_t at = text.rfind(separator);
  return at == std::string_view::npos ? text : text.substr(at + separator.size());
}

// Appends the site of one call, its target as the callee is written; nothing for a callee of another form.
void add_call_target(const CppSymbols& k, TSNode call, std::string_view source, std::vector<CallSite>& calls) {
  if (ts_node_child_count(call) == 0) return;
  const TSNode callee = ts_node_child(call, 0);
  const std::uint32_t line = ts_node_start_point(call).row + 1;
  const TSSymbol kind = ts_node_symbol(callee);
  if (kind == k.identifier) {
    calls.emplace_back(std::string(node_text(callee, source)), line);
  } else if (kind == k.field_expression) {
    const TSNode field = ts_node_child_by_field_id(callee, k.field_field);
    if (ts_node_is_null(field)) return;
    const TSNode object = ts_node_child_by_field_id(callee, k.field_argument);
    if (ts_node_is_null(object)) {
      calls.emplace_back(std::string(node_text(field, source)), line);
      return;
    }
    const std::string_view segment = after_last(after_last(node_text(object, source), "."), "->");
    std::string target;
    target.reserve(segment.size() + 1 + ts_node_end_byte(field) - ts_node_start_byte(field));
    target.append(segment).append(".").append(node_text(field, source));
    calls.emplace_back(std::move(target), line);
  } else if (kind == k.template_function) {
    // `to_unsigned<int>(x)`: the function as written, without its template arguments.
    const TSNode name = ts_node_child_by_field_id(callee, k.field_name);
    if (!ts_node_is_null(name)) calls.emplace_back(std::string(node_text(name, source)), line);
  } else if (kind == k.qualified_identifier) {
    // `detail::write(...)`, `fmt::formatter<T>::format(...)`: the innermost scope and the function, each
    // without template arguments, so that the call names the scope as its definitions do.
    const std::optional<std::string_view> name = cpp_name_of_node(k, callee, source);
    if (!name) return;
    const NameScopes scopes = cpp_name_scopes(k, callee, source);
    std::string target;
    if (!scopes.scopes.empty()) target.append(scopes.scopes.back()).append(".");
    target.append(*name);
    calls.emplace_back(std::move(target), line,
                       scopes.scopes.empty() ? CallBinding::unknown : CallBinding::scope_qualified);
  }
}

void add_call(const CppSymbols& k, TSNode call, std::string_view source, std::vector<CallSite>& calls) {
  const std::size_t before = calls.size();
  add_call_target(k, call, source, calls);
  if (calls.size() != before) {
    calls.back().argument_count = argument_count(ts_node_child_by_field_id(call, k.field_arguments));
  }
}

}  // namespace

void collect_cpp_calls(const CppSymbols& k, TSNode node, std::string_view source, std::vector<CallSite>& calls) {
  walk_subtree(node, [&](TSNode visited) {
    if (is_kind(visited, k.function_definition) && !ts_node_eq(visited, node)) return false;
    if (is_kind(visited, k.call_expression)) add_call(k, visited, source, calls);
    return true;
  });
}

}  // namespace vantrel::ingest::cpp
