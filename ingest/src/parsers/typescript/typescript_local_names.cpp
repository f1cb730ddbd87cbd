/*
 * Works out which simple type a name holds, from annotations, JSDoc tags and initial values, and
 * gives none when the evidence is missing or ambiguous. A LocalNames object gathers the names of
 * parameters, declarators, loops and catch clauses, where an empty type marks a name that is bound
 * but of unknown type. stated_returns and top_level_constant_types build tables of name and type
 * for a whole container. call_result_type looks calls up in the return tables held by the context,
 * so those must be filled before names initialised from calls are typed. The readers share one
 * spelling for built-in types: `string`, but `Number`, `Boolean` and `Array`.
 */
#include "parsers/typescript/typescript_local_names.hpp"

#include <algorithm>
#include <array>

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/typescript/typescript_readers.hpp"

namespace vantrel::ingest::typescript {
namespace {

// Generic types that transform or wrap another type: a value of `Partial<Foo>` has no methods of a type
// called Partial, so the name says nothing usable about the receiver.
constexpr std::array<std::string_view, 14> kTypeOperators = {
    "Partial", "Readonly", "Required", "Pick", "Omit", "Record", "NonNullable", "ReturnType", "Awaited",
    "InstanceType", "Parameters", "Exclude", "Extract", "NoInfer"};

bool is_type_operator(std::string_view name) {
  return std::find(kTypeOperators.begin(), kTypeOperators.end(), name) != kTypeOperators.end();
}

// A value that holds a function wrapped in a call (`useCallback(() => ...)`, `memo(function () {})`): the
// parser may record it under the bound name, so the name is not taken for a local value either.
bool wraps_function_value(TSNode value, const TsSymbols& k) {
  if (!is_kind(value, k.call_expression)) return false;
  const TSNode arguments = ts_node_child_by_field_id(value, k.field_arguments);
  if (ts_node_is_null(arguments)) return false;
  bool found = false;
  // Looks at the call's own arguments and stops at the first function. A function one call deeper,
  // as in `a(b(() => x))`, is not found, because the argument there is itself a call.
  for_each_child(arguments, [&](TSNode argument) {
    found = is_function_value(unwrap_expression(argument, k), k);
    return !found;
  });
  return found;
}

// The JSDoc block that documents `definition`: the comment before it, or before what binds it (a declarator's
// value, an object literal's property value, the right side of an assignment, an export).
std::string_view documenting_comment(TSNode definition, const TsContext& context) {
  const TsSymbols& k = context.k;
  TSNode holder = definition;
  // Climbs as long as the parent merely binds what was reached so far. For `export const f = () =>
  // {}` it goes from the arrow to the declarator, the declaration and the export, whose previous
  // sibling is the comment. The field checks matter: a function in another position of the parent,
  // such as the left side of an assignment, must not take that parent's comment.
  for (TSNode parent = ts_node_parent(holder); !ts_node_is_null(parent); parent = ts_node_parent(holder)) {
    const TSSymbol kind = ts_node_symbol(parent);
    const auto holds_as = [&](TSFieldId field) { return ts_node_eq(ts_node_child_by_field_id(parent, field), holder); };
    const bool binds = (kind == k.variable_declarator && holds_as(k.field_value)) ||
                       (kind == k.pair && holds_as(k.field_value)) ||
                       (kind == k.assignment_expression && holds_as(k.field_right)) ||
                       kind == k.lexical_declaration || kind == k.variable_declaration ||
                       kind == k.expression_statement || kind == k.export_statement;
    if (!binds) break;
    holder = parent;
  }
  // The nearest named sibling decides, so a `//` comment between the JSDoc block and the
  // definition leaves it undocumented.
  const TSNode previous = ts_node_prev_named_sibling(holder);
  if (ts_node_is_null(previous) || !is_kind(previous, k.comment)) return {};
  const std::string_view text = node_text(previous, context.source);
  return text.starts_with("/**") ? text : std::string_view();
}

// Covers ASCII letters, digits, `_` and `$`; a name with any other letter fails is_plain_name and
// gets no documented type.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

bool is_plain_name(std::string_view text) {
  return !text.empty() && !(text.front() >= '0' && text.front() <= '9') && std::all_of(text.begin(), text.end(), is_name_char);
}

// The tag's text after `tag` up to the next tag or the end of the comment.
std::vector<std::string_view> tag_bodies(std::string_view comment, std::string_view tag) {
  std::vector<std::string_view> bodies;
  // The search resumes after the tag just found. A longer tag with the same start is passed over,
  // so a search for `@return` does not also yield the bodies of `@returns`, which returned_type
  // relies on when it counts both.
  for (std::size_t at = comment.find(tag); at != std::string_view::npos; at = comment.find(tag, at + tag.size())) {
    const std::size_t start = at + tag.size();
    if (start < comment.size() && is_name_char(comment[start])) continue;  // `@parameters`, `@templated`
    const std::size_t next = comment.find('@', start);
    bodies.push_back(comment.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
  }
  return bodies;
}

std::string_view skip_space(std::string_view text) {
  // The star counts as space because a tag's text may continue on a line that opens with one.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                           text.front() == '\r' || text.front() == '*')) {
    text.remove_prefix(1);
  }
  return text;
}

// The simple type name a JSDoc type expression states, or none.
std::optional<std::string> documented_type(std::string_view type, const std::vector<std::string_view>& templates) {
  // These characters appear in function types, records, literals, the `*` type and generics with
  // several arguments, none of which is reduced to one name here; `Map<string, Foo>` stops at its
  // comma.
  if (type.find_first_of("(){}:,*'\"") != std::string_view::npos || type.starts_with("...")) return std::nullopt;
  std::optional<std::string_view> only;
  std::size_t members = 0;
  // Splits at each bar and counts the members that are not null or undefined. `?Foo|null` leaves
  // the single member `Foo`. A bar inside angle brackets splits too, so `Array<A|B>` counts as two
  // members and gives none.
  while (!type.empty()) {
    const std::size_t bar = type.find('|');
    std::string_view member = type.substr(0, bar);
    type = bar == std::string_view::npos ? std::string_view() : type.substr(bar + 1);
    while (!member.empty() && (member.front() == ' ' || member.front() == '?' || member.front() == '!')) member.remove_prefix(1);
    while (!member.empty() && (member.back() == ' ' || member.back() == '=')) member.remove_suffix(1);
    if (member == "null" || member == "undefined") continue;
    ++members;
    only = member;
  }
  if (members != 1) return std::nullopt;
  std::string_view name = *only;
  if (name.ends_with("[]")) return std::string("Array");
  // Type arguments go first, because the dot search below would otherwise find a dot inside them.
  // `Promise.<Foo>` becomes `Promise.` and then `Promise`; `ns.Foo` becomes `Foo`.
  if (const std::size_t open = name.find('<'); open != std::string_view::npos) name = name.substr(0, open);
  while (name.ends_with('.')) name.remove_suffix(1);
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
  if (!is_plain_name(name)) return std::nullopt;
  // Returns the spellings that stated_type and value_type use, so that bind sees equal texts for
  // equal types.
  if (name == "string" || name == "String") return std::string("string");
  if (name == "number") return std::string("Number");
  if (name == "boolean") return std::string("Boolean");
  // Names that state no type whose methods the project defines, or any: the call stays a call on a value.
  if (name == "Object" || name == "object" || name == "Function" || name == "function" || name == "any" ||
      name == "unknown" || name.front() < 'A' || name.front() > 'Z' || is_type_operator(name) ||
      std::find(templates.begin(), templates.end(), name) != templates.end()) {
    return std::nullopt;
  }
  return std::string(name);
}

// The names a comment's `@template` tags declare: a type stated as one of them names no type of the project.
std::vector<std::string_view> template_names(std::string_view comment) {
  std::vector<std::string_view> templates;
  for (std::string_view body : tag_bodies(comment, "@template")) {
    body = skip_space(body);
    std::size_t end = 0;
    // `@template T, U` gives T and U, and the first character that is no name character, comma or
    // space ends the list. Words of a description on the same line are taken as well; an extra
    // entry can turn a type into none but never into another type.
    while (end < body.size()) {
      if (is_name_char(body[end])) {
        const std::size_t start = end;
        while (end < body.size() && is_name_char(body[end])) ++end;
        templates.push_back(body.substr(start, end - start));
      } else if (body[end] == ',' || body[end] == ' ') {
        ++end;
      } else {
        break;
      }
    }
  }
  return templates;
}

// The text between a tag body's leading braces (`{Command} name` -> "Command") and the end of the closing
// brace; none when the body states no braced type.
std::optional<std::pair<std::string_view, std::size_t>> braced_type(std::string_view body) {
  if (!body.starts_with('{')) return std::nullopt;
  std::size_t depth = 0;
  std::size_t close = 0;
  // Depth is counted so that a record type such as `{{a: Foo}}` ends at its outer brace. For
  // `{Foo} x` the loop stops at index 4, giving the text `Foo` and 5 as the place to read on. The
  // body starts with a brace, so depth is at least 1 before the first decrement.
  for (; close < body.size(); ++close) {
    if (body[close] == '{') ++depth;
    if (body[close] == '}' && --depth == 0) break;
  }
  // The comment ended before the braces were balanced.
  if (close >= body.size()) return std::nullopt;
  return std::pair(body.substr(1, close - 1), close + 1);
}

}  // namespace

// Reads one pair of name and type from each `@param` tag that has a braced type and a plain name;
// the other tags are skipped. The result may therefore be shorter than the parameter list, and
// add_parameters matches it by name, not by position.
DocumentedTypes jsdoc_parameter_types(TSNode definition, const TsContext& context) {
  DocumentedTypes types;
  const std::string_view comment = documenting_comment(definition, context);
  if (comment.empty()) return types;
  const std::vector<std::string_view> templates = template_names(comment);
  for (std::string_view body : tag_bodies(comment, "@param")) {
    body = skip_space(body);
    const auto braced = braced_type(body);
    if (!braced) continue;
    const std::string_view type = braced->first;
    std::string_view rest = skip_space(body.substr(braced->second));
    // An optional parameter is written `[size=10]`; without the bracket the name scan reads `size`
    // and stops at the equals sign.
    if (rest.starts_with('[')) rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && (is_name_char(rest[end]) || rest[end] == '.')) ++end;
    const std::string_view name = rest.substr(0, end);
    // The scan lets dots through so that `options.size` is read whole and rejected here. Stopping
    // at the dot would give `options` the type of its property.
    if (!is_plain_name(name)) continue;
    if (std::optional<std::string> simple = documented_type(type, templates)) types.emplace_back(name, std::move(*simple));
  }
  return types;
}

