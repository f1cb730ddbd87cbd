/*
 * Turns C# member declarations into the records of the parse result. Each entry point takes the
 * walk, a declaration node and the qualified name it sits under; csharp_function_info returns its
 * record to the caller, while the field, property and enum readers append theirs to walk.result.
 * The helpers read one part of a declaration each, mostly by grammar field first and by child kind
 * where the field is missing. Within csharp_function_info the order matters: the attributes and
 * the calls must be filled in before the foreign-function and recursion checks that read them.
 */
#include "parsers/csharp/csharp_members.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parsers/csharp/csharp_calls.hpp"
#include "parsers/csharp/csharp_readers.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/signature_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::csharp {
namespace {

// Limit for a value preview, counted in characters rather than bytes, so text outside ASCII is not
// cut by its byte length.
constexpr std::size_t kPreviewChars = 100;

// Compared with the grammar's node kind names. A `switch` is represented by its sections, as the
// statement itself is not listed.
constexpr std::array<std::string_view, 8> kBranchKinds = {
    "if_statement", "while_statement", "for_statement", "foreach_statement",
    "do_statement", "switch_section",  "catch_clause",  "conditional_expression"};
// Lambdas are listed here although collect_csharp_calls enters their bodies, so the complexity
// figures and the call list do not have the same bounds.
constexpr std::array<std::string_view, 4> kNestedDefinitionKinds = {
    "method_declaration", "constructor_declaration", "lambda_expression", "local_function_statement"};

// Words that a broken declaration may leave where its return type stands.
constexpr std::array<std::string_view, 11> kNotReturnTypes = {"async",    "public",   "static",   "sealed",
                                                              "private",  "virtual",  "partial",  "internal",
                                                              "override", "abstract", "protected"};

std::string join_dotted(std::string_view a, std::string_view b) {
  std::string text;
  text.reserve(a.size() + 1 + b.size());
  text.append(a).append(".").append(b);
  return text;
}

// The word "type" inside the kind name catches kinds such as `array_type` and `nullable_type`;
// generic and qualified names lack it and are named separately. A plain identifier is not
// accepted, because it could just as well be the parameter's name.
bool is_parameter_type(const CSharpSymbols& k, TSNode node) {
  const TSSymbol kind = ts_node_symbol(node);
  return std::string_view(ts_node_type(node)).find("type") != std::string_view::npos || kind == k.generic_name ||
         kind == k.qualified_name || kind == k.predefined_type;
}

// A missing type leaves the annotation unset, which differs from an empty one. The receiver kind
// is not decided here; parameters_of sets it afterwards.
ParsedParameter parameter_record(std::string_view name, std::optional<std::string_view> type, bool variadic) {
  ParsedParameter record;
  record.name = std::string(name);
  if (type) record.type_annotation = std::string(*type);
  record.kind = variadic ? ParameterKind::variadic : ParameterKind::positional;
  return record;
}

// The parameters of the first parameter list. The grammar names a parameter's parts by field; a type written
// as a plain identifier is thereby told apart from the name that follows it. A `params` array is no parameter
// node: its keyword, type and name stand in the list itself.
std::vector<ParsedParameter> parameters_of(const CSharpSymbols& k, TSNode node, std::string_view source) {
  std::vector<ParsedParameter> parameters;
  const TSNode list = first_child_of(node, k.parameter_list);
  if (ts_node_is_null(list)) return parameters;
  bool in_params_array = false;
  std::optional<std::string_view> params_type;
  // For `(int a, params string[] rest)` the parameter node gives `a`. The `params` token then
  // switches the mode on, `string[]` is kept as the type, and `rest` completes a variadic record.
  // The comma or closing bracket ends the mode and drops the type, so neither leaks into the next
  // parameter.
  for_each_child_with_field(list, [&](TSNode child, TSFieldId field) {
    if (!ts_node_is_named(child)) {
      const std::string_view token = ts_node_type(child);
      if (token == "params") in_params_array = true;
      if (token == "," || token == ")") {
        in_params_array = false;
        params_type.reset();
      }
      return;
    }
    if (in_params_array) {
      if (field == k.field_type) params_type = node_text(child, source);
      // The record is made when the name arrives, which relies on the type standing before it, as
      // C# requires.
      if (field == k.field_name) parameters.push_back(parameter_record(node_text(child, source), params_type, true));
      return;
    }
    if (!is_kind(child, k.parameter)) return;
    std::optional<std::string_view> name;
    std::optional<std::string_view> type;
    bool variadic = false;
    bool extended = false;
    std::optional<std::string_view> default_value;
    bool after_equals = false;
    for_each_child_with_field(child, [&](TSNode part, TSFieldId part_field) {
      if (!ts_node_is_named(part)) {
        // Each unnamed token sets this anew, so only a named part that follows an "=" is taken as
        // the default. This test comes before the field and kind tests, otherwise a default such
        // as `Mode` in `x = Mode` could be read as a name.
        after_equals = std::string_view(ts_node_type(part)) == "=";
      } else if (after_equals) {
        // `int retries = 3`: the default as written after the "=".
        default_value = node_text(part, source);
        after_equals = false;
      } else if (part_field == k.field_name) {
        name = node_text(part, source);
      } else if (part_field == k.field_type) {
        type = node_text(part, source);
      } else if (is_kind(part, k.modifier)) {
        variadic |= node_text(part, source).find("params") != std::string_view::npos;
        // The `this` of an extension method's first parameter: the value the call is made on.
        extended |= node_text(part, source) == "this";
      } else if (is_kind(part, k.identifier)) {
        // Reached only for an identifier that carries neither the name nor the type field. The
        // first one serves as the name and never replaces one already found.
        if (!name) name = node_text(part, source);
      } else if (is_parameter_type(k, part) && !type) {
        type = node_text(part, source);
      }
    });
    // A parameter without a name is dropped, so the parameter count covers only the named ones.
    if (!name) return;
    parameters.push_back(parameter_record(*name, type, variadic));
    // Set after the record is made because it overrides the kind chosen there: `this string text`
    // becomes a receiver, not a positional parameter.
    if (extended) parameters.back().kind = ParameterKind::receiver;
    if (default_value) parameters.back().default_value = std::string(*default_value);
  });
  return parameters;
}

// Tries the fields first and scans the children only when neither is present. The scan ends at the
// first identifier, taken to be the member's own name, so nothing from the parameters or the body
// can pass for a return type.
std::optional<std::string> return_type_of(const CSharpSymbols& k, TSNode node, std::string_view source) {
  for (const TSFieldId field : {k.field_returns, k.field_type}) {
    const TSNode type = ts_node_child_by_field_id(node, field);
    if (!ts_node_is_null(type)) return std::string(node_text(type, source));
  }
  std::optional<std::string> found;
  for_each_child(node, [&](TSNode child) {
    if (is_kind(child, k.identifier)) return false;
    if (!k.is_type_kind(ts_node_symbol(child))) return true;
    const std::string_view text = node_text(child, source);
    // A modifier word standing as a type is skipped and the search goes on, so the real type after
    // it can still be found.
    if (std::find(kNotReturnTypes.begin(), kNotReturnTypes.end(), text) != kNotReturnTypes.end()) return true;
    found = std::string(text);
    return false;
  });
  return found;
}

// The type written in a declaration: its `type` field, else its first child of a type kind.
std::optional<std::string> declared_type(const CSharpSymbols& k, TSNode node, std::string_view source) {
  TSNode type = ts_node_child_by_field_id(node, k.field_type);
  if (ts_node_is_null(type)) {
    // Returning true moves on to the next child and false stops the loop. Unlike the scan in
    // return_type_of, this one neither stops at an identifier nor skips modifier words.
    for_each_child(node, [&](TSNode child) {
      if (!k.is_type_kind(ts_node_symbol(child))) return true;
      type = child;
      return false;
    });
  }
  if (ts_node_is_null(type)) return std::nullopt;
  return std::string(node_text(type, source));
}

// The initialiser of a declared variable: its first named child that is not an identifier, cut short.
std::optional<std::string> value_preview(const CSharpSymbols& k, TSNode declarator, std::string_view source) {
  std::optional<std::string> preview;
  for_each_child(declarator, [&](TSNode child) {
    // Skipping identifiers passes over the variable's own name. It also means that a value which
    // is just a name, as in `int a = b`, has no preview.
    if (!ts_node_is_named(child) || is_kind(child, k.identifier)) return true;
    preview = std::string(utf8_first_chars(node_text(child, source), kPreviewChars));
    return false;
  });
  return preview;
}

// Writes the key only when the modifier is present, so a missing key means "no" and false is never
// stored.
void set_flag(ExtraProperties& extra, const CSharpSymbols& k, TSNode node, std::string_view source,
              std::string_view modifier, std::string_view key) {
  if (csharp_has_modifier(k, node, source, modifier)) extra.set_flag(key, true);
}

// Operators are named by what they define, as written after the keyword; a destructor by its type's name after
// a tilde. Both would otherwise have no name of their own, or share the constructor's.
std::string function_name(const CSharpSymbols& k, TSNode node, std::string_view source) {
  if (is_kind(node, k.operator_declaration) || is_kind(node, k.conversion_operator_declaration)) {
    // `operator +` is named by its symbol and a conversion to `Money` by its target type, giving
    // `operator +` and `operator Money`. Parameter types are not part of the name, so overloads
    // share it.
    const TSFieldId field = is_kind(node, k.operator_declaration) ? k.field_operator : k.field_type;
    const TSNode defined = ts_node_child_by_field_id(node, field);
    if (ts_node_is_null(defined)) return "operator";
    return "operator " + std::string(node_text(defined, source));
  }
  std::string name(csharp_name(k, node, source).value_or("unknown"));
  if (is_kind(node, k.destructor_declaration)) name.insert(0, "~");
  return name;
}

}  // namespace

