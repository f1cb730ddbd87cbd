#include "parsers/swift/swift_calls.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "hashing/flat_hash.hpp"

#include "parsers/shared/naming.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::swift {
namespace {

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           static_cast<unsigned char>(c) >= 0x80;
  });
}

// The type a Swift type's text names, as a call's receiver type is written: a collection's sugar by the
// library type it stands for (`[Int]` is an `Array`, `[K: V]` a `Dictionary`), an optional by what it wraps,
// a named type by its last name without type arguments (`Swift.Set<Int>` is `Set`); empty otherwise.
std::string named_type(TSNode type, std::string_view source) {
  for (std::uint32_t depth = 0; depth < 8 && !ts_node_is_null(type); ++depth) {
    const std::string_view kind = ts_node_type(type);
    if (kind == "array_type") return "Array";
    if (kind == "dictionary_type") return "Dictionary";
    if (kind == "user_type") {
      std::string_view text = node_text(type, source);
      text = text.substr(0, text.find('<'));
      if (const std::size_t dot = text.rfind('.'); dot != std::string_view::npos) text.remove_prefix(dot + 1);
      text = trim_unicode_space(text);
      return is_identifier(text) ? std::string(text) : std::string();
    }
    if (kind != "optional_type" && kind != "type_annotation") return {};
    type = ts_node_named_child(type, 0);
  }
  return {};
}

// The type an expression states by its form: a collection literal's (`[a, b]`, `[k: v]`), a text literal's, a
// range's (`1...9`, `a..<b`, in parentheses or not), the type a construction names (`Set<Int>()`,
// `Parser(x)` where the name is written as a type's), or the array a sequence's `map` gives; empty otherwise.
std::string stated_expression_type(TSNode expression, std::string_view source) {
  while (!ts_node_is_null(expression) && std::string_view(ts_node_type(expression)) == "tuple_expression" &&
         ts_node_named_child_count(expression) == 1) {
    expression = ts_node_named_child(expression, 0);
  }
  if (ts_node_is_null(expression)) return {};
  const std::string_view kind = ts_node_type(expression);
  if (kind == "array_literal") return "Array";
  if (kind == "dictionary_literal") return "Dictionary";
  if (kind == "line_string_literal" || kind == "multi_line_string_literal" || kind == "raw_string_literal") {
    return "String";
  }
  if (kind == "range_expression" || kind == "open_end_range_expression" || kind == "open_start_range_expression") {
    return "Range";
  }
  if (kind == "constructor_expression") return named_type(ts_node_named_child(expression, 0), source);
  if (kind == "call_expression") {
    const TSNode callee = ts_node_named_child(expression, 0);
    std::string_view name = ts_node_is_null(callee) ? std::string_view() : node_text(callee, source);
    name = trim_unicode_space(name.substr(0, name.find('<')));
    if (is_identifier(name) && is_written_as_type_name(name)) return std::string(name);
    // A sequence's `map`, `compactMap`, `flatMap` and `sorted` give an array whatever the sequence is.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0 && name[dot - 1] != '?') {
      const std::string_view method = trim_unicode_space(name.substr(dot + 1));
      if (method == "map" || method == "compactMap" || method == "flatMap" || method == "sorted") return "Array";
    }
  }
  return {};
}

// The generic parameters of the function and of the types enclosing it (`init<Element>(...)`, `struct
// Box<T>`): each stands for whatever type the caller passes, whatever type of the tree bears its name.
hashing::FlatHashSet<std::string_view> generic_parameters(TSNode function, std::string_view source) {
  hashing::FlatHashSet<std::string_view> generic;
  for (TSNode scope = function; !ts_node_is_null(scope); scope = ts_node_parent(scope)) {
    for_each_named_child(scope, [&](TSNode child) {
      if (std::string_view(ts_node_type(child)) != "type_parameters") return;
      for_each_named_child(child, [&](TSNode parameter) {
        const TSNode name = ts_node_named_child(parameter, 0);
        if (!ts_node_is_null(name)) generic.insert(node_text(name, source));
      });
    });
  }
  return generic;
}

