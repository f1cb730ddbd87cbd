#include "parsers/dart/dart_declared_types.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

#include "parsers/dart/dart_syntax.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::dart {
namespace {

// The words a declaration may write before its type: none of them is part of it.
constexpr std::array<std::string_view, 6> kModifiers = {"final", "const", "late", "var", "covariant", "required"};

// Types that state nothing about which methods a value has.
constexpr std::array<std::string_view, 7> kUntyped = {"dynamic", "Object", "void", "Function", "Never", "Null", "var"};

// The collections a `for (... in xs)` loop takes its element type from: their one type argument.
constexpr std::array<std::string_view, 3> kCollections = {"List", "Iterable", "Set"};

bool is_identifier_text(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
  });
}

// The type text written before a declaration's name (`List<Shape>` in `final List<Shape> shapes`), without the
// modifiers before it; empty when none is written or an annotation stands there.
std::string_view written_type(TSNode declaration, TSNode name, std::string_view source) {
  TSNode first = ts_node_named_child(declaration, 0);
  if (ts_node_is_null(first) || ts_node_start_byte(first) >= ts_node_start_byte(name)) return {};
  std::string_view text =
      source.substr(ts_node_start_byte(first), ts_node_start_byte(name) - ts_node_start_byte(first));
  for (bool stripped = true; stripped;) {
    stripped = false;
    text = trim_unicode_space(text);
    for (const std::string_view word : kModifiers) {
      if (text.starts_with(word) && (text.size() == word.size() || unicode_space_length(text, word.size()) != 0)) {
        text.remove_prefix(word.size());
        stripped = true;
      }
    }
  }
  if (text.starts_with('@')) return {};
  return text;
}

// The simple name of the type a type text names (`Shape` for `shapes.Shape?` or `Shape`), empty for one that
// states nothing (see kUntyped), a function or record type, or a type parameter.
std::string simple_type(std::string_view text, const hashing::FlatHashSet<std::string_view>& type_parameters) {
  if (text.find('(') != std::string_view::npos) return {};
  std::string_view base = dart_base_type_name(text);
  if (const std::size_t dot = base.rfind('.'); dot != std::string_view::npos) base.remove_prefix(dot + 1);
  if (!is_identifier_text(base) || type_parameters.contains(base) ||
      std::find(kUntyped.begin(), kUntyped.end(), base) != kUntyped.end()) {
    return {};
  }
  return std::string(base);
}

// The element type a collection's type text writes (`Shape` for `List<Shape>`), empty for any other type.
std::string element_type(std::string_view text, const hashing::FlatHashSet<std::string_view>& type_parameters) {
  const std::string_view base = dart_base_type_name(text);
  if (std::find(kCollections.begin(), kCollections.end(), base) == kCollections.end()) return {};
  const std::size_t open = text.find('<');
  const std::size_t close = text.rfind('>');
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return {};
  const std::string_view argument = text.substr(open + 1, close - open - 1);
  if (argument.find(',') != std::string_view::npos) return {};
  return simple_type(argument, type_parameters);
}

bool is_type_name(std::string_view text) {
  const std::size_t first = text.find_first_not_of('_');
  return first != std::string_view::npos && std::isupper(static_cast<unsigned char>(text[first])) != 0 &&
         is_identifier_text(text);
}

// The type a local's initial value states by its form, as a type text: a list literal's (`[a]`), a set or map
// literal's (`<T>{}` a set, `<K, V>{}` or `{k: v}` or `{}` a map, `{a}` a set), a text literal's, or the type
// a construction names (`Stopwatch()`, `const Pipeline()`, `new Foo.named()`); empty otherwise, a call of a
// static method (`Uri.parse(x)`) included, since what it gives is not written.
std::string_view initial_value_type(const DartSymbols& k, TSNode value, std::string_view source) {
  if (ts_node_is_null(value)) return {};
  const std::string_view kind = ts_node_type(value);
  if (kind == "list_literal") return "List";
  if (kind == "set_or_map_literal") {
    std::uint32_t type_arguments = 0;
    bool pairs = false;
    bool elements = false;
    for_each_named_child(value, [&](TSNode child) {
      const std::string_view child_kind = ts_node_type(child);
      if (child_kind == "type_arguments") {
        type_arguments = ts_node_named_child_count(child);
      } else if (child_kind == "pair") {
        pairs = true;
      } else if (child_kind != "comment") {
        elements = true;
      }
    });
    if (type_arguments == 1) return "Set";
    if (type_arguments == 2 || pairs || !elements) return "Map";
    return "Set";
  }
  if (is_kind(value, k.string_literal)) return "String";
  if (is_kind(value, k.const_object_expression) || is_kind(value, k.new_expression)) {
    // `const shelf.Pipeline()`, `new Foo.named()`, `new p.Foo<int>.named()`: the type is the last name written
    // as a type's, before the argument list; an import prefix and a constructor's name begin in lower case.
    std::string_view type;
    for_each_named_child(value, [&](TSNode part) {
      const std::string_view kind_of_part = ts_node_type(part);
      if (kind_of_part != "type_identifier" && kind_of_part != "identifier") return;
      const std::string_view text = node_text(part, source);
      if (is_type_name(text)) type = text;
    });
    return type;
  }
  if (is_kind(value, k.identifier) && is_type_name(node_text(value, source))) {
    const TSNode next = ts_node_next_named_sibling(value);
    if (is_kind(next, k.selector) && is_kind(ts_node_named_child(next, 0), k.argument_part)) {
      return node_text(value, source);
    }
  }
  return {};
}

