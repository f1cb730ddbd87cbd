/*
 * Works out the class of a PHP variable or property from what the source states: declared types,
 * `@var` comments and calls that create test doubles. A type as written goes through
 * php_stated_type, which splits unions and has php_qualified_class_name resolve each name by the
 * imports, then the namespace. Parameters and locals are also held against rebound_variables: a
 * parameter bound again is dropped, while a local keeps its class up to the next binding. A type
 * that admits objects of unknown class gives an empty string, so no class is recorded for it.
 */
#include "parsers/php/php_receivers.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "parsers/records/parse_result.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::php {
namespace {

// Also used for method and type names, which PHP compares without case as well. The sizes are
// compared first because std::equal reads as many characters of `b` as `a` has.
bool same_class_name(std::string_view a, std::string_view b) {
  // Class names are case-insensitive in PHP.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Folds only A to Z, independent of the locale; bytes of non-ASCII letters have to
           // match exactly.
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The class, or the union of classes (`Disk|Cloud|null`), a declared type names as written; empty for anything
// else (an intersection, a built-in type alone).
std::string_view written_class(const PhpSymbols& k, TSNode type, std::string_view source) {
  if (ts_node_is_null(type)) return {};
  // A union is returned whole, built-in members included; php_stated_type splits it and decides
  // about each member.
  if (is_kind(type, k.union_type)) return node_text(type, source);
  // `?Disk` is unwrapped to `Disk`: a null value has no methods, so it adds no class a call could
  // reach.
  if (is_kind(type, k.optional_type)) type = ts_node_named_child(type, 0);
  if (ts_node_is_null(type) || !is_kind(type, k.named_type)) return {};
  return node_text(type, source);
}

// Every variable the body of `function` binds by a means other than its parameter list, with the first byte of
// the name where it is bound, in source order.
std::vector<std::pair<std::string_view, std::uint32_t>> rebound_variables(const PhpSymbols& k, TSNode function,
                                                                          std::string_view source) {
  // The names are views into `source`. A variable can appear more than once, even for the same
  // position, which does no harm because the callers only look for a match.
  std::vector<std::pair<std::string_view, std::uint32_t>> names;
  const auto bound = [&](TSNode variable) {
    names.emplace_back(node_text(variable, source), ts_node_start_byte(variable));
  };
  const auto add_variables = [&](TSNode node) {
    walk_subtree(node, [&](TSNode visited) {
      if (is_kind(visited, k.variable_name)) bound(visited);
      return true;
    });
  };
  const TSNode body = ts_node_child_by_field_id(function, k.field_body);
  if (ts_node_is_null(body)) return names;
  // The callback returns true throughout, so closures and nested declarations are searched too. An
  // assignment to a closure's own `$disk` therefore counts against the outer `$disk`: that can
  // lose a type but does not give a wrong one.
  walk_subtree(body, [&](TSNode visited) {
    const TSSymbol kind = ts_node_symbol(visited);
    if (kind == k.assignment_expression || kind == k.reference_assignment_expression ||
        kind == k.augmented_assignment_expression) {
      const TSNode left = ts_node_child_by_field_id(visited, k.field_left);
      // Only a plain variable or a list on the left binds a name. `$disk->size = 1` and `$disk[0]
      // = 1` change what the variable holds and leave its class as it was, so they are passed
      // over.
      if (!ts_node_is_null(left) && (is_kind(left, k.variable_name) || is_kind(left, k.list_literal))) {
        add_variables(left);
      }
    } else if (kind == k.list_literal) {
      // Catches lists that are not directly the left side of an assignment, such as a nested one.
      // A list already taken through its assignment is recorded a second time here.
      add_variables(visited);
    } else if (kind == k.foreach_statement) {
      // `foreach ($items as $key => $value)`: everything after the iterated expression, the body aside.
      const TSNode loop_body = ts_node_child_by_field_id(visited, k.field_body);
      const std::uint32_t count = ts_node_named_child_count(visited);
      // Starts at 1 because child 0 is the iterated expression, which is read and not bound. In
      // `foreach ($items as $key => $value)` this records `$key` and `$value`, but not `$items`.
      for (std::uint32_t i = 1; i < count; ++i) {
        const TSNode part = ts_node_named_child(visited, i);
        if (!ts_node_eq(part, loop_body)) add_variables(part);
      }
    } else if (kind == k.catch_clause) {
      // Only direct children are examined: the caught variable is one of them, while variables
      // used inside the clause's block lie deeper and are left to the walk.
      const std::uint32_t count = ts_node_named_child_count(visited);
      for (std::uint32_t i = 0; i < count; ++i) {
        const TSNode part = ts_node_named_child(visited, i);
        if (is_kind(part, k.variable_name)) bound(part);
      }
    }
    return true;
  });
  return names;
}

// The type a doc comment's `@var` tag writes (`/** @var Node\Expr */`, `@var ?Name`, `@var Disk|Cloud`), for
// php_stated_type to read; empty for an array, a generic and where the comment writes none.
std::string_view doc_var_class(std::string_view comment) {
  // The first `@var` of the comment decides; later tags are not read. The result is a view into
  // `comment`, a fact doc_var_local relies on to find where the type ended.
  const std::size_t tag = comment.find("@var");
  if (tag == std::string_view::npos || !comment.starts_with("/**")) return {};
  std::string_view rest = comment.substr(tag + 4);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  std::size_t end = 0;
  const auto is_name = [](char c) {
    // `|` and `?` are accepted so that unions and nullable types come out in one piece. Bytes from
    // 0x80 up are accepted because PHP allows them in identifiers.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '\\' ||
           c == '|' || c == '?' || static_cast<unsigned char>(c) >= 0x80;
  };
  while (end < rest.size() && is_name(rest[end])) ++end;
  const std::string_view written = rest.substr(0, end);
  const char after = end < rest.size() ? rest[end] : ' ';
  if (written.empty() || !(after == ' ' || after == '\t' || after == '\n' || after == '\r' || after == '*')) return {};
  return written;
}

// The class and the variable a doc comment's `@var` tag states for a local (`/** @var Name $name */`); both
// empty where it names no one class or no variable.
std::pair<std::string_view, std::string_view> doc_var_local(std::string_view comment) {
  const std::string_view written = doc_var_class(comment);
  if (written.empty()) return {};
  std::string_view rest = comment.substr(static_cast<std::size_t>(written.data() + written.size() - comment.data()));
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  if (!rest.starts_with('$')) return {};
  std::size_t end = 1;
  while (end < rest.size() && ((rest[end] >= 'a' && rest[end] <= 'z') || (rest[end] >= 'A' && rest[end] <= 'Z') ||
                               (rest[end] >= '0' && rest[end] <= '9') || rest[end] == '_' ||
                               static_cast<unsigned char>(rest[end]) >= 0x80)) {
    ++end;
  }
  // A `$` with no name character behind it names no variable.
  if (end == 1) return {};
  return {written, rest.substr(0, end)};
}

// The class a test double is made of, as written: `$this->createMock(Name::class)` (or `createStub`,
// `createConfiguredMock`, `createPartialMock`, `createTestProxy`, `getMockForAbstractClass`), or a mock builder's
// chain `$this->getMockBuilder(Name::class)->...->getMock()`. A double is an object of that class (a generated
// subclass), so its calls are that class's. Empty for any other value and where the call names no class
// (`createMock($name)`).
std::string_view double_class(const PhpSymbols& k, TSNode value, std::string_view source) {
  // Accepts a null node, so the callers can pass a missing right side or a missing object and
  // simply get false.
  const auto is_call = [&k](TSNode node) {
    return !ts_node_is_null(node) && (is_kind(node, k.member_call_expression) || is_kind(node, k.scoped_call_expression));
  };
  const auto called = [&](TSNode call) {
    const TSNode name = ts_node_child_by_field_id(call, k.field_name);
    return ts_node_is_null(name) ? std::string_view{} : node_text(name, source);
  };
  const auto object_of = [&](TSNode call) {
    return ts_node_child_by_field_id(call, is_kind(call, k.scoped_call_expression) ? k.field_scope : k.field_object);
  };
  // `X::class`, the first argument of a call.
  const auto first_class_argument = [&](TSNode call) -> std::string_view {
    const TSNode arguments = ts_node_child_by_field_id(call, k.field_arguments);
    if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) == 0) return {};
    const TSNode argument = ts_node_named_child(arguments, 0);
    // An argument with more than one named child, such as the named form `type: Disk::class`, is
    // not read.
    if (!is_kind(argument, k.argument) || ts_node_named_child_count(argument) != 1) return {};
    const TSNode access = ts_node_named_child(argument, 0);
    if (!is_kind(access, k.class_constant_access_expression) || ts_node_named_child_count(access) != 2) return {};
    const TSNode written = ts_node_named_child(access, 0);
    // The left part must be a written class name, so `$type::class` gives nothing, and the
    // constant must be `class`, so `Disk::SIZE` gives nothing either.
    if (!k.is_class_name(ts_node_symbol(written)) ||
        !same_class_name(node_text(ts_node_named_child(access, 1), source), "class")) {
      return {};
    }
    return node_text(written, source);
  };
  if (!is_call(value)) return {};
  constexpr std::string_view kFactories[] = {"createMock",      "createStub",      "createConfiguredMock",
                                             "createPartialMock", "createTestProxy", "getMockForAbstractClass"};
  const std::string_view name = called(value);
  if (std::any_of(std::begin(kFactories), std::end(kFactories), [name](std::string_view f) { return f == name; })) {
    // Without a class argument the search goes on instead of ending, because
    // `getMockForAbstractClass` may also close a mock builder's chain, where the class stands in
    // the `getMockBuilder` call.
    if (const std::string_view written = first_class_argument(value); !written.empty()) return written;
  }
  if (name != "getMock" && name != "getMockForAbstractClass") return {};
  // Walks the chain from its end towards its start. For
  // `$this->getMockBuilder(Disk::class)->disableOriginalConstructor()->getMock()` it steps from
  // `getMock` to `disableOriginalConstructor` to `getMockBuilder` and reads `Disk` there. It ends
  // without a result at the first object that is not a call, such as `$this`.
  for (TSNode call = object_of(value); is_call(call); call = object_of(call)) {
    if (called(call) == "getMockBuilder") return first_class_argument(call);
  }
  return {};
}

}  // namespace