ParsedFunction csharp_function_info(const CSharpWalk& walk, TSNode node, std::string_view type_qualified_name) {
  const CSharpSymbols& k = walk.k;
  const std::string_view source = walk.source;
  ParsedFunction function;
  function.name = function_name(k, node, source);
  function.qualified_name = join_dotted(type_qualified_name, function.name);
  // The last argument is the C# default for a class member that has no access modifier;
  // csharp_enum_info passes the default of a top-level type instead.
  function.visibility = std::string(csharp_visibility(k, node, source, "private"));
  // Uses the same body test as the search below, so the signature ends where the body that is
  // analysed begins.
  function.signature = text_before_body(node, source, [&](TSNode child) { return k.is_body(ts_node_symbol(child)); });
  function.file_path = std::string(walk.file_path);
  function.line_number = start_line_of(node);
  function.end_line = last_line_of(node);
  function.decorators = csharp_attributes(k, node, source);

  TSNode body{};
  for_each_child(node, [&](TSNode child) {
    if (!k.is_body(ts_node_symbol(child))) return true;
    body = child;
    return false;
  });
  // A method written without a body (an interface's, an abstract or a partial declaration) is reached by a call
  // only where none of the call's candidates is a method that defines it.
  function.is_declaration = ts_node_is_null(body) && is_kind(node, k.method_declaration);
  // Without a body the calls and both complexity figures keep the values of a fresh record.
  if (!ts_node_is_null(body)) {
    // The whole declaration goes along as the member, because parameters and type parameters are
    // declared outside the body. Only the body is searched for calls.
    collect_csharp_calls(k, node, body, source, function.calls);
    const ComplexityMetrics metrics = complexity_metrics(body, kBranchKinds, kNestedDefinitionKinds);
    function.branch_count = metrics.branch_count;
    function.max_nesting = metrics.max_nesting;
  }
  function.parameters = parameters_of(k, node, source);
  function.param_count = static_cast<std::uint32_t>(function.parameters.size());
  // A call's target is the bare name for `Run()` and `this.Run()`, but `other.Run` for a call on
  // another receiver, so only the first two count as recursion. Arguments are not compared: a call
  // to an overload of the same name counts too.
  function.is_recursive = std::any_of(function.calls.begin(), function.calls.end(),
                                      [&](const CallSite& call) { return call.target == function.name; });
  function.docstring = csharp_doc_comment(k, node, source);
  // Reads the doc comment just stored, so it has to follow that step.
  if (function.docstring) function.procedures = procedure_names(*function.docstring);
  function.return_type = return_type_of(k, node, source);
  if (auto parameters = child_text_unbracketed(node, source, "type_parameter_list")) {
    function.type_parameters = std::string(*parameters);
  }
  function.is_async = csharp_has_modifier(k, node, source, "async");
  function.is_method = true;

  set_flag(function.extra, k, node, source, "static", "is_static");
  set_flag(function.extra, k, node, source, "abstract", "is_abstract");
  set_flag(function.extra, k, node, source, "virtual", "is_virtual");
  set_flag(function.extra, k, node, source, "override", "is_override");
  if (csharp_has_modifier(k, node, source, "extern")) {
    // Searches within the attribute text, so a qualified `DllImport` matches as well. An `extern`
    // method without that attribute is still marked as foreign, with the general kind.
    const bool pinvoke = std::any_of(function.decorators.begin(), function.decorators.end(), [](const auto& name) {
      return name.find("DllImport") != std::string::npos;
    });
    function.extra.set_flag("is_ffi", true);
    function.extra.set_text("ffi_kind", pinvoke ? "pinvoke" : "extern");
  }
  return function;
}

