#include "parsers/csharp/csharp_calls.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include <string>

#include "parsers/csharp/csharp_local_types.hpp"
#include "parsers/csharp/csharp_readers.hpp"
#include "parsers/shared/argument_count.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::csharp {
namespace {

// The names the type enclosing a member declares as its properties and fields, with the types they state: a call
// on one of them (`Configuration.Validate()`) is a call on a value, though it is written as a type's name, and
// reaches its type's methods where the declaration states one.
class MemberNames {
 public:
  MemberNames(const CSharpSymbols& k, TSNode member, std::string_view source,
              const CSharpTypeParameters& type_parameters)
      : k_(k), member_(member), source_(source), type_parameters_(type_parameters) {}

  bool contains(std::string_view name) {
    if (!read_) read();
    return names_.contains(name);
  }

  // The enclosing type's simple name as the tree names types (a generic one with its arity: ``Map`1``); empty
  // where the member lies in no type.
  std::string type_name() const {
    const TSNode type = enclosing_type();
    if (ts_node_is_null(type)) return {};
    const TSNode name = ts_node_child_by_field_id(type, k_.field_name);
    if (ts_node_is_null(name)) return {};
    std::string written(node_text(name, source_));
    const TSNode parameters = first_child_of(type, k_.type_parameter_list);
    if (!ts_node_is_null(parameters)) written.append(node_text(parameters, source_));
    return generic_simple_name(written);
  }

  // The type the member of that name is declared with; empty where none is known.
  std::string_view type_of(std::string_view name) {
    if (!read_) read();
    const auto found = names_.find(name);
    return found == names_.end() ? std::string_view() : std::string_view(found->second);
  }

 private:
  void add(std::string_view name, std::string type) {
    const auto [at, fresh] = names_.try_emplace(name, std::move(type));
    if (!fresh && at->second != type) at->second.clear();
  }

  TSNode enclosing_type() const {
    TSNode type = ts_node_parent(member_);
    while (!ts_node_is_null(type) && !k_.is_type_declaration(ts_node_symbol(type))) type = ts_node_parent(type);
    return type;
  }

  void read() {
    read_ = true;
    const TSNode type = enclosing_type();
    if (ts_node_is_null(type)) return;
    const TSNode body = first_child_of(type, k_.declaration_list);
    if (ts_node_is_null(body)) return;
    for_each_named_child(body, [&](TSNode declared) {
      if (is_kind(declared, k_.property_declaration)) {
        const TSNode name = ts_node_child_by_field_id(declared, k_.field_name);
        if (!ts_node_is_null(name)) {
          add(node_text(name, source_),
              csharp_stated_type(k_, ts_node_child_by_field_id(declared, k_.field_type), source_, type_parameters_));
        }
      } else if (is_kind(declared, k_.field_declaration)) {
        const TSNode variables = first_child_of(declared, k_.variable_declaration);
        if (ts_node_is_null(variables)) return;
        const TSNode type_node = ts_node_child_by_field_id(variables, k_.field_type);
        const std::string stated = csharp_stated_type(k_, type_node, source_, type_parameters_);
        for_each_named_child(variables, [&](TSNode variable) {
          if (!is_kind(variable, k_.variable_declarator)) return;
          const TSNode name = ts_node_child_by_field_id(variable, k_.field_name);
          if (!ts_node_is_null(name)) add(node_text(name, source_), stated);
        });
      }
    });
  }