// Resolves one class name to its full form without a leading backslash. `self`, `static` and
// `parent` give an empty string, since the class they stand for is not known here. `written` must
// be a single name; unions are split by php_stated_type beforehand.
std::string php_qualified_class_name(std::string_view written, std::string_view namespace_name,
                                     std::span<const std::string> imports) {
  if (written.empty() || same_class_name(written, "self") || same_class_name(written, "static") ||
      same_class_name(written, "parent")) {
    return {};
  }
  // A leading backslash marks a name that is already complete, so neither the imports nor the
  // namespace may touch it.
  if (written.starts_with('\\')) return std::string(written.substr(1));
  const std::size_t cut = written.find('\\');
  const std::string_view first = written.substr(0, cut);
  // `rest` keeps its leading backslash so that it can be appended to the import as it is. With the
  // import `App\Node\Expr`, the name `Expr\Call` splits into `Expr` and `\Call` and becomes
  // `App\Node\Expr\Call`.
  const std::string_view rest = cut == std::string_view::npos ? std::string_view{} : written.substr(cut);
  for (const std::string& import : imports) {
    const std::size_t at = import.rfind('\\');
    const std::string_view last = at == std::string::npos ? std::string_view(import) : std::string_view(import).substr(at + 1);
    if (same_class_name(last, first)) return std::string(import).append(rest);
  }
  // Reached only when no import matches, because an import takes precedence over the current
  // namespace.
  if (namespace_name.empty()) return std::string(written);
  return std::string(namespace_name).append("\\").append(written);
}