std::optional<std::string> returned_type(TSNode definition, const TsContext& context) {
  const TsSymbols& k = context.k;
  // An annotation settles the matter even when it names no usable type: the JSDoc is consulted
  // only when there is none. The reader knows the type parameters around the definition, so a
  // return type `T` declared by the function or its class is not taken for a type called T.
  if (const TSNode annotation = first_child_of(definition, k.type_annotation); !ts_node_is_null(annotation)) {
    if (ts_node_named_child_count(annotation) == 0) return std::nullopt;
    const LocalNames reader(enclosing_type_parameters(definition, context));
    return reader.stated_type(ts_node_named_child(annotation, 0), context);
  }
  const std::string_view comment = documenting_comment(definition, context);
  if (comment.empty()) return std::nullopt;
  std::vector<std::string_view> bodies = tag_bodies(comment, "@returns");
  for (std::string_view body : tag_bodies(comment, "@return")) bodies.push_back(body);
  // Two return tags may disagree, so exactly one is accepted.
  if (bodies.size() != 1) return std::nullopt;
  const auto braced = braced_type(skip_space(bodies.front()));
  return braced ? documented_type(braced->first, template_names(comment)) : std::nullopt;
}

// An unbound name and a bound name of unknown type both give an empty view. The view points into
// the stored text, so it should not be kept across a later bind.
std::string_view LocalNames::type_of(std::string_view name) const {
  const auto found = types_.find(key(name));
  return found == types_.end() ? std::string_view() : std::string_view(found->second);
}

