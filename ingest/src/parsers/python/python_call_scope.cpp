/*
 * Builds the name and type tables that Python calls are described against, and answers lookups in
 * them. read_file_names sorts a module's classes, functions and values and merges in its imports;
 * read_field_types then uses that table to find the types of `self` attributes. Both lean on
 * stated_value_type, or feed it, to turn an expression into a type name, while annotated_type_name
 * does the same for annotation text. Most lookups are binary searches, so the vectors must be
 * sorted before they are queried; import bindings are instead searched from the back. An empty
 * type means that the source does not state one.
 */
#include "parsers/python/python_call_scope.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "parsers/python/python_readers.hpp"
#include "parsers/python/python_scope_reader.hpp"
#include "parsers/python/python_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::python {
namespace {

// `names` must be sorted by plain string order, or present names can be missed. `std::less<>`
// compares with the view directly, without building a string.
bool sorted_contains(const std::vector<std::string>& names, std::string_view name) {
  return std::binary_search(names.begin(), names.end(), name, std::less<>{});
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Judges the last dotted part: `mod.Foo` passes, while `Foo.create`, `_Foo` and an empty name do
// not.
bool is_capitalised(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? name : name.substr(dot + 1);
  return !last.empty() && std::isupper(static_cast<unsigned char>(last.front()));
}

// Comprehensions bind their variables in scopes of their own.
bool hides_names(TSSymbol kind) {
  const PythonSymbols& k = PythonSymbols::get();
  return kind == k.list_comprehension || kind == k.set_comprehension || kind == k.dictionary_comprehension ||
         kind == k.generator_expression;
}

}  // namespace

bool PythonFileNames::is_class(std::string_view name) const { return sorted_contains(classes, name); }

bool PythonFileNames::is_value(std::string_view name) const { return sorted_contains(values, name); }

bool PythonFileNames::binds(std::string_view name) const {
  return is_class(name) || is_value(name) || sorted_contains(functions, name) || binding_of(name) != nullptr;
}

bool PythonFunctionScope::is_closure_name(std::string_view name) const { return sorted_contains(closure_names, name); }

bool PythonFileNames::is_function_import(std::string_view name) const {
  return sorted_contains(function_imports, name);
}

// Searching from the back lets the latest binding of a name win. The pointer refers into
// `bindings` and is invalid once that vector grows.
const NameBinding* PythonFileNames::binding_of(std::string_view name) const {
  for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
    if (it->name == name) return &*it;
  }
  return nullptr;
}

bool PythonFunctionScope::is_local(std::string_view name) const { return sorted_contains(locals, name); }

bool PythonFunctionScope::is_class(std::string_view name) const { return sorted_contains(classes, name); }

std::string_view PythonFunctionScope::type_of(std::string_view name) const {
  // The lower bound is the first entry not less than the name, so it may be a different name or
  // the end; the next line checks both.
  const auto it = std::lower_bound(types.begin(), types.end(), name,
                                   [](const auto& entry, std::string_view wanted) { return entry.first < wanted; });
  return it != types.end() && it->first == name ? std::string_view(it->second) : std::string_view{};
}

