/*
 * Reads a class definition into an enum, interface or class record, along with its base relations,
 * methods, nested classes and fields. walk_python_node classifies the class by its bases and,
 * unless it is an enum, hands the body to ClassBodyWalk, which calls walk_python_node again for
 * each nested class it finds. Everything lands in the result held by the shared context; an outer
 * class is recorded before its body is walked, and its own fields come last.
 */
#include "parsers/python/python_class_walk.hpp"

#include <algorithm>
#include <array>

#include "parsers/python/python_call_scope.hpp"
#include "parsers/python/python_class_fields.hpp"
#include "parsers/python/python_function_info.hpp"
#include "parsers/python/python_nested_definitions.hpp"
#include "parsers/python/python_readers.hpp"
#include "parsers/python/python_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::python {
namespace {

// Only these exact names make an enum; a dotted base such as enum.Enum does not.
constexpr std::array<std::string_view, 6> kEnumBases = {"Enum", "IntEnum", "StrEnum", "Flag", "IntFlag", "auto"};

enum class ClassKind { plain, protocol, enumeration };

ClassKind classify(const std::vector<std::string>& bases) {
  // Bases are compared as python_class_bases wrote them, so `Protocol[T]` arrives as "Protocol"
  // and matches, while `typing.Protocol` does not. Enum names are tested first and win when a
  // class lists both kinds.
  const auto has = [&](auto&& match) { return std::any_of(bases.begin(), bases.end(), match); };
  if (has([](const std::string& base) { return std::ranges::find(kEnumBases, base) != kEnumBases.end(); })) {
    return ClassKind::enumeration;
  }
  if (has([](const std::string& base) { return base == "Protocol"; })) return ClassKind::protocol;
  return ClassKind::plain;
}

// The names assigned at the top of an enum body, in order.
std::vector<std::string> enum_variants(TSNode body, std::string_view source) {
  std::vector<std::string> variants;
  for_each_child(body, [&](TSNode statement) {
    for_each_assignment_of(statement, [&](TSNode assignment) {
      const TSNode name = first_child_of(assignment, PythonSymbols::get().identifier);
      // Names are taken without filtering, so a private or repeated name is listed as well;
      // methods in the body are no assignments and add nothing.
      if (!ts_node_is_null(name)) variants.emplace_back(node_text(name, source));
    });
  });
  return variants;
}

// What the class, protocol and enum records of a class definition share.
struct TypeHeader {
  std::string name;
  std::string qualified_name;
  std::string_view file_path;
  std::optional<std::string> docstring;
  std::uint32_t line_number;
  std::uint32_t end_line;

  // Fills just the members the three record types have in common; the caller sets kind, bases,
  // variants and the like afterwards. Visibility is judged from the plain name, not the qualified
  // one.
  template <typename Record>
  Record record() const {
    Record record;
    record.name = name;
    record.qualified_name = qualified_name;
    record.visibility = std::string(python_visibility(name));
    record.file_path = std::string(file_path);
    record.docstring = docstring;
    record.end_line = end_line;
    record.line_number = line_number;
    return record;
  }
};


// The method records of one class body, with the functions nested in each, and the classes nested in it.
class ClassBodyWalk {
 public:
  // The names are kept as views, so the strings behind them must outlive the walk;
  // walk_python_node holds them as locals for that time.
  ClassBodyWalk(PythonWalkContext& context, std::string_view module, std::string_view class_name,
                std::string_view qualified_name, std::string_view first_base)
      : context_(context),
        module_(module),
        class_name_(class_name),
        qualified_name_(qualified_name),
        first_base_(first_base) {}

  void walk(TSNode body) {
    const PythonSymbols& k = PythonSymbols::get();
    // Must run before any method is read: add_method gives every method a view of this list, and a
    // method read earlier would see no field types.
    field_types_ = read_field_types(body, context_.source, context_.names);
    for_each_child(body, [&](TSNode statement) {
      // A definition found here or deeper is not descended into by this walk, since add_definition
      // deals with its contents; otherwise a function nested in a method would be recorded as a
      // method too. Expression statements are skipped because they cannot contain a def or class
      // statement.
      if (add_definition(statement) || is_kind(statement, k.expression_statement)) return;
      // A method under an if or try of the class body (one platform's variant) is the class's own.
      walk_subtree(statement, [&](TSNode node) { return ts_node_eq(node, statement) || !add_definition(node); });
    });
  }

  // Moves the list out, so it is to be called once, after walk.
  std::vector<ParsedFunction> take_methods() { return std::move(methods_); }

 private:
  // Records a class or method defined by `statement`; returns whether it was a definition.
  bool add_definition(TSNode statement) {
    return dispatch_definition(
        statement,
        [&](TSNode definition, TSNode decorated) {
          // The outer class's qualified name takes the place of the module, so Inner within
          // "shop.Cart" becomes "shop.Cart.Inner".
          walk_python_node(definition, context_, qualified_name_, optional_decorator_texts(decorated, context_.source));
        },
        [&](TSNode definition, TSNode decorated) {
          add_method(definition,
                     optional_decorator_texts(decorated, context_.source).value_or(std::vector<std::string>{}));
        });
  }