// Turns a written type into its qualified classes, joined by the union separator. In namespace
// `App`, `?Disk` gives `App\Disk`, and `Disk|Cloud|null` gives `App\Disk` and `App\Cloud`. An
// empty string means that no class can be stated, either because there is none, as in `int|null`,
// or because one member leaves the class open.
std::string php_stated_type(std::string_view written, std::string_view namespace_name,
                            std::span<const std::string> imports) {
  // PHP's own type names: those whose values carry no method, and those that admit any object.
  constexpr std::string_view kNoObject[] = {"int",   "integer", "float", "double", "string", "bool",  "boolean",
                                            "array", "void",    "null",  "false",  "true",   "never", "resource"};
  constexpr std::string_view kAnyObject[] = {"mixed", "object", "callable", "iterable", "self", "static", "parent"};
  const auto among = [](std::string_view name, std::span<const std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [name](std::string_view n) { return same_class_name(name, n); });
  };
  std::string stated;
  std::vector<std::string> members;
  while (!written.empty()) {
    const std::size_t cut = written.find(kClassUnionSeparator);
    std::string_view member = written.substr(0, cut);
    written = cut == std::string_view::npos ? std::string_view{} : written.substr(cut + 1);
    while (!member.empty() && (member.front() == ' ' || member.front() == '\t')) member.remove_prefix(1);
    while (!member.empty() && (member.back() == ' ' || member.back() == '\t')) member.remove_suffix(1);
    if (member.starts_with('?')) member.remove_prefix(1);
    // One open member voids the whole union: for `Disk|mixed`, naming `Disk` alone would claim
    // more than the type says. An empty member, as in `Disk||Cloud`, and a question mark inside a
    // name end it the same way.
    if (member.empty() || member.find('?') != std::string_view::npos || among(member, kAnyObject)) return {};
    // Skipped without voiding the rest, because a method call cannot succeed on such a value and
    // so must concern one of the other members.
    if (among(member, kNoObject)) continue;
    std::string qualified = php_qualified_class_name(member, namespace_name, imports);
    if (qualified.empty()) return {};
    // Compared after qualifying, so `Disk|\App\Disk` in namespace `App` counts as one class. The
    // first spelling is kept.
    if (std::none_of(members.begin(), members.end(),
                     [&qualified](const std::string& m) { return same_class_name(m, qualified); })) {
      members.push_back(std::move(qualified));
    }
  }
  for (const std::string& member : members) {
    if (!stated.empty()) stated.push_back(kClassUnionSeparator);
    stated.append(member);
  }
  return stated;
}