PythonFileNames read_file_names(TSNode root, std::string_view source, PythonImportBindings imports) {
  const PythonSymbols& k = PythonSymbols::get();
  PythonFileNames names;
  std::vector<std::string> functions;
  const auto add_value = [&](std::string_view name) { names.values.emplace_back(name); };
  // Definitions under module-level blocks count: the module walk records them as the module's own.
  walk_subtree(root, [&](TSNode node) {
    const TSSymbol kind = ts_node_symbol(node);
    // Class and function bodies are not entered, so what they assign never counts as a module
    // value.
    if (kind == k.class_definition) {
      names.classes.emplace_back(definition_name(node, source));
      return false;
    }
    if (kind == k.function_definition) {
      functions.emplace_back(definition_name(node, source));
      return false;
    }
    // The walk goes on below an assignment, so in `a = b = 1` the inner assignment adds `b` as
    // well.
    if (kind == k.assignment || kind == k.augmented_assignment || kind == k.for_statement) {
      target_names(ts_node_child_by_field_id(node, k.field_left), source, add_value);
    } else if (kind == k.as_pattern) {
      target_names(ts_node_child_by_field_id(node, k.field_alias), source, add_value);
    }
    return kind != k.lambda && !hides_names(kind);
  });
  sort_unique_names(names.classes);
  sort_unique_names(functions);
  names.functions = functions;
  names.has_star_import = imports.star_import;
  names.bindings = std::move(imports.top_level);
  sort_unique_names(names.values);
  // A definition or import outranks a value of the same name: with `json` both imported and set to
  // None in a fallback, it stays an import. This needs the classes and functions sorted and the
  // bindings in place. The test must not look in `values`, which is being compacted meanwhile.
  std::erase_if(names.values, [&](const std::string& name) {
    return names.is_class(name) || sorted_contains(functions, name) || names.binding_of(name) != nullptr;
  });
  // A name only imports inside functions bind stands, wherever the file calls through it unbound, for what
  // they import (the call would fail otherwise); imports that disagree leave it unknown.
  const auto bound_outside = [&](std::string_view name) {
    return names.is_class(name) || names.is_value(name) || sorted_contains(functions, name) ||
           names.binding_of(name) != nullptr;
  };
  std::vector<NameBinding> inner = std::move(imports.in_functions);
  std::vector<std::string> disagreeing;
  // Imports of one name with the same target agree. Each disagreeing pair is met from both sides,
  // and the sort below removes the repeats.
  for (const NameBinding& binding : inner) {
    for (const NameBinding& other : inner) {
      if (other.name == binding.name && other.target != binding.target) disagreeing.push_back(binding.name);
    }
  }
  sort_unique_names(disagreeing);
  for (NameBinding& binding : inner) {
    // Two functions importing the same target reach this loop twice; the first adds the binding
    // and the second is skipped.
    if (bound_outside(binding.name) || sorted_contains(disagreeing, binding.name) ||
        sorted_contains(names.function_imports, binding.name)) {
      continue;
    }
    names.function_imports.push_back(binding.name);
    // Sorted again after each addition, because the next round searches this vector by bisection.
    std::sort(names.function_imports.begin(), names.function_imports.end());
    names.bindings.push_back(std::move(binding));
  }
  return names;
}

std::string_view EnclosingClass::type_of_field(std::string_view field) const {
  const auto found = std::lower_bound(field_types.begin(), field_types.end(), field,
                                      [](const auto& entry, std::string_view name) { return entry.first < name; });
  return found != field_types.end() && found->first == field ? std::string_view(found->second) : std::string_view{};
}