// The first type bound to a name stays as long as later ones agree. On a mismatch it becomes empty
// and remains so: `Foo`, then `Bar`, then `Foo` again ends as unknown, since `Foo` differs from
// the empty text. Declarations of one name in different blocks share one entry, which is why a
// conflict cannot be settled by the latest.
void LocalNames::bind(std::string_view name, std::string_view type) {
  const auto [at, fresh] = types_.try_emplace(key(name), type);
  if (!fresh && at->second != type) at->second.clear();
}

// The type reaches the name only when the pattern is a plain identifier. Names taken out of a
// value are bound as unknown, because the type describes the whole value: in `{a, b: c, d = 1}`
// the names a, c and d are bound, each with an empty type. Patterns of other kinds bind nothing.
void LocalNames::bind_pattern(TSNode pattern, const TsContext& context, std::string_view type) {
  const TsSymbols& k = context.k;
  const TSSymbol kind = ts_node_symbol(pattern);
  if (kind == k.identifier) {
    bind(node_text(pattern, context.source), type);
  } else if (kind == k.shorthand_property_identifier_pattern) {
    bind(node_text(pattern, context.source), "");
  } else if (kind == k.pair_pattern) {
    // The key names a property of the source object; the local name is on the value side.
    const TSNode value = ts_node_child_by_field_id(pattern, k.field_value);
    if (!ts_node_is_null(value)) bind_pattern(value, context, "");
  } else if (kind == k.assignment_pattern || kind == k.object_assignment_pattern) {
    const TSNode left = ts_node_child_by_field_id(pattern, k.field_left);
    if (!ts_node_is_null(left)) bind_pattern(left, context, "");
  } else if (kind == k.object_pattern || kind == k.array_pattern || kind == k.rest_pattern) {
    for_each_child(pattern, [&](TSNode child) {
      if (ts_node_is_named(child)) bind_pattern(child, context, "");
    });
  }
}

