#include "parsers/csharp/csharp_calls.hpp"

#include <absl/container/flat_hash_set.h>

#include <string>

#include "parsers/csharp/csharp_readers.hpp"
#include "parsers/shared/argument_count.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::csharp {
namespace {

// The names the type enclosing a member declares as its properties and fields: a call on one of them
// (`Configuration.Validate()`) is a call on a value, though it is written as a type's name.
class MemberNames {
 public:
  MemberNames(const CSharpSymbols& k, TSNode member, std::string_view source) : k_(k), member_(member), source_(source) {}

  bool contains(std::string_view name) {
    if (!read_) read();
    return names_.contains(name);
  }

 private:
  void read() {
    read_ = true;
    TSNode type = ts_node_parent(member_);
    while (!ts_node_is_null(type) && !k_.is_type_declaration(ts_node_symbol(type))) type = ts_node_parent(type);
    if (ts_node_is_null(type)) return;
    const TSNode body = first_child_of(type, k_.declaration_list);
    if (ts_node_is_null(body)) return;
    for_each_named_child(body, [&](TSNode declared) {
      if (is_kind(declared, k_.property_declaration)) {
        const TSNode name = ts_node_child_by_field_id(declared, k_.field_name);
        if (!ts_node_is_null(name)) names_.insert(node_text(name, source_));
      } else if (is_kind(declared, k_.field_declaration)) {
        const TSNode variables = first_child_of(declared, k_.variable_declaration);
        if (ts_node_is_null(variables)) return;
        for_each_named_child(variables, [&](TSNode variable) {
          if (!is_kind(variable, k_.variable_declarator)) return;
          const TSNode name = ts_node_child_by_field_id(variable, k_.field_name);
          if (!ts_node_is_null(name)) names_.insert(node_text(name, source_));
        });
      }
    });
  }