// An attribute gets a type only if it is bound once, directly in `__init__`. With `self.db =
// Store()` there and `self.db = None` in another method, the count is 2 and `db` has no type.
std::vector<std::pair<std::string, std::string>> read_field_types(TSNode body, std::string_view source,
                                                                  const PythonFileNames& file) {
  const PythonSymbols& k = PythonSymbols::get();
  // Per attribute of `self`: how often the methods bind it, and the type its one binding directly in
  // `__init__` states.
  std::vector<std::pair<std::string_view, std::pair<std::uint32_t, std::string>>> bound;
  const auto entry = [&](std::string_view name) -> std::pair<std::uint32_t, std::string>& {
    const auto found = std::find_if(bound.begin(), bound.end(), [&](const auto& e) { return e.first == name; });
    if (found != bound.end()) return found->second;
    // The reference lasts only until another name is added to `bound`, so callers must finish with
    // it before asking for a new entry.
    return bound.emplace_back(name, std::pair<std::uint32_t, std::string>{0, {}}).second;
  };
  // The name of `self.<name>`, or empty for any other node.
  const auto self_attribute = [&](TSNode node) -> std::string_view {
    if (!is_kind(node, k.attribute)) return {};
    const TSNode object = ts_node_child_by_field_id(node, k.field_object);
    const TSNode attribute = ts_node_child_by_field_id(node, k.field_attribute);
    if (!is_kind(object, k.identifier) || node_text(object, source) != "self" || ts_node_is_null(attribute)) return {};
    return node_text(attribute, source);
  };
  const auto count_targets = [&](TSNode target) {
    // Tuple targets count each attribute in them. Writes through an attribute count too:
    // `self.items[0] = x` is a binding of `items`, which leaves its type unstated if `__init__`
    // also sets it.
    walk_subtree(target, [&](TSNode node) {
      if (const std::string_view name = self_attribute(node); !name.empty()) {
        ++entry(name).first;
        return false;
      }
      return true;
    });
  };
  std::vector<std::string_view> functions;  // the definitions the walk is in, outermost first
  const auto read_assignment = [&](TSNode node) {
    const TSNode left = ts_node_child_by_field_id(node, k.field_left);
    const TSNode right = ts_node_child_by_field_id(node, k.field_right);
    const std::string_view name = self_attribute(left);
    // A stack of exactly one rules out functions nested in `__init__`. An annotation without a
    // value, such as `self.x: int`, has no right side and is only counted.
    if (!name.empty() && !ts_node_is_null(right) && functions.size() == 1 && functions.front() == "__init__") {
      auto& [count, type] = entry(name);
      ++count;
      type = stated_value_type(right, source, file, {});
      // For `mod.Foo()` stated_value_type returns the text as written, with the file's own name
      // for the module and not the import's target, so the type is dropped.
      const bool through_module =
          is_kind(right, k.call) && is_kind(ts_node_child_by_field_id(right, k.field_function), k.attribute);
      if (through_module) {
        type.clear();
      } else if (file.is_class(type) && !file.module.empty()) {
        // A class of this file is qualified, `Foo` in module `pkg.m` becoming `pkg.m.Foo`, so the
        // type still names it outside the file.
        type = std::string(file.module) + "." + type;
      }
    } else if (!ts_node_is_null(left)) {
      count_targets(left);
    }
    // The right side lets the caller follow a chain. In `self.a = self.b = Foo()`, `a` is counted
    // without a type, since its right side is an assignment, and `b` gets Foo.
    return right;
  };
  walk_subtree(
      body,
      [&](TSNode node) {
        const TSSymbol kind = ts_node_symbol(node);
        // A nested class's `self` is another object.
        if (kind == k.class_definition) return false;
        if (kind == k.expression_statement && !ts_node_has_error(node)) {
          // An expression statement binds through the assignments directly in it (a chain `a = b = c` through
          // their right sides) or an augmented assignment; the expressions below bind no attribute.
          for_each_child(node, [&](TSNode child) {
            while (!ts_node_is_null(child)) {
              if (is_kind(child, k.assignment)) {
                child = read_assignment(child);
              } else if (is_kind(child, k.augmented_assignment)) {
                count_targets(ts_node_child_by_field_id(child, k.field_left));
                child = ts_node_child_by_field_id(child, k.field_right);
              } else {
                break;
              }
            }
          });
          return false;
        }
        if (kind == k.function_definition) {
          const TSNode name = ts_node_child_by_field_id(node, k.field_name);
          // A definition without a name still pushes an entry, which keeps the stack level with
          // the pop on leaving.
          functions.push_back(ts_node_is_null(name) ? std::string_view{} : node_text(name, source));
        } else if (kind == k.assignment) {
          read_assignment(node);
        } else if (kind == k.augmented_assignment || kind == k.for_statement) {
          count_targets(ts_node_child_by_field_id(node, k.field_left));
        }
        // Assignments stand in expression statements, loops and definitions in statement bodies.
        return holds_statements(node);
      },
      [&](TSNode node) {
        if (is_kind(node, k.function_definition) && !functions.empty()) functions.pop_back();
      });
  std::vector<std::pair<std::string, std::string>> types;
  for (auto& [name, binding] : bound) {
    if (binding.first == 1 && !binding.second.empty()) types.emplace_back(std::string(name), std::move(binding.second));
  }
  // EnclosingClass::type_of_field searches this result by bisection, so it must leave here sorted
  // by name.
  std::sort(types.begin(), types.end());
  return types;
}