std::optional<std::string> LocalNames::annotation_type(TSNode holder, const TsContext& context) const {
  const TSNode annotation = first_child_of(holder, context.k.type_annotation);
  if (ts_node_is_null(annotation) || ts_node_named_child_count(annotation) == 0) return std::nullopt;
  return stated_type(ts_node_named_child(annotation, 0), context);
}

void LocalNames::add_parameters(TSNode formal_parameters, const TsContext& context, const DocumentedTypes& documented) {
  const TsSymbols& k = context.k;
  const auto documented_as = [&](TSNode name) -> std::optional<std::string> {
    const std::string_view text = node_text(name, context.source);
    for (const auto& [parameter, type] : documented) {
      if (parameter == text) return type;
    }
    return std::nullopt;
  };
  for_each_child(formal_parameters, [&](TSNode parameter) {
    if (!ts_node_is_named(parameter)) return;
    const TSSymbol kind = ts_node_symbol(parameter);
    if (kind == k.required_parameter || kind == k.optional_parameter) {
      const TSNode pattern = ts_node_child_by_field_id(parameter, k.field_pattern);
      if (ts_node_is_null(pattern)) return;
      std::optional<std::string> type = is_kind(pattern, k.identifier) ? annotation_type(parameter, context) : std::nullopt;
      // annotation_type gives none both for a missing annotation and for one without a usable
      // type, so the annotation is looked for again. With `x: T` the JSDoc type is not used, and x
      // stays unknown.
      if (!type && is_kind(pattern, k.identifier) && ts_node_is_null(first_child_of(parameter, k.type_annotation))) {
        type = documented_as(pattern);
      }
      bind_pattern(pattern, context, type.value_or(""));
    } else if (kind == k.identifier) {
      // Parameters without a wrapping node take their type from JSDoc alone; the branch below does
      // the same for a name with a default value, such as `size = 10`.
      bind(node_text(parameter, context.source), documented_as(parameter).value_or(""));
    } else if (const TSNode left = kind == k.assignment_pattern ? ts_node_child_by_field_id(parameter, k.field_left)
                                                                : TSNode{};
               !ts_node_is_null(left) && is_kind(left, k.identifier)) {
      bind(node_text(left, context.source), documented_as(left).value_or(""));
    } else {
      // Rest and destructuring patterns land here, and their names are bound without a type.
      bind_pattern(parameter, context, "");
    }
  });
}