// The type a constant's or variable's declaration writes, or that its initial value states.
std::string property_type(const SwiftSymbols& k, TSNode property, std::string_view source) {
  std::string type;
  for_each_named_child(property, [&](TSNode child) {
    if (type.empty() && std::string_view(ts_node_type(child)) == "type_annotation") type = named_type(child, source);
  });
  if (type.empty()) type = stated_expression_type(ts_node_child_by_field_id(property, k.field_value), source);
  return type;
}

// The types the function's parameters and local constants and variables are declared with, or that their
// initial values state (see stated_expression_type): Swift gives a name one type for its whole scope. A name
// declared twice with different types (in two closures) is left out, and so is a type the function's own
// generic parameters name (`T`), which stands for whatever the caller passes. Every name declared, typed or not,
// goes into `names`.
hashing::FlatHashMap<std::string_view, std::string> declared_types(const SwiftSymbols& k, TSNode function,
                                                            std::string_view source,
                                                            const hashing::FlatHashSet<std::string_view>& generic,
                                                            hashing::FlatHashSet<std::string_view>& names) {
  hashing::FlatHashMap<std::string_view, std::string> types;
  hashing::FlatHashSet<std::string_view> disagreeing;
  const auto declare = [&](std::string_view name, std::string type) {
    names.insert(name);
    if (!is_identifier(name) || type.empty() || generic.contains(type) || disagreeing.contains(name)) return;
    const auto [at, fresh] = types.try_emplace(name, type);
    if (!fresh && at->second != type) {
      types.erase(at);
      disagreeing.insert(name);
    }
  };
  walk_subtree(function, [&](TSNode visited) {
    if (!ts_node_is_named(visited)) return false;
    const std::string_view kind = ts_node_type(visited);
    if (kind == "parameter") {
      const TSNode name = ts_node_child_by_field_id(visited, k.field_name);
      if (!ts_node_is_null(name)) {
        declare(node_text(name, source), named_type(ts_node_child_by_field_id(visited, k.field_type), source));
      }
    } else if (kind == "property_declaration") {
      const TSNode name = ts_node_child_by_field_id(visited, k.field_name);
      if (ts_node_is_null(name)) return true;
      declare(node_text(name, source), property_type(k, visited, source));
    }
    return true;
  });
  return types;
}

// A call written on a receiver keeps the receiver's last name (`parser.parse`, `Type.parse`), so that a call
// on a value reaches methods only and a call on a type's name that type's methods only. A receiver that is no
// plain name (`make().parse`), or one of the `generic` parameters in scope, is written "_", which no type is
// named. `self.f()` is written bare: the caller's own type decides among them; `super.f()` is a member of the
// caller's base, never the caller's own override of the name.
// The implicit member `.f(...)` is a member of the type the context expects, which the call does not state:
// it is taken to be the caller's own type (`self = .parsed(x)`, `return .init(...)`), whose members are all
// it reaches, and left out where the caller has no type. An initialiser is no function of its own name:
// `self.init(...)` calls one of the caller's own type's, `super.init(...)` one of a base type's.
void add_call(TSNode call, std::string_view callee, std::string receiver_type, std::string_view own_type,
              const hashing::FlatHashSet<std::string_view>& generic, std::vector<CallSite>& calls) {
  const std::uint32_t line = ts_node_start_point(call).row + 1;
  const std::size_t dot = callee.rfind('.');
  const std::string_view name = trim_unicode_space(dot == std::string_view::npos ? callee : callee.substr(dot + 1));
  if (name.empty() || name.find_first_of(" (") != std::string_view::npos) return;
  std::string_view receiver = dot == std::string_view::npos ? std::string_view() : trim_unicode_space(callee.substr(0, dot));
  while (!receiver.empty() && (receiver.back() == '?' || receiver.back() == '!')) receiver.remove_suffix(1);
  const bool implicit_member = dot != std::string_view::npos && receiver.empty();
  if (implicit_member || (name == "init" && receiver == "self")) {
    if (!own_type.empty()) {
      calls.emplace_back(std::string(name), line, CallBinding::member_of_value, std::string(own_type));
    }
    return;
  }
  if (name == "init" && (receiver.empty() || receiver == "super")) {
    if (receiver == "super") calls.emplace_back(std::string(name), line, CallBinding::base_member);
    return;
  }
  if (receiver.empty() || receiver == "self" || receiver == "super") {
    calls.emplace_back(std::string(name), line, receiver == "super" ? CallBinding::base_member : CallBinding::unknown);
    return;
  }
  std::string_view head = receiver;
  if (const std::size_t last = head.rfind('.'); last != std::string_view::npos) head = trim_unicode_space(head.substr(last + 1));
  const bool plain = is_identifier(receiver);
  // A generic parameter (`Element.name(for: value)` in `init<Element>`) is no type of the tree of its name.
  if (!is_identifier(head) || (plain && generic.contains(head))) head = "_";
  std::string target;
  target.reserve(head.size() + 1 + name.size());
  target.append(head).append(".").append(name);
  // A plain name written as a type is a type: `Type.parse(x)` calls a static method of Type, which reaches a
  // project method only where a project type of that name (or one it conforms to or extends) defines it.
  // A receiver of a stated type (a collection, a range, a text, a declared value) reaches that type's methods:
  // a library type's are no project method of the same name, except those the tree's extensions of it add.
  std::string type = plain && is_written_as_type_name(head) ? std::string(head) : std::move(receiver_type);
  calls.emplace_back(std::move(target), line, CallBinding::unknown, std::move(type));
}