void csharp_field_info(CSharpWalk& walk, TSNode node, std::string_view owner) {
  const CSharpSymbols& k = walk.k;
  const std::string_view source = walk.source;
  // Both `const` and `static readonly` make a constant; `static` or `readonly` alone leaves a
  // field. The answer holds for every variable in the declaration.
  const bool is_constant = csharp_has_modifier(k, node, source, "const") ||
                           (csharp_has_modifier(k, node, source, "static") &&
                            csharp_has_modifier(k, node, source, "readonly"));
  const std::string_view visibility = csharp_visibility(k, node, source, "private");
  // Taken from the whole declaration, so in `int a, b;` both variables report the same line, even
  // if `b` stands on a later one.
  const std::uint32_t line = start_line_of(node);
  for_each_child(node, [&](TSNode declaration) {
    if (!is_kind(declaration, k.variable_declaration)) return;
    const std::optional<std::string> type = declared_type(k, declaration, source);
    // One record per variable: `int a = 1, b;` gives two, with the type and visibility they share
    // and a preview of their own value.
    for_each_child(declaration, [&](TSNode declarator) {
      if (!is_kind(declarator, k.variable_declarator)) return;
      const std::optional<std::string_view> name = csharp_name(k, declarator, source);
      if (!name) return;
      if (is_constant) {
        ParsedConstant constant;
        constant.name = std::string(*name);
        // A constant's record is given no separate owner; the owning type appears only in its
        // qualified name.
        constant.qualified_name = join_dotted(owner, *name);
        constant.kind = "constant";
        constant.visibility = std::string(visibility);
        constant.file_path = std::string(walk.file_path);
        constant.type_annotation = type;
        constant.value_preview = value_preview(k, declarator, source);
        constant.line_number = line;
        walk.result.constants.push_back(std::move(constant));
        return;
      }
      ParsedField field;
      field.name = std::string(*name);
      field.qualified_name = join_dotted(owner, *name);
      field.owner = std::string(owner);
      field.visibility = std::string(visibility);
      field.file_path = std::string(walk.file_path);
      field.type = type;
      field.default_value = value_preview(k, declarator, source);
      field.line_number = line;
      walk.result.fields.push_back(std::move(field));
    });
  });
}