// Tries the evidence in order: the annotation, the form of the value, then the stated return type
// of the function it calls. Each step runs only when the ones before gave none.
void LocalNames::add_declarator(TSNode declarator, const TsContext& context, bool this_is_the_class) {
  const TsSymbols& k = context.k;
  const TSNode name = ts_node_child_by_field_id(declarator, k.field_name);
  if (ts_node_is_null(name)) return;
  const TSNode value = ts_node_child_by_field_id(declarator, k.field_value);
  if (!ts_node_is_null(value)) {
    const TSNode unwrapped = unwrap_expression(value, k);
    // A function value bound to a name is a nested definition the parser records, not a local value.
    if (is_kind(name, k.identifier) && (is_function_value(unwrapped, k) || wraps_function_value(unwrapped, k))) return;
  }
  std::optional<std::string> type;
  if (is_kind(name, k.identifier)) {
    type = annotation_type(declarator, context);
    if (!type && !ts_node_is_null(value)) type = value_type(value, context);
    if (!type && !ts_node_is_null(value)) type = call_result_type(value, context, this_is_the_class);
  }
  // Binds the name even when no type was found, so that it is still recorded as a local name.
  bind_pattern(name, context, type.value_or(""));
}

void LocalNames::add_loop(TSNode for_in_statement, const TsContext& context) {
  const TSNode left = ts_node_child_by_field_id(for_in_statement, context.k.field_left);
  // The type of the elements is not worked out, so loop variables are bound as unknown.
  if (!ts_node_is_null(left)) bind_pattern(left, context, "");
}

void LocalNames::add_catch(TSNode catch_clause, const TsContext& context) {
  const TSNode parameter = ts_node_child_by_field_id(catch_clause, context.k.field_parameter);
  // A throw can carry a value of any type, so the caught name gets none.
  if (!ts_node_is_null(parameter)) bind_pattern(parameter, context, "");
}

std::optional<std::string> LocalNames::stated_type(TSNode type, const TsContext& context) const {
  const TsSymbols& k = context.k;
  const TSSymbol kind = ts_node_symbol(type);
  const auto named = [&](std::string_view name) -> std::optional<std::string> {
    // A type parameter stands for a type chosen elsewhere: inside `class Box<T>`, `T` must not
    // match a project type of the same name.
    if (name.empty() || type_parameters_.contains(key(name)) || is_type_operator(name)) return std::nullopt;
    if (name == "ReadonlyArray") return std::string("Array");
    return std::string(name);
  };
  if (kind == k.type_identifier) return named(node_text(type, context.source));
  if (kind == k.nested_type_identifier) {
    const TSNode name = ts_node_child_by_field_id(type, k.field_name);
    return ts_node_is_null(name) ? std::nullopt : named(node_text(name, context.source));
  }
  if (kind == k.generic_type) {
    const TSNode name = ts_node_child_by_field_id(type, k.field_name);
    // Reading the name again through stated_type drops the type arguments and applies the same
    // exclusions: `Map<string, Foo>` gives `Map`, while `Partial<Foo>` gives none.
    return ts_node_is_null(name) ? std::nullopt : stated_type(name, context);
  }
  if (kind == k.array_type || kind == k.tuple_type) return std::string("Array");
  if (kind == k.predefined_type) {
    const std::string_view name = node_text(type, context.source);
    if (name == "string") return std::string("string");
    if (name == "number") return std::string("Number");
    if (name == "boolean") return std::string("Boolean");
    return std::nullopt;
  }
  if (kind == k.parenthesized_type || kind == k.readonly_type) {
    return ts_node_named_child_count(type) == 1 ? stated_type(ts_node_named_child(type, 0), context) : std::nullopt;
  }
  if (kind == k.union_type) {
    // `Foo | undefined`, `Foo | null`: the value, when a call on it runs, is a Foo.
    std::optional<std::string> only;
    std::size_t members = 0;
    bool known = true;
    // Members are compared as text, so null and undefined are passed over whatever kind of node
    // holds them. `Foo | Bar` counts two members and gives none. A longer union nests, so `Foo |
    // null | undefined` first reduces its inner union to `Foo` and then counts that as the single
    // member.
    for_each_child(type, [&](TSNode member) {
      if (!ts_node_is_named(member)) return;
      const std::string_view text = node_text(member, context.source);
      if (text == "undefined" || text == "null") return;
      ++members;
      only = stated_type(member, context);
      known = known && only.has_value();
    });
    return members == 1 && known ? only : std::nullopt;
  }
  return std::nullopt;
}

