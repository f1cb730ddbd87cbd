#include "parsers/cpp/cpp_calls.hpp"

#include "graph/parallel/thread_owned.hpp"
#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "parsers/cpp/cpp_code_marks.hpp"
#include "parsers/cpp/cpp_declared_types.hpp"
#include "parsers/cpp/cpp_names.hpp"
#include "parsers/cpp/cpp_type_family.hpp"
#include "parsers/shared/argument_count.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/text_marks.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::cpp {
namespace {

std::string_view after_last(std::string_view text, std::string_view separator) {
  const std::size_t at = text.rfind(separator);
  return at == std::string_view::npos ? text : text.substr(at + separator.size());
}

TSNode field_named(TSNode node, std::string_view field) {
  // The runtime finds a field's id by comparing the name with each field name of the grammar: the ids of the
  // few names asked for here are kept, per grammar.
  struct Known {
    const TSLanguage* language;
    std::string name;
    TSFieldId id;
  };
  std::vector<Known>& known = tessel::graph::parallel::thread_owned<std::vector<Known>>();
  const TSLanguage* language = ts_node_language(node);
  for (const Known& k : known) {
    if (k.language == language && k.name == field) return ts_node_child_by_field_id(node, k.id);
  }
  const TSFieldId id = ts_language_field_id_for_name(language, field.data(), static_cast<std::uint32_t>(field.size()));
  known.push_back(Known{language, std::string(field), id});
  return ts_node_child_by_field_id(node, id);
}

// Whether a type is written in the standard library's namespace (`std::stack<int>`, `::std::string`). Its
// members are the library's: no project class of its simple name has them, and no project constructor makes it.
bool is_library_type(std::string_view type) {
  if (type.starts_with("::")) type.remove_prefix(2);
  return type.starts_with(kLibraryScope);
}

// The class a value of a type written in the library's namespace has: the simple name under `std::`, which
// names no class of the tree, so that a call on it reaches no project method. Empty for a built-in type.
std::string library_class_name(std::string_view type) {
  std::string name = cpp_class_name(type);
  return name.empty() ? name : name.insert(0, kLibraryScope);
}

// The library functions whose value is (a reference to) one of their arguments or an element of it, whose
// class the call does not state.
constexpr std::string_view kPassingLibraryFunctions[] = {"move",     "forward", "as_const", "exchange", "get",
                                                         "min",      "max",     "clamp",    "any_cast", "declval",
                                                         "addressof", "launder"};

// The class of the value a call of a library class or function written in its namespace gives
// (`std::queue<int>()`, `std::stack<int>{}`), see library_class_name; empty for any other value and for a
// function that passes on its argument (`std::move(w)`).
std::string library_value_class(const CppSymbols& k, TSNode value, std::string_view source) {
  TSNode callee{};
  if (is_kind(value, k.call_expression)) {
    callee = field_named(value, "function");
  } else if (std::string_view(ts_node_type(value)) == "compound_literal_expression") {
    callee = ts_node_child_by_field_id(value, k.field_type);
  }
  if (ts_node_is_null(callee) || !is_kind(callee, k.qualified_identifier) || !is_library_type(node_text(callee, source))) {
    return {};
  }
  const NameScopes scopes = cpp_name_scopes(k, callee, source);
  const std::optional<std::string_view> name = cpp_name_of_node(k, callee, source);
  if (scopes.scopes.size() != 1 || !name ||
      std::find(std::begin(kPassingLibraryFunctions), std::end(kPassingLibraryFunctions), *name) !=
          std::end(kPassingLibraryFunctions)) {
    return {};
  }
  return std::string(kLibraryScope).append(*name);
}

// The simple name of a call's callee (`f`, `ns::f`, `f<T>`, `x.f`), or empty.
std::string_view callee_simple_name(const CppSymbols& k, TSNode call, std::string_view source) {
  TSNode callee = field_named(call, "function");
  if (ts_node_is_null(callee)) return {};
  if (is_kind(callee, k.field_expression)) {
    callee = ts_node_child_by_field_id(callee, k.field_field);
    if (!ts_node_is_null(callee) && is_kind(callee, k.template_method)) {
      callee = ts_node_child_by_field_id(callee, k.field_name);
    }
    return ts_node_is_null(callee) ? std::string_view{} : node_text(callee, source);
  }
  if (is_kind(callee, k.identifier)) return node_text(callee, source);
  if (is_kind(callee, k.template_function) || is_kind(callee, k.qualified_identifier)) {
    return cpp_name_of_node(k, callee, source).value_or(std::string_view{});
  }
  return {};
}

// The deepest chain of calls (`a.b().c()`, `msg << x << y`) whose value's class is followed.
constexpr int kMostChainedCalls = 16;

std::string expression_class(const CppSymbols& k, TSNode expression, std::string_view source,
                             const DeclaredFamilies& declared, int depth = 0);

// A name the function does not declare, in a method of a class: a data member of that class or of one of its
// bases, written as `<class> .member` (with `*` after it for the object a pointer member points at), which the
// whole tree's members resolve, or nothing of the tree (a global). Empty outside a method.
std::string member_of_own_class(std::string_view name, bool pointee, const DeclaredFamilies& declared) {
  const auto self = declared.find("this");
  if (self == declared.end() || self->second.arrow_class.empty()) return {};
  std::string member = self->second.arrow_class;
  member.append(kMemberMark).append(name);
  if (pointee) member.push_back('*');
  return member;
}

// The class a pointer an expression gives points at, where its text states it: a declared pointer variable's
// class, the caller's own class for `this`, or the value of a call followed by `*` (`GetInstance()*`, `TestInfo
// result()*`), since only the whole tree knows the class the callee returns a pointer to. Empty otherwise.
std::string pointee_class(const CppSymbols& k, TSNode pointer, std::string_view source,
                          const DeclaredFamilies& declared, int depth) {
  if (is_kind(pointer, k.identifier) || std::string_view(ts_node_type(pointer)) == "this") {
    const auto found = declared.find(node_text(pointer, source));
    return found == declared.end() ? std::string{} : found->second.arrow_class;
  }
  if (!is_kind(pointer, k.call_expression)) return {};
  std::string value = expression_class(k, pointer, source, declared, depth);
  if (value.ends_with("()")) value.push_back('*');
  return value;
}

// The class of the value an expression gives, where its text states it: a declared variable's class, the
// class a pointer variable points at once dereferenced (`*listener`), a construction's (`Point{1, 2}`), or the
// value a call returns, written as the callee's simple name and "()" (`AssertionFailure()`) since only the
// whole tree knows whether that names a type or what the function is declared to return. A method's or an
// operator's call on a value whose class is stated so is that class's text, a space and the member's call
// (`Message() operator<<()`, `file read()`). Empty otherwise.
std::string expression_class(const CppSymbols& k, TSNode expression, std::string_view source,
                             const DeclaredFamilies& declared, int depth) {
  if (depth > kMostChainedCalls || ts_node_is_null(expression)) return {};
  while (std::string_view(ts_node_type(expression)) == "parenthesized_expression" &&
         ts_node_named_child_count(expression) == 1) {
    expression = ts_node_named_child(expression, 0);
  }
  const std::string_view kind = ts_node_type(expression);
  if (is_kind(expression, k.identifier)) {
    const auto found = declared.find(node_text(expression, source));
    return found == declared.end() ? member_of_own_class(node_text(expression, source), false, declared)
                                   : found->second.dot_class;
  }
  if (kind == "pointer_expression") {
    const TSNode op = ts_node_child_by_field_id(expression, k.field_operator);
    const TSNode pointer = field_named(expression, "argument");
    // `*this` is the caller's own object, recorded under `this` for a method written in its class body.
    if (ts_node_is_null(op) || node_text(op, source) != "*" ||
        (!is_kind(pointer, k.identifier) && std::string_view(ts_node_type(pointer)) != "this")) {
      return {};
    }
    const auto found = declared.find(node_text(pointer, source));
    return found == declared.end() ? std::string{} : found->second.arrow_class;
  }
  if (is_kind(expression, k.field_expression)) {
    // A data member of a value whose class the text states (`pipe.write_end`, `other.bigits_`, `ptr->field`).
    const TSNode object = ts_node_child_by_field_id(expression, k.field_argument);
    const TSNode field = ts_node_child_by_field_id(expression, k.field_field);
    const TSNode op = ts_node_child_by_field_id(expression, k.field_operator);
    if (ts_node_is_null(object) || ts_node_is_null(field) || !is_kind(field, k.field_identifier)) return {};
    const bool arrow = !ts_node_is_null(op) && node_text(op, source) == "->";
    std::string owner = arrow ? pointee_class(k, object, source, declared, depth + 1)
                              : expression_class(k, object, source, declared, depth + 1);
    if (owner.empty()) return {};
    return owner.append(kMemberMark).append(node_text(field, source));
  }
  if (kind == "compound_literal_expression") {
    const TSNode type = ts_node_child_by_field_id(expression, k.field_type);
    return ts_node_is_null(type) ? std::string{} : cpp_class_name(node_text(type, source));
  }
  if (is_kind(expression, k.call_expression)) {
    const std::string_view name = callee_simple_name(k, expression, source);
    if (name.empty()) return {};
    std::string owner;
    const TSNode callee = field_named(expression, "function");
    if (is_kind(callee, k.field_expression)) {
      const TSNode object = ts_node_child_by_field_id(callee, k.field_argument);
      const TSNode op = ts_node_child_by_field_id(callee, k.field_operator);
      const bool arrow = !ts_node_is_null(op) && node_text(op, source) == "->";
      if (!ts_node_is_null(object)) {
        owner = arrow ? pointee_class(k, object, source, declared, depth + 1)
                      : expression_class(k, object, source, declared, depth + 1);
      }
      if (!owner.empty()) owner.push_back(' ');
    } else if (is_kind(callee, k.qualified_identifier) && !is_library_type(node_text(callee, source))) {
      // `fmt::scan<int>(...)`: the scope the call names tells a namespace's function from a same-named
      // method of another class, which the whole tree reads (see value_class).
      const NameScopes scopes = cpp_name_scopes(k, callee, source);
      if (!scopes.scopes.empty()) owner.append(scopes.scopes.back()).append("::");
    }
    return owner.append(name).append("()");
  }
  if (kind == "binary_expression" || kind == "assignment_expression") {
    const TSNode op = ts_node_child_by_field_id(expression, k.field_operator);
    if (ts_node_is_null(op)) return {};
    std::string owner = expression_class(k, field_named(expression, "left"), source, declared, depth + 1);
    if (owner.empty()) return {};
    return owner.append(" operator").append(node_text(op, source)).append("()");
  }
  return {};
}

// Appends the site of one call, its target as the callee is written; nothing for a callee of another form.
void add_call_target(const CppSymbols& k, TSNode call, std::string_view source, const DeclaredFamilies& declared,
                     std::vector<CallSite>& calls) {
  if (ts_node_child_count(call) == 0) return;
  const TSNode callee = ts_node_child(call, 0);
  const std::uint32_t line = ts_node_start_point(call).row + 1;
  const TSSymbol kind = ts_node_symbol(callee);
  if (kind == k.identifier) {
    // A variable of a class called like a function calls that class's `operator()`.
    const auto found = declared.find(node_text(callee, source));
    if (found != declared.end() && !found->second.dot_class.empty()) {
      calls.emplace_back(std::string(node_text(callee, source)).append(".operator()"), line, CallBinding::unknown,
                         found->second.dot_class);
      return;
    }
    calls.emplace_back(std::string(node_text(callee, source)), line);
  } else if (kind == k.field_expression) {
    TSNode field = ts_node_child_by_field_id(callee, k.field_field);
    if (ts_node_is_null(field)) return;
    // `loc.get<std::locale>()`: the method as written, without its template arguments.
    if (is_kind(field, k.template_method)) field = ts_node_child_by_field_id(field, k.field_name);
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
    std::string receiver_type;
    const TSNode op = ts_node_child_by_field_id(callee, k.field_operator);
    const bool arrow = !ts_node_is_null(op) && node_text(op, source) == "->";
    // `->` on a value of a class rather than a pointer (`result->value()`, `make()->value()`) calls that
    // class's `operator->` first; the member is called on the object it points at.
    std::string arrow_operand;
    if (is_kind(object, k.identifier)) {
      if (const auto found = declared.find(node_text(object, source)); found != declared.end()) {
        receiver_type = arrow ? found->second.arrow_class : found->second.dot_class;
        if (arrow && receiver_type.empty() && !found->second.family.ends_with('*')) {
          arrow_operand = found->second.dot_class;
        }
      } else {
        receiver_type = member_of_own_class(node_text(object, source), arrow, declared);
      }
    } else if (!arrow) {
      receiver_type = expression_class(k, object, source, declared);
    } else {
      receiver_type = pointee_class(k, object, source, declared, 0);
      if (is_kind(object, k.call_expression)) arrow_operand = expression_class(k, object, source, declared);
    }
    if (!arrow_operand.empty()) {
      CallSite arrow_call("value.operator->", line, CallBinding::unknown, arrow_operand);
      arrow_call.argument_count = 0;
      calls.push_back(std::move(arrow_call));
      // The member's object is the one the operator's value points at (for a call's value, value_class
      // follows the operator where the function returns no pointer).
      if (receiver_type.empty()) receiver_type = std::move(arrow_operand).append(" operator->()*");
    }
    calls.emplace_back(std::move(target), line, CallBinding::unknown, std::move(receiver_type));
  } else if (kind == k.template_function) {
    // `to_unsigned<int>(x)`: the function as written, without its template arguments.
    const TSNode name = ts_node_child_by_field_id(callee, k.field_name);
    if (!ts_node_is_null(name)) calls.emplace_back(std::string(node_text(name, source)), line);
  } else if (kind == k.call_expression || std::string_view(ts_node_type(callee)) == "parenthesized_expression") {
    // `ExitedWithCode(0)(status)`: the value a call gives is called, through its class's `operator()`.
    std::string class_name = expression_class(k, callee, source, declared);
    if (!class_name.empty()) calls.emplace_back("value.operator()", line, CallBinding::unknown, std::move(class_name));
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


void add_declared_type(std::string_view name, const DeclaredType& stated, DeclaredFamilies& declared) {
  const auto [at, fresh] = declared.try_emplace(name, stated);
  if (fresh || at->second == stated) return;
  // Variables of one name in two blocks, each of a standard library class (`auto q = std::queue<int>()`, then
  // `auto q = std::priority_queue<int>()`): which class a call on the name meets is not known, but it is the
  // library's either way.
  const bool library =
      at->second.dot_class.starts_with(kLibraryScope) && stated.dot_class.starts_with(kLibraryScope);
  at->second = library ? DeclaredType{{}, std::string(kLibraryScope), {}} : DeclaredType{};
}

// A class a value has, marked `const ` in front when the qualifiers written beside its type hold `const`
// (`const Widget&`), so that a call on it reaches the const one of two methods that differ in that alone.
std::string const_marked(std::string class_name, std::string_view qualifiers) {
  if (class_name.empty() || !has_const_word(qualifiers)) return class_name;
  return std::string(kConstValueMark).append(class_name);
}

// Records the variables an `auto` declaration sets from a value whose class its text states (see
// expression_class): `auto buf = memory_buffer();` is a class value, `auto& r = make();` refers to one. As an
// argument it states that text as its kind, which call resolution reads as the class the whole tree gives it
// (see select_by_call), or as a value of unknown class.
void add_auto_declared(const CppSymbols& k, TSNode declaration, std::string_view source,
                       DeclaredFamilies& declared) {
  for_each_child_with_field(declaration, [&](TSNode child, TSFieldId field) {
    if (field != k.field_declarator || !is_kind(child, k.init_declarator)) return;
    TSNode name = ts_node_child_by_field_id(child, k.field_declarator);
    if (!ts_node_is_null(name) && is_kind(name, k.reference_declarator)) name = ts_node_named_child(name, 0);
    const TSNode value = ts_node_child_by_field_id(child, k.field_value);
    if (ts_node_is_null(name) || ts_node_is_null(value)) return;
    if (is_kind(name, k.pointer_declarator)) {
      // `auto* made = new T(...)` points at a `T`.
      name = ts_node_child_by_field_id(name, k.field_declarator);
      const TSNode type = ts_node_child_by_field_id(value, k.field_type);
      if (ts_node_is_null(name) || !is_kind(name, k.identifier) ||
          std::string_view(ts_node_type(value)) != "new_expression" || ts_node_is_null(type)) {
        return;
      }
      const std::string_view written = node_text(type, source);
      std::string class_name = is_library_type(written) ? library_class_name(written) : cpp_class_name(written);
      add_declared_type(node_text(name, source), DeclaredType{{}, {}, std::move(class_name)}, declared);
      return;
    }
    if (!is_kind(name, k.identifier)) return;
    // As an argument, a library value keeps the text of the call it comes from, as any other call's value.
    const std::string class_name = expression_class(k, value, source, declared);
    std::string library = library_value_class(k, value, source);
    add_declared_type(node_text(name, source),
                      DeclaredType{class_name, library.empty() ? class_name : std::move(library), {}}, declared);
  });
}

// `file in(path, file::RDONLY);` reads as the declaration of a function `in`, but where one of the
// "parameters" is a bare name the function declares as a variable, or `sizeof(...)` (which reads as a
// parameter of the type `sizeof`, no type being named so), it is a value: the statement makes an object with
// those arguments. Their number for such a declarator, none for a function's declaration.
std::optional<std::uint32_t> object_arguments(const CppSymbols& k, TSNode declarator, std::string_view source,
                                              const DeclaredFamilies& declared) {
  const TSNode list = field_named(declarator, "parameters");
  if (ts_node_is_null(list)) return std::nullopt;
  std::uint32_t count = 0;
  bool value = false;
  for_each_named_child(list, [&](TSNode parameter) {
    ++count;
    if (!is_kind(parameter, k.parameter_declaration)) return;
    const TSNode written = ts_node_child_by_field_id(parameter, k.field_type);
    if (ts_node_is_null(written)) return;
    const std::string_view word = node_text(written, source);
    if (word == "sizeof" || word == "alignof") {
      value = true;
      return;
    }
    if (!ts_node_is_null(ts_node_child_by_field_id(parameter, k.field_declarator))) return;
    value = value || (is_kind(written, k.type_identifier) && declared.contains(word));
  });
  return value ? std::optional<std::uint32_t>(count) : std::nullopt;
}

// Records the variables one declaration (or parameter) names, each with its declared type and the pointer
// levels its declarator adds (`char* s` is a `char*`); `decltype(...)` states no type, and `auto` only the
// class of the value it is set from.
void add_declared(const CppSymbols& k, TSNode declaration, std::string_view source, DeclaredFamilies& declared) {
  const TSNode type = ts_node_child_by_field_id(declaration, k.field_type);
  if (ts_node_is_null(type)) return;
  const std::string_view type_text = node_text(type, source);
  if (type_text == "auto") {
    add_auto_declared(k, declaration, source, declared);
    return;
  }
  if (type_text.starts_with("decltype")) return;
  // `const` is written beside the type, not in it (`const buffer<char>& in`, `T const* p`).
  bool constant = false;
  for_each_named_child(declaration, [&](TSNode child) {
    constant = constant || (is_kind(child, k.type_qualifier) && node_text(child, source) == "const");
  });
  const std::string_view qualifier = constant ? std::string_view("const ") : std::string_view{};
  for_each_child_with_field(declaration, [&](TSNode child, TSFieldId field) {
    if (field != k.field_declarator) return;
    std::string written(type_text);
    TSNode name = child;
    while (!ts_node_is_null(name) && !is_kind(name, k.identifier) && !is_kind(name, k.field_identifier)) {
      if (is_kind(name, k.pointer_declarator)) written.push_back('*');
      if (is_kind(name, k.init_declarator) || is_kind(name, k.pointer_declarator)) {
        name = ts_node_child_by_field_id(name, k.field_declarator);
      } else if (is_kind(name, k.function_declarator) && written == type_text &&
                 object_arguments(k, name, source, declared)) {
        name = ts_node_child_by_field_id(name, k.field_declarator);  // an object made with arguments
      } else if (is_kind(name, k.reference_declarator)) {
        name = ts_node_named_child(name, 0);
      } else {
        return;  // an array, a function pointer: no plain variable
      }
    }
    if (ts_node_is_null(name)) return;
    const auto class_of = is_library_type(type_text) ? library_class_name : cpp_class_name;
    DeclaredType stated{cpp_type_family(written), const_marked(class_of(written), qualifier), {}};
    if (written.ends_with('*') && !written.ends_with("**")) {
      const std::string_view pointee = std::string_view(written).substr(0, written.size() - 1);
      stated.arrow_class = const_marked(class_of(pointee), qualifier);
    } else {
      stated.arrow_class = smart_pointee_class(written);
    }
    add_declared_type(node_text(name, source), stated, declared);
  });
}

// The nodes that hold `node`, from its tree's root down to its parent, found in one walk down from the root
// (each ts_node_parent walks down from the root again, through every child list before the one holding it).
std::vector<TSNode> ancestors_of(TSNode node) {
  std::vector<TSNode> path;
  TSNode at = ts_tree_root_node(node.tree);
  if (ts_node_eq(at, node)) return path;
  for (;;) {
    path.push_back(at);
    const TSNode next = ts_node_child_with_descendant(at, node);
    if (ts_node_is_null(next) || ts_node_eq(next, node)) return path;
    at = next;
  }
}

// The nodes from `from` down to the parent of `node`; none where `from` does not hold `node` below itself.
std::optional<std::vector<TSNode>> path_below(TSNode from, TSNode node) {
  std::vector<TSNode> path;
  for (TSNode at = from; !ts_node_eq(at, node);) {
    path.push_back(at);
    at = ts_node_child_with_descendant(at, node);
    if (ts_node_is_null(at)) return std::nullopt;
  }
  if (path.empty()) return std::nullopt;
  return path;
}

// Where in `above` (nodes holding a function's body, down to its parent: ancestors_of, or a path_below) the
// member list of the class whose body defines the function stands (through a template's head), npos for a
// function defined elsewhere; none where the answer lies with nodes above `above` (`whole` says there are
// none: `above` starts at the root), or where the class itself, just above its member list, is not in it.
std::optional<std::size_t> enclosing_member_list(const CppSymbols& k, const std::vector<TSNode>& above, bool whole) {
  if (above.empty() || !is_kind(above.back(), k.function_definition)) return std::string_view::npos;
  std::size_t at = above.size() - 1;
  do {
    if (at == 0) return whole ? std::optional<std::size_t>(std::string_view::npos) : std::nullopt;
    --at;
  } while (is_kind(above[at], k.template_declaration));
  if (!is_kind(above[at], k.field_declaration_list)) return std::string_view::npos;
  if (at == 0 && !whole) return std::nullopt;
  return at;
}

// The nodes holding `body` down to its parent, from the innermost of `open_bodies` (nodes holding it) whose
// path settles where the member list of the function's class stands, or from the root when none does; with
// that place (enclosing_member_list). Descending from the root scans every child list on the way, the
// namespaces' long ones among them.
std::pair<std::vector<TSNode>, std::size_t> member_list_above(const CppSymbols& k, TSNode body,
                                                              std::span<const TSNode> open_bodies) {
  for (auto open = open_bodies.rbegin(); open != open_bodies.rend(); ++open) {
    std::optional<std::vector<TSNode>> path = path_below(*open, body);
    if (!path) continue;
    if (const std::optional<std::size_t> at = enclosing_member_list(k, *path, false)) return {std::move(*path), *at};
  }
  std::vector<TSNode> above = ancestors_of(body);
  const std::size_t at = *enclosing_member_list(k, above, true);
  return {std::move(above), at};
}

// Whether the qualifiers written between the parameters and the body hold `const` (`int size() const {`).
bool is_const_method(TSNode body, TSNode parameters, std::string_view source) {
  if (ts_node_is_null(parameters) || ts_node_end_byte(parameters) > ts_node_start_byte(body)) return false;
  std::string_view qualifiers =
      source.substr(ts_node_end_byte(parameters), ts_node_start_byte(body) - ts_node_end_byte(parameters));
  qualifiers = qualifiers.substr(0, qualifiers.find("->"));
  return has_const_word(qualifiers);
}

// The class a function defined outside its class body is a method of (`bool Cursor::Valid() const {`): the
// innermost scope the name of `declarator` (the function declarator holding the parameter list) is written in,
// which is a namespace where the function is free (a member lookup in it then finds nothing); empty for a name
// without a scope.
std::string out_of_line_class(const CppSymbols& k, TSNode declarator, std::string_view source) {
  if (ts_node_is_null(declarator)) return {};
  const TSNode name = ts_node_child_by_field_id(declarator, k.field_declarator);
  if (ts_node_is_null(name) || !is_kind(name, k.qualified_identifier)) return {};
  const NameScopes scopes = cpp_name_scopes(k, name, source);
  return scopes.scopes.empty() ? std::string{} : cpp_class_name(scopes.scopes.back());
}

// Adds the data members of the class whose body holds the function (`bigits_`, `file_`), under the names the
// function's own variables leave free: a local or a parameter of the same name hides a member.
// In a const method (`int size() const {...}`), the members are constant too, those declared `mutable` aside.
// `this` points at the class itself.
void add_member_fields(const CppSymbols& k, TSNode body, TSNode parameters, std::string_view source,
                       std::span<const TSNode> open_bodies, ClassMemberFields& member_fields,
                       DeclaredFamilies& declared) {
  if (!k.members_define_functions) return;
  const auto [above, members_at] = member_list_above(k, body, open_bodies);
  if (members_at == std::string_view::npos) return;
  const TSNode members = above[members_at];
  const bool constant = is_const_method(body, parameters, source);
  const std::uint32_t start = ts_node_start_byte(members);
  const std::uint32_t end = ts_node_end_byte(members);
  if (const DeclaredFamilies* read = member_fields.find(start, end, constant)) {
    for (const auto& [name, stated] : *read) declared.try_emplace(name, stated);
    return;
  }
  DeclaredFamilies fields;
  const TSNode owner = members_at > 0 ? above[members_at - 1] : TSNode{};
  const TSNode owner_name = ts_node_is_null(owner) ? TSNode{} : ts_node_child_by_field_id(owner, k.field_name);
  if (!ts_node_is_null(owner_name) && (is_kind(owner, k.class_specifier) || is_kind(owner, k.struct_specifier))) {
    std::string class_name = cpp_class_name(node_text(owner_name, source));
    if (constant && !class_name.empty()) class_name.insert(0, kConstValueMark);
    fields.try_emplace("this", DeclaredType{{}, {}, std::move(class_name)});
  }
  for_each_named_child(members, [&](TSNode member) {
    if (!is_kind(member, k.field_declaration)) return;
    DeclaredFamilies one;
    add_declared(k, member, source, one);
    const bool is_mutable = node_text(member, source).starts_with("mutable");
    for (auto& [name, stated] : one) {
      if (constant && !is_mutable && !stated.dot_class.empty() && !stated.dot_class.starts_with(kConstValueMark)) {
        stated.dot_class.insert(0, kConstValueMark);
      }
      add_declared_type(name, stated, fields);
    }
  });
  for (const auto& [name, stated] : member_fields.keep(start, end, constant, std::move(fields))) {
    declared.try_emplace(name, stated);
  }
}

// Whether the walk of a body's calls acts on a node of `kind`: a call, a declaration (which may construct), a
// `new`, or an expression an operator overload may stand for.
bool calls_act_on(const CppSymbols& k, TSSymbol kind) {
  return kind == k.call_expression || kind == k.declaration || kind == k.new_expression ||
         kind == k.binary_expression || kind == k.assignment_expression || kind == k.subscript_expression ||
         kind == k.update_expression || kind == k.pointer_expression;
}

// Whether the walk of a body has nothing to read below `node` (the node itself is read all the same). Below a
// node whose bytes hold no code mark (first_cpp_code_mark) lies no node calls_act_on names and no branch, but for what
// the holders of a declaration or a label hold without a mark of their own: a `case` or a label's statements
// (`case 1: Point p;`), an `if`'s or a range-for's first statement (`if (Point p; ...)`), an `else`'s statement,
// a preprocessor conditional's lines, an `extern "C"` or a `friend` declaration; the walk always goes below
// those. Every other holder of a declaration or a label shows a mark: a block's or a class body's "{", a
// loop's or a condition's "(", a template's "<", an attribute's "[". A tree with errors is walked whole, since
// its recovery may put nodes where the grammar puts none and supply tokens that take no bytes.
bool reads_nothing_below(const CppSymbols& k, TSNode node, TSSymbol kind, TextMarks& marks) {
  if (ts_node_child_count(node) == 0 || ts_node_has_error(node)) return false;
  if (kind == k.case_statement || kind == k.labeled_statement || kind == k.init_statement ||
      kind == k.else_clause || is_conditional(k, kind) || kind == k.preproc_elifdef ||
      kind == k.linkage_specification || kind == k.friend_declaration) {
    return false;
  }
  return !marks.any_within(ts_node_start_byte(node), ts_node_end_byte(node));
}

// The families of the variables `body` and `parameters` (the parameter list of `declarator`, or a null node)
// declare. The one walk of the body also lists, in pre-order, the nodes the walk of its calls acts on
// (calls_act_on; the calls wait for every declaration of the body), and keeps `count`, when there is one.
DeclaredFamilies declared_families(const CppSymbols& k, TSNode body, TSNode declarator, TSNode parameters,
                                   std::string_view source, std::span<const TSNode> open_bodies,
                                   ClassMemberFields& member_fields, std::vector<TSNode>& acting,
                                   ComplexityCount* count) {
  DeclaredFamilies declared;
  if (!ts_node_is_null(parameters)) {
    for_each_named_child(parameters, [&](TSNode parameter) {
      if (is_kind(parameter, k.parameter_declaration) || is_kind(parameter, k.optional_parameter_declaration)) {
        add_declared(k, parameter, source, declared);
      }
    });
  }
  TextMarks marks(source.substr(0, ts_node_end_byte(body)), &first_cpp_code_mark);
  walk_subtree(
      body,
      [&](TSNode visited) {
        const TSSymbol kind = ts_node_symbol(visited);
        const bool nested = kind == k.function_definition && !ts_node_eq(visited, body);
        if (!nested) {
          if (kind == k.declaration) add_declared(k, visited, source, declared);
          if (calls_act_on(k, kind)) acting.push_back(visited);
        }
        const bool below = !nested && !reads_nothing_below(k, visited, kind, marks);
        if (count != nullptr) count->enter(visited, below);
        return below;
      },
      [&](TSNode visited) {
        if (count != nullptr) count->leave(visited);
      });
  add_member_fields(k, body, parameters, source, open_bodies, member_fields, declared);
  // A method defined outside its class body reaches its class's members through `this` as well.
  if (!declared.contains("this")) {
    const TSNode holder = ts_node_is_null(parameters) ? TSNode{} : declarator;
    if (std::string class_name = out_of_line_class(k, holder, source); !class_name.empty()) {
      if (is_const_method(body, parameters, source)) class_name.insert(0, kConstValueMark);
      declared.try_emplace("this", DeclaredType{{}, {}, std::move(class_name)});
    }
  }
  return declared;
}

// The character family of a string or character literal, read from its prefix (`L"..."`, `u8R"(...)"`).
std::string_view literal_family(std::string_view text, bool character) {
  if (text.starts_with("u8")) return character ? "char8_t" : "u8string";
  if (text.starts_with('L')) return character ? "wchar_t" : "wstring";
  if (text.starts_with('u')) return character ? "char16_t" : "u16string";
  if (text.starts_with('U')) return character ? "char32_t" : "u32string";
  return character ? "char" : "string";
}

bool is_floating_literal(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) return text.find_first_of(".pP") != std::string_view::npos;
  return text.find_first_of(".eE") != std::string_view::npos || text.ends_with('f') || text.ends_with('F');
}

// The family an argument's text states (see cpp_type_family): a literal's, `T*` for `new T(...)`, the declared
// type of a variable of the function; empty otherwise.
std::string stated_argument_family(const CppSymbols& k, TSNode argument, std::string_view source,
                                   const DeclaredFamilies& declared) {
  if (std::string_view(ts_node_type(argument)) == "concatenated_string" && ts_node_named_child_count(argument) != 0) {
    argument = ts_node_named_child(argument, 0);
  }
  const std::string_view kind = ts_node_type(argument);
  // The text is read only where the kind states a family through it (a literal, a name): an argument that is
  // a lambda or a long expression is not scanned for nothing.
  if (kind == "string_literal" || kind == "raw_string_literal") {
    return std::string(literal_family(node_text(argument, source), false));
  }
  if (kind == "char_literal") return std::string(literal_family(node_text(argument, source), true));
  if (kind == "number_literal") return is_floating_literal(node_text(argument, source)) ? "double" : "int";
  if (kind == "true" || kind == "false") return "bool";
  if (kind == "new_expression") {
    const TSNode type = ts_node_child_by_field_id(argument, k.field_type);
    if (ts_node_is_null(type)) return {};
    std::string family = cpp_type_family(node_text(type, source));
    if (!family.empty()) family.push_back('*');
    return family;
  }
  if (is_kind(argument, k.identifier)) {
    const std::string_view text = node_text(argument, source);
    const auto found = declared.find(text);
    if (found != declared.end()) return found->second.family;
    // The standard streams of C's library are `FILE*` values wherever a program names them.
    if (text == "stdout" || text == "stderr" || text == "stdin") return "FILE*";
  }
  // A call's value states that value's text (`fmt::arg()`, `make() get()`), whose class the whole tree knows
  // (see value_class); the value of a call of no name the text tells, no more than that it is a call's.
  if (is_kind(argument, k.call_expression)) {
    std::string made = expression_class(k, argument, source, declared);
    return made.empty() ? std::string(kCallValueFamily) : made;
  }
  return {};
}

// Sets the call's argument count (none for a null `arguments`) and, where the text states the family of any
// of them, the families of its arguments.
void add_arguments(const CppSymbols& k, TSNode arguments, std::string_view source, const DeclaredFamilies& declared,
                   CallSite& call) {
  call.argument_count = std::nullopt;
  if (ts_node_is_null(arguments)) return;
  bool stated = false;
  std::vector<std::string> families;
  for_each_named_child(arguments, [&](TSNode argument) {
    if (is_kind(argument, k.comment)) return;
    families.push_back(stated_argument_family(k, argument, source, declared));
    stated = stated || !families.back().empty();
  });
  call.argument_count = static_cast<std::uint32_t>(families.size());
  if (stated) call.argument_types = std::move(families);
}

// A mock's expectation (`EXPECT_CALL(runner, Run(_))`, `ON_CALL(*mock, Stop())`) writes the method as a call
// of its own, which the macro turns into a call of the member of the value it is set on: appends that member
// call, with the arguments (matchers) written, and returns the call that names the method, which calls nothing
// itself; a null node for any other call.
TSNode add_expectation(const CppSymbols& k, TSNode call, std::string_view source, const DeclaredFamilies& declared,
                       std::vector<CallSite>& calls) {
  if (ts_node_child_count(call) == 0) return {};
  const TSNode callee = ts_node_child(call, 0);
  if (!is_kind(callee, k.identifier)) return {};
  const std::string_view macro = node_text(callee, source);
  if (macro != "EXPECT_CALL" && macro != "ON_CALL") return {};
  const TSNode arguments = ts_node_child_by_field_id(call, k.field_arguments);
  if (ts_node_is_null(arguments) || argument_count(arguments) != 2u) return {};
  TSNode object = ts_node_named_child(arguments, 0);
  const TSNode method_call = ts_node_named_child(arguments, 1);
  if (!is_kind(method_call, k.call_expression)) return {};
  const TSNode method = ts_node_child_count(method_call) == 0 ? TSNode{} : ts_node_child(method_call, 0);
  if (ts_node_is_null(method) || !is_kind(method, k.identifier)) return {};
  const bool pointee = std::string_view(ts_node_type(object)) == "pointer_expression";
  if (pointee) object = field_named(object, "argument");
  if (ts_node_is_null(object) || !is_kind(object, k.identifier)) return {};
  const std::string_view name = node_text(object, source);
  std::string receiver_type;
  if (const auto found = declared.find(name); found != declared.end()) {
    receiver_type = pointee ? found->second.arrow_class : found->second.dot_class;
  } else {
    receiver_type = member_of_own_class(name, pointee, declared);
  }
  std::string target(name);
  target.append(".").append(node_text(method, source));
  CallSite site(std::move(target), start_line_of(call), CallBinding::unknown, std::move(receiver_type));
  const TSNode matchers = ts_node_child_by_field_id(method_call, k.field_arguments);
  add_arguments(k, matchers, source, declared, site);
  calls.push_back(std::move(site));
  return method_call;
}

void add_call(const CppSymbols& k, TSNode call, std::string_view source, const DeclaredFamilies& declared,
              std::vector<CallSite>& calls) {
  const std::size_t before = calls.size();
  add_call_target(k, call, source, declared, calls);
  if (calls.size() != before) {
    const TSNode arguments = ts_node_child_by_field_id(call, k.field_arguments);
    add_arguments(k, arguments, source, declared, calls.back());
  }
}

// Appends the call of a class's own operator that an expression makes (`msg << text`, `buffer = other`,
// `table[i]`, `++it`, `*it`), where the text states the class of the operand the operator is a member of (see
// expression_class); the call is the class's `operatorX` taking the other operand, so that a built-in or
// library operand links nothing. A chain (`msg << a << b`) states the class of its first operand only.
void add_operator_call(const CppSymbols& k, TSNode expression, std::string_view source,
                       const DeclaredFamilies& declared, std::vector<CallSite>& calls) {
  // Most nodes of a body are none of these kinds: they are told apart before anything is read.
  const TSSymbol kind = ts_node_symbol(expression);
  if (kind != k.binary_expression && kind != k.assignment_expression && kind != k.subscript_expression &&
      kind != k.update_expression && kind != k.pointer_expression) {
    return;
  }
  // Most operands state no class (a number, a name the function does not declare): the operand's class is
  // read first, and the operator and the other operand only for an operand that has one.
  const bool binary = kind == k.binary_expression || kind == k.assignment_expression;
  const bool subscript = kind == k.subscript_expression;
  TSNode op{};
  std::string_view symbol;
  if (!binary && !subscript) {
    op = ts_node_child_by_field_id(expression, k.field_operator);
    if (ts_node_is_null(op)) return;
    symbol = node_text(op, source);
    if (symbol == "&") return;  // taking an address calls nothing
  }
  const TSNode operand = field_named(expression, binary ? "left" : "argument");
  if (ts_node_is_null(operand)) return;
  std::string class_name = expression_class(k, operand, source, declared);
  if (class_name.empty()) return;
  TSNode argument{};
  std::string name = "operator";
  std::uint32_t count = 1;
  if (binary) {
    op = ts_node_child_by_field_id(expression, k.field_operator);
    if (ts_node_is_null(op)) return;
    argument = field_named(expression, "right");
    name.append(node_text(op, source));
  } else if (subscript) {
    const TSNode indices = field_named(expression, "indices");
    if (!ts_node_is_null(indices) && ts_node_named_child_count(indices) == 1) argument = ts_node_named_child(indices, 0);
    name.append("[]");
  } else {
    name.append(symbol);
    // A postfix `it++` passes the unused `int` that tells it from the prefix form.
    count = kind == k.update_expression && ts_node_start_byte(operand) < ts_node_start_byte(op) ? 1 : 0;
  }
  // The target names the member only: the receiver's class is the site's receiver type.
  std::string target = "value.";
  target.append(name);
  CallSite site(std::move(target), start_line_of(expression), CallBinding::unknown, std::move(class_name));
  site.argument_count = count;
  if (!ts_node_is_null(argument)) {
    std::string family = stated_argument_family(k, argument, source, declared);
    if (!family.empty()) site.argument_types.push_back(std::move(family));
  }
  calls.push_back(std::move(site));
}

// Appends a call of `class_name`'s constructor at `line` with the `arguments` written (a null node for none).
void add_construction(const CppSymbols& k, const std::string& class_name, std::uint32_t line, TSNode arguments,
                      std::string_view source, const DeclaredFamilies& declared, std::vector<CallSite>& calls) {
  CallSite site(class_name, line, CallBinding::unknown, class_name);
  add_arguments(k, arguments, source, declared, site);
  if (!site.argument_count) site.argument_count = 0;
  calls.push_back(std::move(site));
}

// Appends the construction a declaration of a class's variable makes (`Point p(3);`, `Point p{1, 2};`,
// `Point p;`), as a call of the class's constructor with the arguments written; one initialized by `=` calls
// what its value calls. The class is named without namespace and template arguments, and is the receiver's
// type, so that only its constructors are candidates.
void add_constructions(const CppSymbols& k, TSNode declaration, std::string_view source,
                       const DeclaredFamilies& declared, std::vector<CallSite>& calls) {
  const TSNode type = ts_node_child_by_field_id(declaration, k.field_type);
  if (ts_node_is_null(type) || is_library_type(node_text(type, source))) return;
  const std::string class_name = cpp_class_name(node_text(type, source));
  if (class_name.empty()) return;
  for_each_child_with_field(declaration, [&](TSNode child, TSFieldId field) {
    if (field != k.field_declarator) return;
    TSNode arguments{};
    if (is_kind(child, k.init_declarator)) {
      arguments = ts_node_child_by_field_id(child, k.field_value);
      const std::string_view kind = ts_node_type(arguments);
      if (kind != "argument_list" && kind != "initializer_list") return;
    } else if (is_kind(child, k.function_declarator)) {
      const std::optional<std::uint32_t> count = object_arguments(k, child, source, declared);
      if (!count) return;
      CallSite site(class_name, start_line_of(child), CallBinding::unknown, class_name);
      site.argument_count = *count;
      calls.push_back(std::move(site));
      return;
    } else if (!is_kind(child, k.identifier)) {
      return;  // a pointer, a reference, an array: no object is made
    }
    add_construction(k, class_name, start_line_of(child), arguments, source, declared, calls);
  });
}

// Appends the construction `new T(...)` makes, as add_constructions does for a declaration.
void add_new_construction(const CppSymbols& k, TSNode expression, std::string_view source,
                          const DeclaredFamilies& declared, std::vector<CallSite>& calls) {
  const TSNode type = ts_node_child_by_field_id(expression, k.field_type);
  if (ts_node_is_null(type) || is_library_type(node_text(type, source))) return;
  const std::string class_name = cpp_class_name(node_text(type, source));
  if (class_name.empty()) return;
  add_construction(k, class_name, start_line_of(expression),
                   ts_node_child_by_field_id(expression, k.field_arguments), source, declared, calls);
}

}  // namespace

void collect_cpp_calls(const CppSymbols& k, TSNode node, TSNode declarator, std::string_view source,
                       ClassMemberFields& member_fields, std::vector<CallSite>& calls, TSNode head,
                       TSNode initializers, ComplexityCount* count, std::span<const TSNode> open_bodies) {
  const TSNode parameters = ts_node_is_null(declarator) ? TSNode{} : first_child_of(declarator, k.parameter_list);
  std::vector<TSNode> acting;
  const DeclaredFamilies declared =
      declared_families(k, node, declarator, parameters, source, open_bodies, member_fields, acting, count);
  std::vector<TSNode> expected_methods;
  const auto visit = [&](TSNode visited) {
    if (is_kind(visited, k.function_definition) && !ts_node_eq(visited, node)) return false;
    if (is_kind(visited, k.call_expression)) {
      if (std::any_of(expected_methods.begin(), expected_methods.end(),
                      [&](TSNode expected) { return ts_node_eq(expected, visited); })) {
        return true;
      }
      if (const TSNode expected = add_expectation(k, visited, source, declared, calls); !ts_node_is_null(expected)) {
        expected_methods.push_back(expected);
        return true;
      }
      add_call(k, visited, source, declared, calls);
    } else if (is_kind(visited, k.declaration)) {
      add_constructions(k, visited, source, declared, calls);
    } else if (is_kind(visited, k.new_expression)) {
      add_new_construction(k, visited, source, declared, calls);
    } else {
      add_operator_call(k, visited, source, declared, calls);
    }
    return true;
  };
  if (!ts_node_is_null(head)) walk_subtree(head, visit);
  // A default argument is evaluated by the function's calls, as written in its head: `= {}` makes the
  // parameter's class with no arguments (`const format_specs& specs = {}`), any other value calls what it calls.
  if (!ts_node_is_null(parameters)) {
    for_each_named_child(parameters, [&](TSNode parameter) {
      if (!is_kind(parameter, k.optional_parameter_declaration)) return;
      const TSNode value = field_named(parameter, "default_value");
      if (ts_node_is_null(value)) return;
      // The grammar reads `= {}` after a reference declarator as a compound literal of no type: the text tells.
      std::string_view written = node_text(value, source);
      while (!written.empty() && written.front() == ' ') written.remove_prefix(1);
      if (written == "{}") {
        const TSNode type = ts_node_child_by_field_id(parameter, k.field_type);
        const std::string class_name = ts_node_is_null(type) ? std::string{} : cpp_class_name(node_text(type, source));
        if (!class_name.empty()) add_construction(k, class_name, start_line_of(value), TSNode{}, source, declared, calls);
        return;
      }
      walk_subtree(value, visit);
    });
  }
  if (!ts_node_is_null(initializers)) {
    // A template's base is most often made of its parameters, and which constructor it calls only an instance
    // tells.
    const bool in_template = std::ranges::any_of(
        ancestors_of(initializers), [&](TSNode at) { return is_kind(at, k.template_declaration); });
    for_each_named_child(initializers, [&](TSNode initializer) {
      // An initializer naming no member the function knows (`: Store(1, 2)`, `: Counter()`) is a base's or the
      // class's own constructor, whose overload its arguments select; a member's initializer makes no object
      // of a class the text states.
      TSNode name = ts_node_named_child(initializer, 0);
      if (!ts_node_is_null(name) && is_kind(name, k.template_method)) name = ts_node_child_by_field_id(name, k.field_name);
      const TSNode arguments = ts_node_named_child(initializer, ts_node_named_child_count(initializer) - 1);
      if (!ts_node_is_null(name) && is_kind(name, k.field_identifier) && !ts_node_is_null(arguments) &&
          !ts_node_eq(arguments, name) && !in_template && !declared.contains(node_text(name, source))) {
        const std::string class_name(node_text(name, source));
        add_construction(k, class_name, start_line_of(initializer), arguments, source, declared, calls);
      }
      walk_subtree(initializer, visit);
    });
  }
  for (const TSNode visited : acting) visit(visited);
}

}  // namespace vantrel::ingest::cpp