// A property joins the same list as the fields. Its accessors and initial value are not read, so
// the default stays unset, and a node without a name adds nothing.
void csharp_property_info(CSharpWalk& walk, TSNode node, std::string_view owner) {
  const CSharpSymbols& k = walk.k;
  const std::optional<std::string_view> name = csharp_name(k, node, walk.source);
  if (!name) return;
  ParsedField field;
  field.name = std::string(*name);
  field.qualified_name = join_dotted(owner, *name);
  field.owner = std::string(owner);
  field.visibility = std::string(csharp_visibility(k, node, walk.source, "private"));
  field.file_path = std::string(walk.file_path);
  field.type = declared_type(k, node, walk.source);
  field.line_number = start_line_of(node);
  walk.result.fields.push_back(std::move(field));
}

void csharp_enum_info(CSharpWalk& walk, TSNode node, std::string_view scope) {
  const CSharpSymbols& k = walk.k;
  ParsedEnum record;
  // An enum without a readable name is kept under a placeholder, whereas a nameless field or
  // property is left out.
  record.name = std::string(csharp_name(k, node, walk.source).value_or("unknown"));
  record.qualified_name = join_dotted(scope, record.name);
  record.visibility = std::string(csharp_visibility(k, node, walk.source, "internal"));
  record.file_path = std::string(walk.file_path);
  // The members sit one level down, in a list node. Only their names are kept, in written order:
  // `{ A = 1, B }` gives `A` and `B`, and the number is not recorded.
  for_each_child(node, [&](TSNode list) {
    if (!is_kind(list, k.enum_member_declaration_list)) return;
    for_each_child(list, [&](TSNode member) {
      if (!is_kind(member, k.enum_member_declaration)) return;
      if (auto name = csharp_name(k, member, walk.source)) record.variants.emplace_back(*name);
    });
  });
  record.docstring = csharp_doc_comment(k, node, walk.source);
  record.line_number = start_line_of(node);
  record.end_line = last_line_of(node);
  walk.result.enums.push_back(std::move(record));
}

}  // namespace vantrel::ingest::csharp