// Reads the type off the form of the expression, without looking up any name. Literals give
// built-in names, `new Foo()` gives `Foo`, and the rest gives none.
std::optional<std::string> value_type(TSNode value, const TsContext& context) {
  const TsSymbols& k = context.k;
  value = unwrap_expression(value, k);
  const TSSymbol kind = ts_node_symbol(value);
  if (kind == k.string || kind == k.template_string) return std::string("string");
  if (kind == k.array) return std::string("Array");
  if (kind == k.object) return std::string("Object");
  if (kind == k.regex) return std::string("RegExp");
  if (kind == k.number) return std::string("Number");
  if (kind != k.new_expression) return std::nullopt;
  TSNode constructor = ts_node_child_by_field_id(value, k.field_constructor);
  if (ts_node_is_null(constructor)) return std::nullopt;
  // For `new ns.Foo()` the property, `Foo`, is the class name.
  if (is_kind(constructor, k.member_expression)) constructor = ts_node_child_by_field_id(constructor, k.field_property);
  if (ts_node_is_null(constructor)) return std::nullopt;
  const TSSymbol constructor_kind = ts_node_symbol(constructor);
  // A computed constructor, such as the result of a call, has no name to report.
  if (constructor_kind != k.identifier && constructor_kind != k.property_identifier) return std::nullopt;
  return std::string(node_text(constructor, context.source));
}