// The name a local's initial value calls a method on (`s` of `s.listen(f)`), where the value is that one call
// and nothing after it; empty otherwise.
std::string_view method_call_receiver(const DartSymbols& k, TSNode value, std::string_view source) {
  if (ts_node_is_null(value) || !is_kind(value, k.identifier) || is_type_name(node_text(value, source))) return {};
  const TSNode member = ts_node_next_named_sibling(value);
  if (!is_kind(member, k.selector) || ts_node_named_child_count(member) == 0 ||
      std::string_view(ts_node_type(ts_node_named_child(member, 0))) != "unconditional_assignable_selector") {
    return {};
  }
  const TSNode arguments = ts_node_next_named_sibling(member);
  if (!is_kind(arguments, k.selector) || !is_kind(ts_node_named_child(arguments, 0), k.argument_part) ||
      !ts_node_is_null(ts_node_next_named_sibling(arguments))) {
    return {};
  }
  return node_text(value, source);
}

// Whether a local's initial value that calls a member of a name (see method_call_receiver) constructs a type
// through it: the member is written as a type's name (`http.Request(..)`).
bool constructs_through(const DartSymbols& k, TSNode value, std::string_view source) {
  const TSNode member = ts_node_next_named_sibling(value);
  const TSNode name = first_named_child_of_kind(ts_node_named_child(member, 0), k.identifier);
  return !ts_node_is_null(name) && is_type_name(node_text(name, source));
}

}  // namespace

hashing::FlatHashSet<std::string_view> dart_type_parameter_names(const DartSymbols& k, TSNode root,
                                                                std::string_view source) {
  hashing::FlatHashSet<std::string_view> names;
  walk_subtree(root, [&](TSNode visited) {
    if (!ts_node_is_named(visited)) return false;
    if (!is_kind(visited, k.type_parameter)) return true;
    const TSNode name = first_named_child_of_kind(visited, k.type_identifier);
    if (!ts_node_is_null(name)) names.insert(node_text(name, source));
    return false;
  });
  return names;
}