// Pairs each parameter that has a stated class with that class, the variable written with its `$`.
// The class is meant to hold for the whole body, so a parameter bound again anywhere in it is left
// out entirely.
std::vector<std::pair<std::string, std::string>> php_parameter_classes(const PhpSymbols& k, TSNode function,
                                                                       std::string_view source,
                                                                       std::string_view namespace_name,
                                                                       std::span<const std::string> imports) {
  std::vector<std::pair<std::string, std::string>> typed;
  const TSNode parameters = ts_node_child_by_field_id(function, k.field_parameters);
  if (ts_node_is_null(parameters)) return typed;
  const std::uint32_t count = ts_node_named_child_count(parameters);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSNode parameter = ts_node_named_child(parameters, i);
    // Other kinds are passed over; a variadic parameter, for one, holds an array and not an object
    // of its declared type.
    if (!is_kind(parameter, k.simple_parameter) && !is_kind(parameter, k.property_promotion_parameter)) continue;
    // A by-reference parameter shares its value with a variable of the caller, so it can change
    // without an assignment in this body.
    if (!ts_node_is_null(ts_node_child_by_field_id(parameter, k.field_reference_modifier))) continue;
    const TSNode name = ts_node_child_by_field_id(parameter, k.field_name);
    if (ts_node_is_null(name) || !is_kind(name, k.variable_name)) continue;
    const std::string_view written =
        written_class(k, ts_node_child_by_field_id(parameter, k.field_type), source);
    std::string qualified = php_stated_type(written, namespace_name, imports);
    if (!qualified.empty()) typed.emplace_back(std::string(node_text(name, source)), std::move(qualified));
  }
  // Spares the second walk over the body when no parameter has a class to lose.
  if (typed.empty()) return typed;
  const auto rebound = rebound_variables(k, function, source);
  std::erase_if(typed, [&rebound](const auto& entry) {
    return std::any_of(rebound.begin(), rebound.end(), [&entry](const auto& b) { return b.first == entry.first; });
  });
  return typed;
}

