#include "parsers/typescript/typescript_calls.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "hashing/flat_hash.hpp"

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/typescript/typescript_local_names.hpp"
#include "parsers/typescript/typescript_readers.hpp"

namespace vantrel::ingest::typescript {
namespace {

// Host objects and built-in constructors whose members are never the project's functions, and the type each
// one is (a constructor's static members are its own).
std::string_view host_object_type(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kHosts = {{
      {"console", "Console"}, {"window", "Window"}, {"document", "Document"}, {"Object", "Object"},
      {"Array", "Array"}, {"Promise", "Promise"}, {"JSON", "JSON"}, {"Math", "Math"}, {"Reflect", "Reflect"},
      {"Number", "Number"}, {"String", "String"}, {"Symbol", "Symbol"}}};
  for (const auto& [host, type] : kHosts) {
    if (host == name) return type;
  }
  return {};
}

std::string_view constant_type(std::string_view name, const TsContext& context) {
  for (const auto& [constant, type] : context.constant_types) {
    if (constant == name) return type;
  }
  return {};
}

// A call as the walk meets it, before the definition's local names are all known: the site, and the head
// name whose local binding decides its binding and receiver type (empty when the head is not a plain name).
// A bare name the definition does not bind is looked up in module scope, where no method is.
struct PendingCall {
  CallSite site;
  std::string_view head;
  bool member = false;
};

// The stated type of `this.<field>` in a method of a class that declares the field with one; empty otherwise.
std::string_view field_type(TSNode receiver, const TsContext& context) {
  const TsSymbols& k = context.k;
  if (context.class_field_types == nullptr || !is_kind(receiver, k.member_expression)) return {};
  const TSNode object = ts_node_child_by_field_id(receiver, k.field_object);
  const TSNode property = ts_node_child_by_field_id(receiver, k.field_property);
  if (ts_node_is_null(object) || ts_node_is_null(property) || !is_kind(unwrap_expression(object, k), k.this_)) return {};
  const std::string_view name = node_text(property, context.source);
  for (const auto& [field, type] : *context.class_field_types) {
    if (field == name) return type;
  }
  return {};
}

std::string joined(std::string_view object, std::string_view property) {
  std::string target;
  target.reserve(object.size() + 1 + property.size());
  target.append(object).append(".").append(property);
  return target;
}

std::optional<PendingCall> member_call(TSNode member, const TsContext& context, ReceiverTypes receivers,
                                       bool this_is_the_class) {
  const TsSymbols& k = context.k;
  const TSNode property = ts_node_child_by_field_id(member, k.field_property);
  if (ts_node_is_null(property)) return std::nullopt;
  const std::string_view property_text = node_text(property, context.source);
  const TSNode object = ts_node_child_by_field_id(member, k.field_object);
  PendingCall call;
  call.member = true;
  if (ts_node_is_null(object)) {
    call.site.target = std::string(property_text);
    return call;
  }
  const TSNode receiver = unwrap_expression(object, k);
  const TSSymbol receiver_kind = ts_node_symbol(receiver);
  if (receiver_kind == k.this_) {
    // `this` is no name to look up: the target is the member, the class the receiver's type.
    call.site.target = std::string(property_text);
    if (this_is_the_class) call.site.receiver_type = std::string(receivers.this_type);
    return call;
  }
  if (receiver_kind == k.super_) {
    call.site.target = joined("super", property_text);
    if (this_is_the_class) call.site.receiver_type = std::string(receivers.super_type);
    return call;
  }
  if (receiver_kind == k.identifier) {
    const std::string_view name = node_text(receiver, context.source);
    call.site.target = joined(name, property_text);
    call.site.receiver_type = std::string(host_object_type(name));
    if (call.site.receiver_type.empty()) {
      call.head = name;
      call.site.receiver_type = std::string(constant_type(name, context));
    }
    return call;
  }
  if (std::optional<std::string> type = value_type(receiver, context)) {
    call.site.receiver_type = std::move(*type);
  } else if (std::optional<std::string> returned =
                 call_result_type(receiver, context, this_is_the_class && !receivers.this_type.empty())) {
    call.site.receiver_type = std::move(*returned);
  } else if (this_is_the_class) {
    call.site.receiver_type = std::string(field_type(receiver, context));
  }
  // A longer chain keeps only the last segment of its object: `a.b.c()` is recorded as "b.c".
  std::string_view object_text = node_text(object, context.source);
  if (const std::size_t dot = object_text.rfind('.'); dot != std::string_view::npos) object_text.remove_prefix(dot + 1);
  call.site.target = joined(object_text, property_text);
  return call;
}

// `this[kReset]()`: a call through a key computed from a name reaches the method that key names
// (`[kReset]() {}`) on the class of `this`; on any other receiver it is a call on a value of unknown type.
std::optional<PendingCall> subscript_call(TSNode subscript, const TsContext& context, ReceiverTypes receivers,
                                          bool this_is_the_class) {
  const TsSymbols& k = context.k;
  const TSNode object = ts_node_child_by_field_id(subscript, k.field_object);
  std::optional<std::string> key = computed_key_name(ts_node_child_by_field_id(subscript, k.field_index), context);
  if (ts_node_is_null(object) || !key || !is_kind(unwrap_expression(object, k), k.this_)) return std::nullopt;
  PendingCall call;
  call.member = true;
  call.site.target = std::move(*key);
  if (this_is_the_class) call.site.receiver_type = std::string(receivers.this_type);
  return call;
}

std::optional<PendingCall> call_at(TSNode node, const TsContext& context, ReceiverTypes receivers,
                                   bool this_is_the_class) {
  const TsSymbols& k = context.k;
  const TSSymbol kind = ts_node_symbol(node);
  if (kind == k.call_expression) {
    if (ts_node_child_count(node) == 0) return std::nullopt;
    const TSNode callee = ts_node_child(node, 0);
    if (is_kind(callee, k.identifier)) {
      PendingCall call;
      call.site.target = std::string(node_text(callee, context.source));
      call.head = node_text(callee, context.source);
      return call;
    }
    if (is_kind(callee, k.member_expression)) return member_call(callee, context, receivers, this_is_the_class);
    if (is_kind(callee, k.subscript_expression)) return subscript_call(callee, context, receivers, this_is_the_class);
    return std::nullopt;
  }
  if (kind == k.new_expression) {
    const TSNode constructor = first_child_of(node, k.identifier);
    if (ts_node_is_null(constructor)) return std::nullopt;
    PendingCall call;
    call.site.target = std::string(node_text(constructor, context.source));
    call.head = node_text(constructor, context.source);
    return call;
  }
  return std::nullopt;
}


// Whether an identifier under `parent` names a value the code uses, rather than the callee of a call (a call
// site of its own), a name a declaration binds, or a parameter.
bool is_value_use(TSNode identifier, TSNode parent, const TsSymbols& k) {
  const TSSymbol kind = ts_node_symbol(parent);
  const auto is_field = [&](TSFieldId field) { return ts_node_eq(ts_node_child_by_field_id(parent, field), identifier); };
  if (kind == k.call_expression) return !is_field(k.field_function);
  if (kind == k.new_expression) return !is_field(k.field_constructor);
  if (kind == k.variable_declarator || kind == k.function_declaration || kind == k.function_expression ||
      kind == k.generator_function_declaration || kind == k.generator_function || kind == k.class_declaration) {
    return !is_field(k.field_name);
  }
  if (kind == k.arrow_function) return !is_field(k.field_parameter);
  if (kind == k.assignment_pattern) return !is_field(k.field_left);
  return kind != k.required_parameter && kind != k.optional_parameter && kind != k.rest_pattern &&
         kind != k.catch_clause && kind != k.formal_parameters;
}

// `ns.name` read as a value (passed, stored, returned), where `ns` is a plain name: a namespace import or an
// imported object may hand out a function that way (`JSON.stringify(v, util.replacer)`). The head and the
// member name; none for a callee, a constructor, the object of a longer chain, or the target of an assignment.
std::optional<std::pair<std::string_view, std::string_view>> member_value_use(TSNode member, TSNode parent,
                                                                              const TsContext& context) {
  const TsSymbols& k = context.k;
  const TSNode object = ts_node_child_by_field_id(member, k.field_object);
  const TSNode property = ts_node_child_by_field_id(member, k.field_property);
  if (!is_kind(object, k.identifier) || !is_kind(property, k.property_identifier)) return std::nullopt;
  const TSSymbol kind = ts_node_symbol(parent);
  const auto is_field = [&](TSFieldId field) { return ts_node_eq(ts_node_child_by_field_id(parent, field), member); };
  if ((kind == k.member_expression && is_field(k.field_object)) ||
      (kind == k.assignment_expression && is_field(k.field_left)) || !is_value_use(member, parent, k)) {
    return std::nullopt;
  }
  return std::pair{node_text(object, context.source), node_text(property, context.source)};
}

}  // namespace

void collect_typescript_calls(TSNode definition, TSNode body, const TsContext& context, ReceiverTypes receivers,
                              std::vector<CallSite>& calls, std::vector<FunctionRef>& refs,
                              std::span<const NodeId> skip, ComplexityCount* count) {
  const TsSymbols& k = context.k;
  LocalNames locals(enclosing_type_parameters(definition, context));
  if (const TSNode parameters = first_child_of(definition, k.formal_parameters); !ts_node_is_null(parameters)) {
    locals.add_parameters(parameters, context, jsdoc_parameter_types(definition, context));
  }
  std::vector<PendingCall> pending;
  // Names used as values, and the local names bound to a function the walk of declarations recorded (`const
  // customMap = (...) => ...`): a use of such a name is a use of that function, not of a plain local value.
  std::vector<std::pair<std::string_view, std::uint32_t>> uses;
  // Member reads `ns.name` used as values, and the head identifiers they cover (not a use of their own).
  std::vector<std::pair<std::pair<std::string_view, std::string_view>, std::uint32_t>> member_uses;
  std::vector<NodeId> member_heads;
  hashing::FlatHashSet<std::string_view> function_locals;
  // The nodes being walked, outermost first, and their kinds: whether a method is entered and whether a name is
  // used as a value depend on the node it stands in.
  std::vector<TSNode> open_nodes;
  std::vector<TSSymbol> open;
  // Function expressions and object-literal methods entered: inside one, `this` is whatever the caller binds,
  // no longer the class.
  std::size_t own_this_scopes = 0;
  walk_subtree(
      body,
      [&](TSNode node) {
        const TSSymbol kind = ts_node_symbol(node);
        // Below a node the calls are not read from, the count still reads what it reads below it.
        const auto pass_over = [&] {
          if (count != nullptr) count->count_subtree(node);
          return false;
        };
        if (!open.empty()) {
          if (kind == k.function_declaration || kind == k.generator_function_declaration) return pass_over();
          // A method of an object literal is no definition of its own: its calls are the enclosing function's.
          if (kind == k.method_definition && open.back() != k.object) return pass_over();
          // A function value handed on (an argument, a JSX expression, an object literal's value, a returned
          // function, one assigned to a variable or a property, an operand) has no record of its own: its calls
          // are the enclosing function's, else no one's. One bound to a local name is its own record where the
          // walk of declarations made one, and is then in `skip`.
          if (!skip.empty() && std::find(skip.begin(), skip.end(), node_id(node)) != skip.end()) return pass_over();
        }
        if (count != nullptr) count->enter(node, kind, true);
        if (kind == k.call_expression || kind == k.new_expression) {
          if (std::optional<PendingCall> call = call_at(node, context, receivers, own_this_scopes == 0)) {
            call->site.line = ts_node_start_point(node).row + 1;
            pending.push_back(std::move(*call));
          }
        } else if ((kind == k.identifier || kind == k.shorthand_property_identifier) && !open_nodes.empty() &&
                   is_value_use(node, open_nodes.back(), k)) {
          if (std::find(member_heads.begin(), member_heads.end(), node_id(node)) == member_heads.end()) {
            uses.emplace_back(node_text(node, context.source), ts_node_start_point(node).row + 1);
          }
        } else if (kind == k.member_expression && !open_nodes.empty()) {
          if (const auto use = member_value_use(node, open_nodes.back(), context)) {
            member_uses.emplace_back(*use, ts_node_start_point(node).row + 1);
            member_heads.push_back(node_id(ts_node_child_by_field_id(node, k.field_object)));
          }
        } else if (kind == k.variable_declarator) {
          locals.add_declarator(node, context, own_this_scopes == 0 && !receivers.this_type.empty());
          const TSNode name = ts_node_child_by_field_id(node, k.field_name);
          const TSNode value = ts_node_child_by_field_id(node, k.field_value);
          const auto recorded = [&](TSNode n) {
            return !ts_node_is_null(n) && std::find(skip.begin(), skip.end(), node_id(n)) != skip.end();
          };
          if (is_kind(name, k.identifier) && (recorded(node) || recorded(value))) {
            function_locals.insert(node_text(name, context.source));
          } else if (is_kind(name, k.identifier) && !ts_node_is_null(value) &&
                     is_function_value(unwrap_expression(value, k), k)) {
            locals.add_unrecorded_function(node_text(name, context.source));
          }
        } else if (kind == k.for_in_statement) {
          locals.add_loop(node, context);
        } else if (kind == k.catch_clause) {
          locals.add_catch(node, context);
        } else if (kind == k.formal_parameters) {
          locals.add_parameters(node, context);
        } else if (kind == k.function_expression || kind == k.generator_function || kind == k.method_definition) {
          ++own_this_scopes;
        }
        open.push_back(kind);
        open_nodes.push_back(node);
        return true;
      },
      [&](TSNode node) {
        const TSSymbol kind = ts_node_symbol(node);
        if (count != nullptr) count->leave(node, kind);
        if (kind == k.function_expression || kind == k.generator_function || kind == k.method_definition) {
          --own_this_scopes;
        }
        open.pop_back();
        open_nodes.pop_back();
      });
  calls.reserve(calls.size() + pending.size());
  for (PendingCall& call : pending) {
    if (!call.member && !call.head.empty()) call.site.binding = CallBinding::module_scope;
    if (!call.head.empty() && locals.contains(call.head)) {
      // A stated type lets the resolver check the callee's owner; without one the name is only a value.
      const std::string_view type = call.member ? locals.type_of(call.head) : std::string_view();
      // The local shadows any top-level constant of the same name.
      call.site.receiver_type = std::string(type);
      if (type.empty()) call.site.binding = CallBinding::local_value;
    }
    calls.push_back(std::move(call.site));
  }
  const auto not_a_plain_local = [&](std::string_view name) {
    return !locals.contains(name) || function_locals.contains(name);
  };
  for (const auto& [name, line] : uses) {
    // A bare name never reaches a method.
    if (not_a_plain_local(name)) refs.push_back({std::string(name), line, RefTarget::function});
  }
  // What an object hands out may be a function or a method (a class's static method): the import decides.
  for (const auto& [use, line] : member_uses) {
    if (not_a_plain_local(use.first)) {
      refs.push_back({std::string(use.first) + "." + std::string(use.second), line, RefTarget::any});
    }
  }
}

}  // namespace vantrel::ingest::typescript