DeclaredTypes dart_declared_types(const DartSymbols& k, TSNode signature, TSNode body, std::string_view source,
                                  const hashing::FlatHashSet<std::string_view>& type_parameters) {
  // The type texts each name is declared with, and the loops whose variable states no type, with the collection
  // they run over.
  hashing::FlatHashMap<std::string_view, std::vector<std::string_view>> written;
  std::vector<std::pair<std::string_view, std::string_view>> loops;
  // The locals of no written type set from one method call on a name, with that name, and those set from one
  // construction through a name (an import prefix, unless the function declares it), with that name.
  std::vector<std::pair<std::string_view, std::string_view>> method_values;
  std::vector<std::pair<std::string_view, std::string_view>> prefixed_values;
  bool in_body = false;
  const auto visit = [&](TSNode visited) {
    if (!ts_node_is_named(visited)) return false;
    const TSNode name = ts_node_child_by_field_id(visited, k.field_name);
    if (ts_node_is_null(name) || !is_kind(name, k.identifier)) return true;
    // A function declared in the body (`Future<String> get(String path) => ...;`) is a local whose calls run
    // it: its name shadows every top-level function of the name.
    if (in_body && is_kind(visited, k.function_signature)) {
      written[node_text(name, source)].emplace_back();
      return true;
    }
    if (!is_kind(visited, k.formal_parameter) && !is_kind(visited, k.initialized_variable_definition) &&
        !is_kind(visited, k.for_loop_parts)) {
      return true;
    }
    std::string_view text = written_type(visited, name, source);
    const TSNode value = ts_node_child_by_field_id(visited, k.field_value);
    // A local of no written type (`final`, `var`) is of the type its initial value gives it.
    if (text.empty() && is_kind(visited, k.initialized_variable_definition)) {
      text = initial_value_type(k, value, source);
    }
    const std::string_view method_receiver = text.empty() && is_kind(visited, k.initialized_variable_definition)
                                                 ? method_call_receiver(k, value, source)
                                                 : std::string_view{};
    if (is_kind(visited, k.for_loop_parts) && text.empty() && is_kind(value, k.identifier)) {
      loops.emplace_back(node_text(name, source), node_text(value, source));
    } else if (!method_receiver.empty()) {
      (constructs_through(k, value, source) ? prefixed_values : method_values)
          .emplace_back(node_text(name, source), method_receiver);
      written[node_text(name, source)];  // marks the name as declared
    } else {
      written[node_text(name, source)].push_back(text);
    }
    return true;
  };
  if (!ts_node_is_null(signature)) walk_subtree(signature, visit);
  in_body = true;
  if (!ts_node_is_null(body)) walk_subtree(body, visit);

  // The one type every declaration of a name gives it; empty when one gives none or they differ.
  const auto agreed = [&](std::string_view name, auto type_of) {
    const auto found = written.find(name);
    if (found == written.end() || found->second.empty()) return std::string();
    std::string type = type_of(found->second.front());
    for (const std::string_view text : found->second) {
      if (type.empty() || type_of(text) != type) return std::string();
    }
    return type;
  };
  const auto simple = [&](std::string_view text) { return simple_type(text, type_parameters); };
  const auto element = [&](std::string_view text) { return element_type(text, type_parameters); };
  DeclaredTypes types;
  for (const auto& entry : written) {
    if (std::string type = agreed(entry.first, simple); !type.empty()) types.emplace(entry.first, std::move(type));
  }
  // A loop variable is of the element type of the collection it runs over, where every declaration of that
  // collection writes one; it must agree with any other declaration of its name.
  for (const auto& [name, collection] : loops) {
    std::string type = agreed(collection, element);
    const auto at = types.find(name);
    const bool declared_otherwise = written.contains(name) && (at == types.end() || at->second != type);
    const bool loops_disagree = std::any_of(loops.begin(), loops.end(), [&](const auto& other) {
      return other.first == name && agreed(other.second, element) != type;
    });
    if (type.empty() || declared_otherwise || loops_disagree) {
      if (at != types.end()) types.erase(at);
      written[name];  // marks the name as declared, so later loops of it disagree
      continue;
    }
    types.insert_or_assign(name, std::move(type));
  }
  // A local set once from a method of a value whose every declaration writes one type is marked with that type
  // as written; see kLibraryCallValueMark.
  for (const auto& [name, receiver] : method_values) {
    const auto declarations = written.find(name);
    const auto receiver_texts = written.find(receiver);
    const bool once = declarations != written.end() && declarations->second.empty() &&
                      std::count_if(method_values.begin(), method_values.end(),
                                    [&](const auto& other) { return other.first == name; }) == 1;
    if (!once || receiver_texts == written.end() || receiver_texts->second.empty()) continue;
    const std::string_view text = receiver_texts->second.front();
    const bool agreed_text = !text.empty() && std::all_of(receiver_texts->second.begin(), receiver_texts->second.end(),
                                                          [text](std::string_view other) { return other == text; });
    if (agreed_text && !simple(text).empty()) types.insert_or_assign(name, std::string(kLibraryCallValueMark).append(text));
  }
  for (const auto& [name, prefix] : prefixed_values) {
    const auto declarations = written.find(name);
    const bool once = declarations != written.end() && declarations->second.empty() &&
                      std::count_if(prefixed_values.begin(), prefixed_values.end(),
                                    [&](const auto& other) { return other.first == name; }) == 1 &&
                      std::none_of(method_values.begin(), method_values.end(),
                                   [&](const auto& other) { return other.first == name; });
    if (once && !written.contains(prefix)) types.insert_or_assign(name, std::string(kPrefixedValueMark).append(prefix));
  }
  // Every other name the function declares stands for a value of a type it does not state.
  for (const auto& entry : written) types.try_emplace(entry.first);
  return types;
}

}  // namespace vantrel::ingest::dart