// Gives the properties of one class body as `$this->name` keys with their classes, the form in
// which receiver_class looks them up. `private ?Disk $disk;` in namespace `App` gives
// `$this->disk` with `App\Disk`. Properties come from declarations and from promoted constructor
// parameters.
std::vector<std::pair<std::string, std::string>> php_property_classes(const PhpSymbols& k, TSNode body,
                                                                      std::string_view source,
                                                                      std::string_view namespace_name,
                                                                      std::span<const std::string> imports) {
  std::vector<std::pair<std::string, std::string>> typed;
  const auto add = [&](TSNode variable, std::string_view written) {
    std::string qualified = php_stated_type(written, namespace_name, imports);
    std::string_view name = node_text(variable, source);
    if (qualified.empty() || !name.starts_with('$')) return;
    // The declaration writes `$disk` but an access writes `$this->disk`, so the `$` has to go for
    // the key to match.
    name.remove_prefix(1);
    typed.emplace_back(std::string("$this->").append(name), std::move(qualified));
  };
  TSNode previous{};
  const std::uint32_t count = ts_node_named_child_count(body);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSNode member = ts_node_named_child(body, i);
    // Updated at the top of the loop, before any `continue`, so that `before` is the member
    // directly ahead. A doc comment thus applies only to the declaration right after it.
    const TSNode before = std::exchange(previous, member);
    if (is_kind(member, k.property_declaration)) {
      const TSNode type = ts_node_child_by_field_id(member, k.field_type);
      std::string_view written = written_class(k, type, source);
      // The doc comment's type counts only for a property declared without one.
      if (written.empty() && ts_node_is_null(type) && !ts_node_is_null(before) && is_kind(before, k.comment)) {
        written = doc_var_class(node_text(before, source));
      }
      if (written.empty()) continue;
      const std::uint32_t elements = ts_node_named_child_count(member);
      // One declaration can list several properties, as in `private Disk $a, $b;`, and the type
      // holds for each of them.
      for (std::uint32_t e = 0; e < elements; ++e) {
        const TSNode element = ts_node_named_child(member, e);
        if (!is_kind(element, k.property_element)) continue;
        const TSNode variable = ts_node_child_by_field_id(element, k.field_name);
        if (!ts_node_is_null(variable)) add(variable, written);
      }
    } else if (is_kind(member, k.method_declaration)) {
      const TSNode name = ts_node_child_by_field_id(member, k.field_name);
      // PHP allows promoted parameters only in the constructor, so the parameters of other methods
      // declare no property.
      if (ts_node_is_null(name) || !same_class_name(node_text(name, source), "__construct")) continue;
      const TSNode parameters = ts_node_child_by_field_id(member, k.field_parameters);
      if (ts_node_is_null(parameters)) continue;
      const std::uint32_t parameter_count = ts_node_named_child_count(parameters);
      for (std::uint32_t p = 0; p < parameter_count; ++p) {
        const TSNode parameter = ts_node_named_child(parameters, p);
        if (!is_kind(parameter, k.property_promotion_parameter)) continue;
        const TSNode variable = ts_node_child_by_field_id(parameter, k.field_name);
        const std::string_view written = written_class(k, ts_node_child_by_field_id(parameter, k.field_type), source);
        if (!ts_node_is_null(variable) && is_kind(variable, k.variable_name) && !written.empty()) add(variable, written);
      }
    }
  }
  return typed;
}