// Whether a call expression is a subscript (`stack[0]`, `table[key, default: 0]`): the grammar writes it as a
// call whose arguments stand in brackets, but it reads an element, and calls no function of the value's name.
bool is_subscript(const SwiftSymbols& k, TSNode call) {
  const std::uint32_t count = ts_node_named_child_count(call);
  if (count < 2) return false;
  const TSNode suffix = ts_node_named_child(call, count - 1);
  if (!is_kind(suffix, k.call_suffix) || ts_node_named_child_count(suffix) == 0) return false;
  const TSNode arguments = ts_node_named_child(suffix, 0);
  return is_kind(arguments, k.value_arguments) && ts_node_child_count(arguments) != 0 &&
         std::string_view(ts_node_type(ts_node_child(arguments, 0))) == "[";
}

// The labels a call writes its arguments with (empty for one without), in order, and into `literal_types`
// the type each argument's literal states (a text, an array or a dictionary; empty for any other); none for
// a call with a trailing closure, which fills a parameter without writing its label.
std::optional<std::vector<std::string>> argument_labels(const SwiftSymbols& k, TSNode call, std::string_view source,
                                                        std::vector<std::string>& literal_types) {
  const std::uint32_t count = ts_node_named_child_count(call);
  if (count < 2) return std::nullopt;
  const TSNode suffix = ts_node_named_child(call, count - 1);
  if (!is_kind(suffix, k.call_suffix)) return std::nullopt;
  std::optional<std::vector<std::string>> labels;
  bool trailing_closure = false;
  for_each_named_child(suffix, [&](TSNode part) {
    if (is_kind(part, k.value_arguments)) {
      labels.emplace();
      for_each_named_child(part, [&](TSNode argument) {
        if (std::string_view(ts_node_type(argument)) != "value_argument") return;
        std::string label;
        std::string stated;
        for_each_named_child(argument, [&](TSNode piece) {
          if (std::string_view(ts_node_type(piece)) == "value_argument_label") {
            label = node_text(piece, source);
          } else if (stated.empty()) {
            const std::string type = stated_expression_type(piece, source);
            if (type == "String" || type == "Array" || type == "Dictionary") stated = type;
          }
        });
        labels->push_back(std::move(label));
        literal_types.push_back(std::move(stated));
      });
    } else if (std::string_view(ts_node_type(part)) == "lambda_literal") {
      trailing_closure = true;
    }
  });
  if (trailing_closure) return std::nullopt;
  return labels;
}

}  // namespace