  const CSharpSymbols& k_;
  TSNode member_;
  std::string_view source_;
  bool read_ = false;
  absl::flat_hash_set<std::string_view> names_;
};

void add_invocation(const CSharpSymbols& k, TSNode call, std::string_view source, MemberNames& members,
                    std::vector<CallSite>& calls) {
  if (ts_node_child_count(call) == 0) return;
  const TSNode callee = ts_node_child(call, 0);
  if (is_kind(callee, k.identifier)) {
    calls.emplace_back(std::string(node_text(callee, source)), start_line_of(call));
    return;
  }
  if (!is_kind(callee, k.member_access_expression)) return;
  const TSNode name = ts_node_child_by_field_id(callee, k.field_name);
  if (ts_node_is_null(name)) return;
  const std::string_view member = node_text(name, source);
  const TSNode expression = ts_node_child_by_field_id(callee, k.field_expression);
  if (ts_node_is_null(expression)) {
    calls.emplace_back(std::string(member), start_line_of(call));
    return;
  }
  std::string_view receiver = node_text(expression, source);
  if (const std::size_t dot = receiver.rfind('.'); dot != std::string_view::npos) receiver.remove_prefix(dot + 1);
  if (receiver == "this" || receiver == "base") {
    calls.emplace_back(std::string(member), start_line_of(call),
                       receiver == "base" ? CallBinding::base_member : CallBinding::unknown);
    return;
  }
  std::string target;
  target.reserve(receiver.size() + 1 + member.size());
  target.append(receiver).append(".").append(member);
  // A plain name written as a type that the enclosing type does not declare as a member is a type:
  // `Expression.Convert(x)` calls a static method of Expression, which reaches a project method only where a
  // project type of that name (or one it extends) defines it.
  std::string type;
  if (is_kind(expression, k.identifier) && is_written_as_type_name(receiver) && !members.contains(receiver)) {
    type = std::string(receiver);
  }
  calls.emplace_back(std::move(target), start_line_of(call), CallBinding::unknown, std::move(type));
}

// `new T(...)`, `new T<U>(...)` and `new N.T(...)` construct T: the call names the type without its type
// arguments and reaches that type's constructors only, those of the generic type of the arity it writes
// (``T`1`` for `T<U>`).
void add_creation(const CSharpSymbols& k, TSNode creation, std::string_view source, std::vector<CallSite>& calls) {
  const TSNode type = ts_node_child_by_field_id(creation, k.field_type);
  if (ts_node_is_null(type) ||
      !(is_kind(type, k.identifier) || is_kind(type, k.generic_name) || is_kind(type, k.qualified_name))) {
    return;
  }
  std::string_view constructed = node_text(type, source);
  constructed = constructed.substr(0, constructed.find('<'));
  if (const std::size_t dot = constructed.rfind('.'); dot != std::string_view::npos) constructed.remove_prefix(dot + 1);
  while (!constructed.empty() && (constructed.back() == ' ' || constructed.back() == '\t')) constructed.remove_suffix(1);
  if (constructed.empty()) return;
  calls.emplace_back(std::string(constructed), start_line_of(creation), CallBinding::unknown,
                     generic_simple_name(node_text(type, source)));
}

// The type an argument's text states: a literal's, the constructed type of `new T(...)`, `Type` for
// `typeof(...)`, and the type of a static member written on a type's name (`CultureInfo.InvariantCulture`);
// empty otherwise.
std::string stated_argument_type(const CSharpSymbols& k, TSNode argument, std::string_view source,
                                 MemberNames& members) {
  const std::uint32_t count = ts_node_named_child_count(argument);
  if (count == 0) return {};
  TSNode value = ts_node_named_child(argument, count - 1);
  if (std::string_view(ts_node_type(value)) == "literal" && ts_node_named_child_count(value) != 0) {
    value = ts_node_named_child(value, 0);
  }
  const std::string_view kind = ts_node_type(value);
  if (kind == "string_literal" || kind == "verbatim_string_literal" || kind == "raw_string_literal" ||
      kind == "interpolated_string_expression") {
    return "string";
  }
  if (kind == "integer_literal") return "int";
  if (kind == "real_literal") return "double";
  if (kind == "boolean_literal") return "bool";
  if (kind == "character_literal") return "char";
  if (kind == "typeof_expression") return "Type";
  if (is_kind(value, k.object_creation_expression)) {
    const TSNode type = ts_node_child_by_field_id(value, k.field_type);
    if (ts_node_is_null(type)) return {};
    std::string_view constructed = node_text(type, source);
    constructed = constructed.substr(0, constructed.find('<'));
    if (const std::size_t dot = constructed.rfind('.'); dot != std::string_view::npos) constructed.remove_prefix(dot + 1);
    return std::string(constructed);
  }
  if (is_kind(value, k.member_access_expression)) {
    const TSNode head = ts_node_child_by_field_id(value, k.field_expression);
    if (ts_node_is_null(head) || !is_kind(head, k.identifier)) return {};
    const std::string_view type = node_text(head, source);
    if (is_written_as_type_name(type) && !members.contains(type)) return std::string(type);
  }
  return {};
}

void add_argument_types(const CSharpSymbols& k, TSNode arguments, std::string_view source, MemberNames& members,
                        CallSite& call) {
  if (ts_node_is_null(arguments)) return;
  bool stated = false;
  std::vector<std::string> types;
  for_each_named_child(arguments, [&](TSNode argument) {
    if (std::string_view(ts_node_type(argument)) != "argument") return;
    types.push_back(stated_argument_type(k, argument, source, members));
    stated = stated || !types.back().empty();
  });
  if (stated) call.argument_types = std::move(types);
}

}  // namespace

void collect_csharp_calls(const CSharpSymbols& k, TSNode node, std::string_view source,
                          std::vector<CallSite>& calls) {
  MemberNames members(k, node, source);
  walk_subtree(node, [&](TSNode visited) {
    const TSSymbol kind = ts_node_symbol(visited);
    if ((kind == k.method_declaration || kind == k.constructor_declaration || kind == k.local_function_statement) &&
        !ts_node_eq(visited, node)) {
      return false;
    }
    const std::size_t before = calls.size();
    if (kind == k.invocation_expression) {
      add_invocation(k, visited, source, members, calls);
    } else if (kind == k.object_creation_expression) {
      add_creation(k, visited, source, calls);
    }
    if (calls.size() != before) {
      const TSNode arguments = ts_node_child_by_field_id(visited, k.field_arguments);
      calls.back().argument_count = argument_count(arguments);
      add_argument_types(k, arguments, source, members, calls.back());
    }
    return true;
  });
}

}  // namespace vantrel::ingest::csharp