// Finds locals whose assignment is a statement of its own and has a class stated by an `@var`
// comment or by a test double on its right side. Each entry covers a byte range, `from` included
// and `to` excluded, because a local may hold another class after its next assignment.
std::vector<DocumentedLocal> php_documented_locals(const PhpSymbols& k, TSNode function, std::string_view source,
                                                   std::string_view namespace_name,
                                                   std::span<const std::string> imports) {
  std::vector<DocumentedLocal> documented;
  const TSNode body = ts_node_child_by_field_id(function, k.field_body);
  if (ts_node_is_null(body)) return documented;
  // The comment's variable must be the one the statement assigns: a block about another name states nothing here.
  const auto stated_for = [&](TSNode comment, std::string_view variable) -> std::string_view {
    if (ts_node_is_null(comment) || !is_kind(comment, k.comment)) return {};
    const auto [written, named] = doc_var_local(node_text(comment, source));
    return named == variable ? written : std::string_view{};
  };
  walk_subtree(body, [&](TSNode visited) {
    // A closure's or a nested declaration's locals are its own.
    if (is_kind(visited, k.anonymous_function) || is_kind(visited, k.arrow_function) ||
        is_kind(visited, k.anonymous_class) || is_kind(visited, k.function_definition) ||
        is_kind(visited, k.class_declaration)) {
      return false;
    }
    // Other nodes are entered so that statements inside branches and loops are reached. An
    // expression statement is not searched further, so an assignment nested in a larger expression
    // is not taken.
    if (!is_kind(visited, k.expression_statement) || ts_node_named_child_count(visited) == 0) return true;
    const TSNode assignment = ts_node_named_child(visited, 0);
    if (!is_kind(assignment, k.assignment_expression)) return false;
    const TSNode left = ts_node_child_by_field_id(assignment, k.field_left);
    if (ts_node_is_null(left) || !is_kind(left, k.variable_name)) return false;
    const std::string_view variable = node_text(left, source);
    const TSNode before = ts_node_prev_named_sibling(visited);
    const TSNode after = ts_node_next_named_sibling(visited);
    const std::uint32_t first_row = ts_node_start_point(visited).row;
    const std::uint32_t last_row = ts_node_end_point(visited).row;
    std::string_view written;
    // The comment must end on the statement's first row or on the row just above. For a statement
    // on row 10, a comment ending on row 9 counts, while one ending on row 8 is separated by a
    // line and does not.
    if (!ts_node_is_null(before) && ts_node_end_point(before).row + 1 >= first_row) {
      written = stated_for(before, variable);
    }
    // A trailing comment counts only on the row where the statement ends, and only if the leading
    // one stated nothing.
    if (written.empty() && !ts_node_is_null(after) && ts_node_start_point(after).row == last_row) {
      written = stated_for(after, variable);
    }
    // The right side is consulted last, so a comment that states a type outranks the class of the
    // double.
    if (written.empty()) written = double_class(k, ts_node_child_by_field_id(assignment, k.field_right), source);
    std::string qualified = php_stated_type(written, namespace_name, imports);
    if (!qualified.empty()) {
      // The range opens after the statement, since calls within it run before the variable has its
      // new value. It stays open to the end until a later binding is found below.
      documented.push_back(
          DocumentedLocal{std::string(variable), std::move(qualified), ts_node_end_byte(visited), UINT32_MAX});
    }
    return false;
  });
  if (documented.empty()) return documented;
  const auto rebound = rebound_variables(k, function, source);
  for (DocumentedLocal& local : documented) {
    for (const auto& [name, at] : rebound) {
      // Takes the first binding at or after `from`; the local's own assignment lies before it and
      // cannot match. If the statement ends at byte 120 and the name is bound again at byte 300,
      // the class holds for calls starting at bytes 120 to 299.
      if (at >= local.from && name == local.variable) {
        local.to = at;
        break;
      }
    }
  }
  return documented;
}

}  // namespace vantrel::ingest::php