// Handles two forms of callee: a plain name is looked up among the context's function returns, and
// a method called on `this` among those of the class, provided the caller says that `this` is that
// class. Other callees leave the table pointer null and give none, as does a context without a
// class table.
std::optional<std::string> call_result_type(TSNode value, const TsContext& context, bool this_is_the_class) {
  const TsSymbols& k = context.k;
  value = unwrap_expression(value, k);
  if (!is_kind(value, k.call_expression)) return std::nullopt;
  const TSNode callee = ts_node_child_by_field_id(value, k.field_function);
  if (ts_node_is_null(callee)) return std::nullopt;
  const std::vector<std::pair<std::string, std::string>>* returns = nullptr;
  std::string_view name;
  if (is_kind(callee, k.identifier)) {
    returns = &context.function_returns;
    name = node_text(callee, context.source);
  } else if (is_kind(callee, k.member_expression) && this_is_the_class) {
    const TSNode object = ts_node_child_by_field_id(callee, k.field_object);
    const TSNode property = ts_node_child_by_field_id(callee, k.field_property);
    if (ts_node_is_null(object) || ts_node_is_null(property) || !is_kind(unwrap_expression(object, k), k.this_)) {
      return std::nullopt;
    }
    returns = context.class_method_returns;
    name = node_text(property, context.source);
  }
  if (returns == nullptr) return std::nullopt;
  // The first match is enough for a table made by stated_returns, which removes names whose
  // definitions disagree.
  for (const auto& [function, type] : *returns) {
    if (function == name) return type;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> stated_returns(TSNode container, const TsContext& context) {
  const TsSymbols& k = context.k;
  std::vector<std::pair<std::string, std::string>> returns;
  std::vector<std::string> unknown;
  const auto add = [&](TSNode definition) {
    const TSNode name = ts_node_child_by_field_id(definition, k.field_name);
    // Overload signatures have no body and are passed over, so they do not compete with the
    // implementation.
    if (ts_node_is_null(name) || ts_node_is_null(typescript_body(definition, k))) return;
    bool accessor = false;
    for_each_child(definition, [&](TSNode child) {
      const std::string_view text = ts_node_is_named(child) ? std::string_view() : node_text(child, context.source);
      // A getter is read and not called, so its type is not the result of a call. Named children
      // are given an empty text above, so a method whose own name is `get` is not mistaken for an
      // accessor.
      accessor = accessor || text == "get" || text == "set";
    });
    std::string text(node_text(name, context.source));
    std::optional<std::string> type = accessor ? std::nullopt : returned_type(definition, context);
    if (!type) {
      // One definition without a known type is enough to remove the name altogether, even if
      // another definition states one.
      unknown.push_back(std::move(text));
    } else {
      returns.emplace_back(std::move(text), std::move(*type));
    }
  };
  for_each_child(container, [&](TSNode child) {
    // Steps from the export to what it declares; an export without a declaration, such as a list
    // of names, gives null and is skipped by the next check.
    if (is_kind(child, k.export_statement)) child = ts_node_child_by_field_id(child, k.field_declaration);
    if (ts_node_is_null(child)) return;
    if (is_kind(child, k.method_definition) || is_kind(child, k.function_declaration)) add(child);
  });
  // A name defined twice (a static and an instance method, two declarations) has a type only when every
  // definition states the same one.
  for (const auto& [name, type] : returns) {
    const bool conflicting = std::any_of(returns.begin(), returns.end(), [&](const auto& other) {
      return other.first == name && other.second != type;
    });
    if (conflicting) unknown.push_back(name);
  }
  // Erasing waits until the loop above is done: removing an entry earlier would hide its conflict
  // with a later one, and would invalidate the iteration. If one `parse` returns Foo and another
  // Bar, both entries go.
  std::erase_if(returns, [&](const auto& entry) {
    return std::find(unknown.begin(), unknown.end(), entry.first) != unknown.end();
  });
  return returns;
}

// Lists the constants at the file's top level, exported or not, whose type can be told. Unlike
// LocalNames it leaves out names of unknown type.
std::vector<std::pair<std::string, std::string>> top_level_constant_types(TSNode root, const TsContext& context) {
  const TsSymbols& k = context.k;
  const LocalNames reader({});
  std::vector<std::pair<std::string, std::string>> types;
  const auto read = [&](TSNode declaration) {
    // The first token must be `const`, because a `let` may later hold a value of another type.
    if (!is_kind(declaration, k.lexical_declaration) || ts_node_child_count(declaration) == 0 ||
        node_text(ts_node_child(declaration, 0), context.source) != "const") {
      return;
    }
    for_each_child(declaration, [&](TSNode declarator) {
      if (!is_kind(declarator, k.variable_declarator)) return;
      const TSNode name = ts_node_child_by_field_id(declarator, k.field_name);
      if (ts_node_is_null(name) || !is_kind(name, k.identifier)) return;
      std::optional<std::string> type;
      // An annotation rules out the value here, even when no type can be read from it;
      // add_declarator goes on to the value in that case.
      if (const TSNode annotation = first_child_of(declarator, k.type_annotation);
          !ts_node_is_null(annotation) && ts_node_named_child_count(annotation) > 0) {
        type = reader.stated_type(ts_node_named_child(annotation, 0), context);
      } else if (const TSNode value = ts_node_child_by_field_id(declarator, k.field_value); !ts_node_is_null(value)) {
        type = value_type(value, context);
        // Passes false because `this` at the top level is no class.
        if (!type) type = call_result_type(value, context, false);
      }
      if (type) types.emplace_back(node_text(name, context.source), std::move(*type));
    });
  };
  for_each_child(root, [&](TSNode child) {
    if (is_kind(child, k.export_statement)) {
      const TSNode declaration = ts_node_child_by_field_id(child, k.field_declaration);
      if (!ts_node_is_null(declaration)) read(declaration);
    } else {
      read(child);
    }
  });
  return types;
}

hashing::FlatHashSet<std::string> enclosing_type_parameters(TSNode definition, const TsContext& context) {
  const TsSymbols& k = context.k;
  hashing::FlatHashSet<std::string> names;
  // Walks from the definition up to the root, so a method `map<U>` in `class Box<T>` yields both U
  // and T.
  for (TSNode node = definition; !ts_node_is_null(node);) {
    const TSNode parent = ts_node_parent(node);
    // The file's node holds statements, never type parameters (unless the whole file failed to parse), and
    // it may hold thousands of them.
    const bool top = ts_node_is_null(parent) && !ts_node_is_error(node);
    const TSNode parameters = top ? TSNode{} : first_child_of(node, k.type_parameters);
    // Moves up before the skip below; otherwise a node without type parameters would be visited
    // forever.
    node = parent;
    if (ts_node_is_null(parameters)) continue;
    for_each_child(parameters, [&](TSNode parameter) {
      if (!is_kind(parameter, k.type_parameter)) return;
      // The first type_identifier is the parameter's own name: `T extends Foo` adds T, not Foo.
      const TSNode name = first_child_of(parameter, k.type_identifier);
      if (!ts_node_is_null(name)) names.emplace(node_text(name, context.source));
    });
  }
  return names;
}

}  // namespace vantrel::ingest::typescript