// The types the stored properties of the type whose body holds the function are declared with, or that their
// initial values state; a property of the same name declared twice with different types is given none.
hashing::FlatHashMap<std::string_view, std::string> stored_property_types(const SwiftSymbols& k, TSNode function,
                                                                         std::string_view source,
                                                                         const hashing::FlatHashSet<std::string_view>& generic) {
  TSNode body = ts_node_parent(function);
  if (ts_node_is_null(body)) return {};
  const TSNode owner = ts_node_parent(body);
  if (ts_node_is_null(owner) || !is_kind(owner, k.class_declaration)) return {};
  hashing::FlatHashMap<std::string_view, std::string> types;
  for_each_named_child(body, [&](TSNode member) {
    if (std::string_view(ts_node_type(member)) != "property_declaration") return;
    const TSNode name = ts_node_child_by_field_id(member, k.field_name);
    if (ts_node_is_null(name)) return;
    std::string type = property_type(k, member, source);
    if (type.empty() || generic.contains(type)) return;
    const auto [at, fresh] = types.try_emplace(node_text(name, source), type);
    if (!fresh && at->second != type) at->second.clear();
  });
  return types;
}

void collect_swift_calls(const SwiftSymbols& k, TSNode node, std::string_view source, std::string_view own_type,
                         std::vector<CallSite>& calls) {
  const hashing::FlatHashSet<std::string_view> generic = generic_parameters(node, source);
  // The names the function's parameters and locals declare, typed or not.
  hashing::FlatHashSet<std::string_view> locals;
  const hashing::FlatHashMap<std::string_view, std::string> declared =
      declared_types(k, node, source, generic, locals);
  // A stored property of the caller's type is reached by its name where no local hides it, or through `self`.
  const hashing::FlatHashMap<std::string_view, std::string> stored = stored_property_types(k, node, source, generic);
  hashing::FlatHashSet<std::string_view> parameters;
  for_each_named_child(node, [&](TSNode child) {
    if (std::string_view(ts_node_type(child)) != "parameter") return;
    const TSNode name = ts_node_child_by_field_id(child, k.field_name);
    if (!ts_node_is_null(name)) parameters.insert(node_text(name, source));
  });
  walk_subtree(node, [&](TSNode visited) {
    if (!ts_node_is_named(visited)) return false;
    if (!is_kind(visited, k.call_expression)) return true;
    const TSNode callee = ts_node_named_child(visited, 0);
    if (ts_node_is_null(callee) || is_subscript(k, visited)) return true;
    std::string receiver_type;
    if (is_kind(callee, k.navigation_expression)) {
      const TSNode target = ts_node_child_by_field_id(callee, k.field_target);
      receiver_type = stated_expression_type(target, source);
      if (receiver_type.empty() && !ts_node_is_null(target)) {
        std::string_view named = node_text(target, source);
        while (!named.empty() && (named.back() == '?' || named.back() == '!')) named.remove_suffix(1);
        if (const auto found = declared.find(named); found != declared.end()) {
          receiver_type = found->second;
        } else {
          const bool through_self = named.starts_with("self.");
          if (through_self) named.remove_prefix(5);
          if (through_self || !locals.contains(named)) {
            if (const auto property = stored.find(named); property != stored.end()) receiver_type = property->second;
          }
        }
      }
    }
    if (std::string_view(ts_node_type(callee)) == "simple_identifier" && parameters.contains(node_text(callee, source))) {
      return true;
    }
    const std::size_t before = calls.size();
    add_call(visited, node_text(callee, source), std::move(receiver_type), own_type, generic, calls);
    if (calls.size() != before) {
      std::vector<std::string> literal_types;
      calls.back().argument_labels = argument_labels(k, visited, source, literal_types);
      if (calls.back().argument_labels &&
          std::any_of(literal_types.begin(), literal_types.end(), [](const std::string& t) { return !t.empty(); })) {
        calls.back().argument_types = std::move(literal_types);
      }
    }
    return true;
  });
}

}  // namespace vantrel::ingest::swift