// Reads the type from the expression's form alone, with no inference through variables.
// `body_classes` need not be sorted, and may be empty when no function scope applies.
std::string stated_value_type(TSNode value, std::string_view source, const PythonFileNames& file,
                              const std::vector<std::string>& body_classes) {
  const PythonSymbols& k = PythonSymbols::get();
  const TSSymbol kind = ts_node_symbol(value);
  if (kind == k.string || kind == k.concatenated_string) {
    const std::string_view text = node_text(value, source);
    // The prefix is the text before the first quote of either sort: `rb'x'` gives `rb` and so
    // bytes, while `f"b"` gives `f` and so str. Concatenated strings are judged by their first
    // piece.
    const std::string_view prefix = text.substr(0, std::min(text.find('"'), text.find('\'')));
    return prefix.find_first_of("bB") != std::string_view::npos ? "bytes" : "str";
  }
  if (kind == k.integer) return "int";
  if (kind == k.float_literal) return "float";
  if (kind == k.list || kind == k.list_comprehension) return "list";
  if (kind == k.dictionary || kind == k.dictionary_comprehension) return "dict";
  if (kind == k.set || kind == k.set_comprehension) return "set";
  if (kind == k.tuple) return "tuple";
  if (kind != k.call) return {};
  const TSNode function = ts_node_child_by_field_id(value, k.field_function);
  if (ts_node_is_null(function)) return {};
  const std::string_view name = node_text(function, source);
  if (is_kind(function, k.identifier)) {
    if (file.is_class(name) || std::find(body_classes.begin(), body_classes.end(), name) != body_classes.end()) {
      return std::string(name);
    }
    // An import does not say whether it names a class, so the capital decides: `Foo()` yields the
    // binding's target, `load()` yields nothing. Known classes above need no capital.
    if (const NameBinding* bound = file.binding_of(name); bound != nullptr && is_capitalised(name)) {
      return bound->target;
    }
    return {};
  }
  // mod.Foo(...) through an imported module.
  if (is_kind(function, k.attribute) && is_capitalised(name)) {
    const TSNode object = ts_node_child_by_field_id(function, k.field_object);
    // The object must be a single imported name, so `a.b.Foo()` states no type here.
    if (!ts_node_is_null(object) && is_kind(object, k.identifier) && file.binding_of(node_text(object, source))) {
      return std::string(name);
    }
  }
  return {};
}

// Peels quotes, one Optional, a union with None and then type arguments, in that order:
// `"Optional[list[int]]"` becomes `list[int]` and then `list`.
std::string annotated_type_name(std::string_view annotation) {
  std::string_view text = trimmed(annotation);
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    text = trimmed(text.substr(1, text.size() - 2));
  }
  for (const std::string_view optional : {"Optional[", "typing.Optional[", "t.Optional["}) {
    if (text.starts_with(optional) && text.ends_with(']')) {
      text = trimmed(text.substr(optional.size(), text.size() - optional.size() - 1));
      break;
    }
  }
  // `T | None` and `None | T` name T; any other union names no single type.
  if (const std::size_t bar = text.find('|'); bar != std::string_view::npos) {
    // Only the first bar splits. `A | B | None` fails both tests below, while `None | A | B`
    // leaves `A | B`, which the character check at the end rejects.
    const std::string_view left = trimmed(text.substr(0, bar));
    const std::string_view right = trimmed(text.substr(bar + 1));
    if (right == "None") {
      text = left;
    } else if (left == "None") {
      text = right;
    } else {
      return {};
    }
  }
  // Without a bracket, find returns npos and the whole text is kept.
  text = text.substr(0, text.find('['));
  text = trimmed(text);
  if (text.empty() || text == "None" || text.starts_with("Union") || text.starts_with("typing.Union")) return {};
  for (const char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') return {};
  }
  return std::string(text);
}

}  // namespace vantrel::ingest::python