  void add_method(TSNode definition, std::vector<std::string> decorators) {
    // Stays in scope until the nested definitions are recorded. When it is not entered, the method
    // and everything nested in it are left out.
    OpenDefinition open(context_, definition);
    if (!open.entered()) return;
    NestedDefinitions nested;
    ParsedFunction record =
        python_function_info(definition, context_.source, module_, context_.file_path, true, class_name_,
                             context_.names, EnclosingClass{class_name_, first_base_, field_types_}, {}, &nested);
    // Decorators are attached before the record is copied, so the copy in the method list and the
    // one in the result both carry them.
    attach_decorators(record, std::move(decorators));
    // Reads record.name, so it has to stand before the move into the result.
    const std::vector<std::string> scopes = {std::string(class_name_), record.name};
    methods_.push_back(record);
    context_.result.functions.push_back(std::move(record));
    record_nested_definitions(nested, context_, module_, scopes, 1);
  }

  PythonWalkContext& context_;
  std::string_view module_;
  std::string_view class_name_;
  std::string_view qualified_name_;
  std::string_view first_base_;
  // Backs the view inside each EnclosingClass, so it must not change while methods are being read.
  std::vector<std::pair<std::string, std::string>> field_types_;
  std::vector<ParsedFunction> methods_;
};

}  // namespace

std::vector<std::string> python_class_bases(TSNode definition, std::string_view source) {
  const PythonSymbols& k = PythonSymbols::get();
  std::vector<std::string> bases;
  // `class Box(Base, pkg.Mixin, Generic[T], metaclass=Meta)` gives Base, pkg.Mixin and Generic.
  // Keyword arguments and bases built by a call match no branch and are dropped.
  for_each_child(definition, [&](TSNode list) {
    if (!is_kind(list, k.argument_list)) return;
    for_each_child(list, [&](TSNode argument) {
      const TSSymbol kind = ts_node_symbol(argument);
      if (kind == k.identifier || kind == k.attribute) {
        bases.emplace_back(node_text(argument, source));
      } else if (kind == k.subscript) {
        for_each_child(argument, [&](TSNode part) {
          if (!is_kind(part, k.attribute) && !is_kind(part, k.identifier)) return true;
          bases.emplace_back(node_text(part, source));
          // Stops after the subscripted name, so the T of `Generic[T]` is not taken for a base.
          return false;
        });
      }
    });
  });
  return bases;
}

void walk_python_node(TSNode definition, PythonWalkContext& context, std::string_view module,
                      std::optional<std::vector<std::string>> decorators) {
  OpenDefinition open(context, definition);
  if (!open.entered()) return;
  ParseResult& result = context.result;
  const std::string name(definition_name(definition, context.source));
  std::vector<std::string> bases = python_class_bases(definition, context.source);
  // Copied here because the strings in bases are moved away further down, while the body walk
  // still needs this one. It is empty for a class without bases.
  const std::string first_base = bases.empty() ? std::string() : bases.front();
  const TypeHeader header{name, std::string(module) + "." + name, context.file_path,
                          python_docstring(definition, context.source), ts_node_start_point(definition).row + 1,
                          ts_node_end_point(definition).row + 1};
  const std::string& qualified_name = header.qualified_name;
  const TSNode body = definition_body(definition);

  const ClassKind kind = classify(bases);
  if (kind == ClassKind::enumeration) {
    ParsedEnum record = header.record<ParsedEnum>();
    if (!ts_node_is_null(body)) record.variants = enum_variants(body, context.source);
    result.enums.push_back(std::move(record));
    // An enum ends here: it gets no extends relations, and its methods, nested classes and fields
    // are not recorded.
    return;
  }

  std::optional<std::string> type_parameters;
  if (auto text = child_text_unbracketed(definition, context.source, "type_parameter")) type_parameters = std::string(*text);
  if (kind == ClassKind::protocol) {
    ParsedInterface record = header.record<ParsedInterface>();
    record.kind = "protocol";
    record.type_parameters = std::move(type_parameters);
    result.interfaces.push_back(std::move(record));
  } else {
    ParsedClass record = header.record<ParsedClass>();
    record.kind = "class";
    record.bases = bases;
    record.type_parameters = std::move(type_parameters);
    record.extra.set_texts("decorators", std::move(decorators).value_or(std::vector<std::string>{}));
    result.classes.push_back(std::move(record));
  }

  for (std::string& base : bases) {
    // Protocol is already expressed by the interface record, so `class Reader(Protocol,
    // Closeable)` extends only Closeable.
    if (base == "Protocol") continue;
    TypeRelation relation;
    relation.type_name = name;
    relation.kind = "extends";
    relation.target = std::move(base);
    result.type_relations.push_back(std::move(relation));
  }

  if (!ts_node_is_null(body)) {
    ClassBodyWalk walk(context, module, name, qualified_name, first_base);
    walk.walk(body);
    std::vector<ParsedFunction> methods = walk.take_methods();
    // A class without methods gets no such relation. This one is keyed by the qualified name,
    // whereas the extends relations above use the plain name.
    if (!methods.empty()) {
      TypeRelation relation;
      relation.type_name = qualified_name;
      relation.kind = "inherent";
      relation.methods = std::move(methods);
      result.type_relations.push_back(std::move(relation));
    }
  }
  // Runs after the body walk, so the fields of nested classes are already in the result and
  // precede those of this class.
  collect_class_fields(definition, context, qualified_name);
}

}  // namespace vantrel::ingest::python