  const CSharpSymbols& k_;
  TSNode member_;
  std::string_view source_;
  const CSharpTypeParameters& type_parameters_;
  bool read_ = false;
  hashing::FlatHashMap<std::string_view, std::string> names_;
};

// The name a receiver is bound to when it is a plain name or a member of `this` (`reader`, `this.reader`), with
// whether it was written plain; empty otherwise.
std::pair<std::string_view, bool> receiver_name(const CSharpSymbols& k, TSNode expression, std::string_view source) {
  if (is_kind(expression, k.identifier)) return {node_text(expression, source), true};
  if (!is_kind(expression, k.member_access_expression)) return {};
  const TSNode owner = ts_node_child_by_field_id(expression, k.field_expression);
  const TSNode name = ts_node_child_by_field_id(expression, k.field_name);
  if (ts_node_is_null(owner) || ts_node_is_null(name) || node_text(owner, source) != "this" ||
      !is_kind(name, k.identifier)) {
    return {};
  }
  return {node_text(name, source), false};
}

// The name a call's callee is written with: a generic method called with type arguments (`GetRecords<Foo>()`)
// is the method of that name.
std::string_view called_name(const CSharpSymbols& k, TSNode callee, std::string_view source) {
  if (is_kind(callee, k.generic_name)) {
    const TSNode name = first_child_of(callee, k.identifier);
    if (!ts_node_is_null(name)) return node_text(name, source);
  }
  return node_text(callee, source);
}

// A call on the value another call returns, or on a property of it: the call's place, the invocation giving the
// value and the property (empty for the value itself).
struct ChainedCall {
  std::size_t call = 0;
  const void* invocation = nullptr;
  std::string_view property;
};

// The number of type arguments a callee's name writes (`GetField<int, Conv>` two, `GetField` none).
std::uint32_t written_type_count(const CSharpSymbols& k, TSNode callee, std::string_view source) {
  if (!is_kind(callee, k.generic_name)) return 0;
  return static_cast<std::uint32_t>(written_type_arguments(node_text(callee, source)));
}

// A call whose receiver, or one of whose arguments, is a name: its type is read once every name the member binds
// is known.
struct NamedValue {
  std::size_t call = 0;
  std::string_view name;
  bool plain = false;              // written without `this.`
  std::optional<std::size_t> argument;  // the argument's place; none for the receiver
  std::string_view member;         // a member written on the name (`Type.Member.Call()`); empty for none
};

void add_invocation(const CSharpSymbols& k, TSNode call, std::string_view source, std::vector<CallSite>& calls,
                    std::vector<NamedValue>& named, std::vector<ChainedCall>& chained) {
  if (ts_node_child_count(call) == 0) return;
  const TSNode callee = ts_node_child(call, 0);
  if (is_kind(callee, k.identifier) || is_kind(callee, k.generic_name)) {
    calls.emplace_back(std::string(called_name(k, callee, source)), start_line_of(call));
    calls.back().type_argument_count = written_type_count(k, callee, source);
    return;
  }
  if (!is_kind(callee, k.member_access_expression)) return;
  const TSNode name = ts_node_child_by_field_id(callee, k.field_name);
  if (ts_node_is_null(name)) return;
  const std::string_view member = called_name(k, name, source);
  const TSNode expression = ts_node_child_by_field_id(callee, k.field_expression);
  if (ts_node_is_null(expression)) {
    calls.emplace_back(std::string(member), start_line_of(call));
    return;
  }
  // A call on the value another call returns (`Map(m => m.Id).Name("id")`) has no receiver text of its own: its
  // receiver's type is what that call's callee returns, read once both are resolved.
  if (is_kind(expression, k.invocation_expression)) {
    calls.emplace_back(std::string("().").append(member), start_line_of(call));
    calls.back().type_argument_count = written_type_count(k, name, source);
    chained.push_back(ChainedCall{calls.size() - 1, expression.id, {}});
    return;
  }
  // `typeof(T).GetConstructor(..)` is a call on a System.Type value: a library type's method, or an extension
  // method the tree writes for `Type`.
  if (std::string_view(ts_node_type(expression)) == "typeof_expression") {
    calls.emplace_back(std::string("Type.").append(member), start_line_of(call), CallBinding::member_of_other_value,
                       "Type");
    calls.back().type_argument_count = written_type_count(k, name, source);
    return;
  }
  std::string_view receiver = node_text(expression, source);
  if (const std::size_t dot = receiver.rfind('.'); dot != std::string_view::npos) receiver.remove_prefix(dot + 1);
  if (receiver == "this" || receiver == "base") {
    calls.emplace_back(std::string(member), start_line_of(call),
                       receiver == "base" ? CallBinding::base_member : CallBinding::unknown);
    calls.back().type_argument_count = written_type_count(k, name, source);
    return;
  }
  std::string target;
  target.reserve(receiver.size() + 1 + member.size());
  target.append(receiver).append(".").append(member);
  // A property of the value a call returns (`Parameter("x").TypeConverterOption.Format(y)`).
  if (is_kind(expression, k.member_access_expression)) {
    const TSNode owner = ts_node_child_by_field_id(expression, k.field_expression);
    const TSNode property = ts_node_child_by_field_id(expression, k.field_name);
    if (!ts_node_is_null(owner) && !ts_node_is_null(property) && is_kind(owner, k.invocation_expression) &&
        is_kind(property, k.identifier)) {
      calls.emplace_back(std::move(target), start_line_of(call));
      calls.back().type_argument_count = written_type_count(k, name, source);
      chained.push_back(ChainedCall{calls.size() - 1, owner.id, node_text(property, source)});
      return;
    }
    // A member written on a plain name (`ObjectResolver.Current.Resolve(x)`), which is a type's static member
    // where the name binds nothing else.
    if (!ts_node_is_null(owner) && !ts_node_is_null(property) && is_kind(owner, k.identifier) &&
        is_kind(property, k.identifier)) {
      calls.emplace_back(std::move(target), start_line_of(call));
      calls.back().type_argument_count = written_type_count(k, name, source);
      named.push_back(NamedValue{calls.size() - 1, node_text(owner, source), true, std::nullopt,
                                 node_text(property, source)});
      return;
    }
  }
  // A generic type's name written as the receiver (`Comparer<string>.Create(..)`) is that type.
  calls.emplace_back(std::move(target), start_line_of(call), CallBinding::unknown,
                     is_kind(expression, k.generic_name) ? generic_simple_name(node_text(expression, source))
                                                         : std::string());
  calls.back().type_argument_count = written_type_count(k, name, source);
  if (const auto [name, plain] = receiver_name(k, expression, source); !name.empty()) {
    named.push_back(NamedValue{calls.size() - 1, name, plain, std::nullopt, {}});
  }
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

// Whether a lambda's parameters are written without types (`m => m.Id`, `(a, b) => a + b`): the types come from
// the parameter the lambda is passed to.
bool implicitly_typed(const CSharpSymbols& k, TSNode lambda) {
  const TSNode parameters = ts_node_child_by_field_id(lambda, k.field_parameters);
  if (ts_node_is_null(parameters) || is_kind(parameters, k.implicit_parameter) || is_kind(parameters, k.identifier)) {
    return true;
  }
  bool typed = false;
  for_each_named_child(parameters, [&](TSNode parameter) {
    typed = typed || (is_kind(parameter, k.parameter) && !ts_node_is_null(ts_node_child_by_field_id(parameter, k.field_type)));
  });
  return !typed;
}

// The number of parameters a lambda writes (`_ => ..` one, `() => ..` none, `(a, b) => ..` two); absent where the
// tree shows none of its parameter list.
std::optional<std::uint32_t> lambda_parameter_count(const CSharpSymbols& k, TSNode lambda) {
  std::uint32_t count = 0;
  bool seen = false;
  for (std::uint32_t i = 0; i < ts_node_child_count(lambda); ++i) {
    const TSNode child = ts_node_child(lambda, i);
    const std::string_view kind = ts_node_type(child);
    if (kind == "=>") break;
    if (is_kind(child, k.implicit_parameter)) {
      ++count;
      seen = true;
    } else if (kind == "parameter_list") {
      seen = true;
      for_each_named_child(child, [&](TSNode parameter) { count += is_kind(parameter, k.parameter) ? 1 : 0; });
    } else if (kind == "(") {
      seen = true;
    }
  }
  return seen ? std::optional(count) : std::nullopt;
}

// The type an argument's text states: a literal's, the constructed type of `new T(...)` (with a generic
// type's arity: ``List`1``), `Type` for
// `typeof(...)`, the type of a static member written on a type's name (`CultureInfo.InvariantCulture`), a
// library value's (`TimeSpan.FromSeconds(1)`), and a member of a value as a possible method group
// (kMethodGroupMark); empty otherwise.
std::string stated_argument_type(const CSharpSymbols& k, TSNode argument, std::string_view source,
                                 MemberNames& members) {
  const std::uint32_t count = ts_node_named_child_count(argument);
  // `this` is a token of its own, no named node: a value of the caller's own type.
  const std::uint32_t children = ts_node_child_count(argument);
  if (children != 0 && std::string_view(ts_node_type(ts_node_child(argument, children - 1))) == "this") {
    return members.type_name();
  }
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
  if (is_kind(value, k.lambda_expression) && implicitly_typed(k, value)) {
    std::string mark(kImplicitLambdaArgument);
    if (const auto parameters = lambda_parameter_count(k, value)) mark.append(std::to_string(*parameters));
    return mark;
  }
  if (kind == "collection_expression") return std::string(kCollectionExpression);
  if (is_kind(value, k.object_creation_expression)) {
    const TSNode type = ts_node_child_by_field_id(value, k.field_type);
    if (ts_node_is_null(type)) return {};
    return generic_simple_name(node_text(type, source));
  }
  if (is_kind(value, k.member_access_expression)) {
    const TSNode head = ts_node_child_by_field_id(value, k.field_expression);
    if (!ts_node_is_null(head) && is_kind(head, k.identifier)) {
      const std::string_view type = node_text(head, source);
      if (is_written_as_type_name(type) && !members.contains(type)) return std::string(type);
    }
    // A member of a value may be a method passed as a delegate; what the tree defines tells.
    const TSNode name = ts_node_child_by_field_id(value, k.field_name);
    if (!ts_node_is_null(name) && is_kind(name, k.identifier)) {
      return std::string(kMethodGroupMark).append(node_text(name, source));
    }
    return {};
  }
  return csharp_library_value_type(k, value, source);
}

// Records the types the call's arguments state (see stated_argument_type), and, for each argument written as a
// plain name, that name, whose type is read with the others' once the member's names are known.
void add_argument_types(const CSharpSymbols& k, TSNode arguments, std::string_view source, MemberNames& members,
                        std::size_t index, std::vector<CallSite>& calls, std::vector<NamedValue>& named) {
  if (ts_node_is_null(arguments)) return;
  std::vector<std::string> types;
  for_each_named_child(arguments, [&](TSNode argument) {
    if (std::string_view(ts_node_type(argument)) != "argument") return;
    types.push_back(stated_argument_type(k, argument, source, members));
    // `ref x` and `out x` pass the variable itself; a parameter of that kind is declared with its own mark.
    const std::uint32_t count = ts_node_named_child_count(argument);
    const TSNode value = count == 0 ? TSNode{} : ts_node_named_child(argument, count - 1);
    if (!ts_node_is_null(value) && ts_node_child_count(argument) == 1) {
      if (const auto [name, plain] = receiver_name(k, value, source); !name.empty()) {
        named.push_back(NamedValue{index, name, plain, types.size() - 1, {}});
      }
    }
  });
  calls[index].argument_types = std::move(types);
}

// Drops the argument types of a call that states none, as if none had been read.
void drop_unstated_argument_types(CallSite& call) {
  if (std::all_of(call.argument_types.begin(), call.argument_types.end(),
                  [](const std::string& type) { return type.empty(); })) {
    call.argument_types.clear();
  }
}

}  // namespace

void collect_csharp_calls(const CSharpSymbols& k, TSNode member, TSNode node, std::string_view source,
                          std::vector<CallSite>& calls) {
  const CSharpTypeParameters type_parameters(k, member, source);
  MemberNames members(k, node, source, type_parameters);
  CSharpLocalTypes locals(type_parameters);
  if (const TSNode parameters = first_child_of(member, k.parameter_list); !ts_node_is_null(parameters)) {
    for_each_named_child(parameters, [&](TSNode parameter) { locals.add(k, parameter, source); });
  }
  const std::size_t first = calls.size();
  std::vector<NamedValue> named;
  // The calls on another call's value, and the call each invocation became.
  std::vector<ChainedCall> chained;
  hashing::FlatHashMap<const void*, std::size_t> call_of_invocation;
  walk_subtree(node, [&](TSNode visited) {
    const TSSymbol kind = ts_node_symbol(visited);
    if ((kind == k.method_declaration || kind == k.constructor_declaration || kind == k.local_function_statement) &&
        !ts_node_eq(visited, node)) {
      return false;
    }
    locals.add(k, visited, source);
    const std::size_t before = calls.size();
    if (kind == k.invocation_expression) {
      add_invocation(k, visited, source, calls, named, chained);
      if (calls.size() != before) call_of_invocation.emplace(visited.id, calls.size() - 1);
    } else if (kind == k.object_creation_expression) {
      add_creation(k, visited, source, calls);
    }
    if (calls.size() != before) {
      const TSNode arguments = ts_node_child_by_field_id(visited, k.field_arguments);
      // `new T { .. }` without an argument list calls the constructor that takes none.
      calls.back().argument_count = ts_node_is_null(arguments) && kind == k.object_creation_expression
                                        ? std::optional<std::uint32_t>(0)
                                        : argument_count(arguments);
      add_argument_types(k, arguments, source, members, calls.size() - 1, calls, named);
    }
    return true;
  });
  for (const NamedValue& value : named) {
    CallSite& call = calls[value.call];
    // A name the member binds has the type its binding states; one it does not bind may be a field or property
    // of the enclosing type, with the type its declaration states.
    std::string_view type = locals.binds(value.name) && value.plain ? locals.type_of(value.name) : std::string_view{};
    const bool bound = locals.binds(value.name) && value.plain;
    if (!bound && members.contains(value.name)) type = members.type_of(value.name);
    if (!value.member.empty()) {
      if (!bound && !members.contains(value.name) && is_written_as_type_name(value.name)) {
        call.receiver_type = std::string(kStaticMemberMark).append(value.name).append(".").append(value.member);
      } else if (!type.empty() && names_receiver_type(type)) {
        // A property of a value of a stated type (`reader.Configuration.Build(..)`) is of the type that
        // type declares it with, as a type's static member is.
        call.receiver_type = std::string(kStaticMemberMark).append(type).append(".").append(value.member);
      }
      continue;
    }
    if (value.argument) {
      call.argument_types[*value.argument] = std::string(type);
      continue;
    }
    if (!names_receiver_type(type)) type = {};
    if (!type.empty()) {
      call.receiver_type = std::string(type);
      call.binding = CallBinding::member_of_other_value;
    } else if (!bound && value.plain && is_written_as_type_name(value.name) && !members.contains(value.name)) {
      // A plain name written as a type that neither the member nor its enclosing type binds is a type:
      // `Expression.Convert(x)` calls a static method of Expression, which reaches a project method only where
      // a project type of that name (or one it extends) defines it.
      call.receiver_type = std::string(value.name);
    } else if (!bound && !members.contains(value.name)) {
      call.receiver_type = std::string(kInheritedMemberMark).append(value.name);
    }
  }
  for (const ChainedCall& chain : chained) {
    const auto found = call_of_invocation.find(chain.invocation);
    if (found == call_of_invocation.end()) continue;
    std::string& type = calls[chain.call].receiver_type;
    type = std::string(kValueOfCallMark).append(std::to_string(found->second));
    if (!chain.property.empty()) type.append(".").append(chain.property);
  }
  for (std::size_t i = first; i < calls.size(); ++i) drop_unstated_argument_types(calls[i]);
}

}  // namespace vantrel::ingest::csharp
