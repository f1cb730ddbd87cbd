/*
 * Builds the record of one function definition from its syntax node, with helpers that each read
 * one part of the header by walking the node's direct children. The parameters come first, because
 * the body scan needs them; the scan then supplies calls, references, branch counts and nested
 * definitions, and the recursion check runs over those calls. Decorators are not seen here: a
 * caller adds them afterwards with attach_decorators, which derives the flags from the texts.
 */
#include "parsers/python/python_function_info.hpp"

#include <algorithm>

#include "parsers/python/python_readers.hpp"
#include "parsers/python/python_symbols.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::python {
namespace {

// An annotated or defaulted parameter: the first identifier before "=" names it, a "type" child before "="
// annotates it, the first named child after "=" is its default.
std::optional<ParsedParameter> read_named_parameter(TSNode parameter, std::string_view source) {
  const PythonSymbols& k = PythonSymbols::get();
  std::optional<std::string_view> name;
  ParsedParameter result;
  bool passed_equals = false;
  bool have_default = false;
  for_each_child(parameter, [&](TSNode child) {
    if (!passed_equals) {
      if (!ts_node_is_named(child)) {
        // Other punctuation leaves the flag false. For `n: int = 3` the ":" changes nothing, `int`
        // becomes the annotation, "=" switches to the second phase and 3 becomes the default.
        passed_equals = is_kind(child, k.equals);
      } else if (is_kind(child, k.identifier)) {
        if (!name) name = node_text(child, source);
      } else if (is_kind(child, k.type)) {
        result.type_annotation = std::string(node_text(child, source));
      }
    } else if (!have_default && ts_node_is_named(child)) {
      result.default_value = std::string(node_text(child, source));
      have_default = true;
    }
  });
  // Without a plain identifier before "=" there is nothing to name the record by; a receiver is
  // dropped even when it is annotated or defaulted.
  if (!name || is_receiver_name(*name)) return std::nullopt;
  result.name = std::string(*name);
  return result;
}

// The node's text still carries its stars, so "**options" is stored as "options" and only `kind`
// tells the two splat forms apart.
std::optional<ParsedParameter> read_splat_parameter(TSNode parameter, std::string_view source, ParameterKind kind) {
  std::string_view name = node_text(parameter, source);
  while (name.starts_with('*')) name.remove_prefix(1);
  // A star with nothing after it names no parameter.
  if (name.empty()) return std::nullopt;
  ParsedParameter result;
  result.name = std::string(name);
  result.kind = kind;
  return result;
}

std::optional<ParsedParameter> read_parameter(TSNode parameter, std::string_view source) {
  const PythonSymbols& k = PythonSymbols::get();
  const TSSymbol kind = ts_node_symbol(parameter);
  if (kind == k.identifier) {
    const std::string_view name = node_text(parameter, source);
    if (is_receiver_name(name)) return std::nullopt;
    ParsedParameter result;
    result.name = std::string(name);
    return result;
  }
  if (kind == k.typed_parameter || kind == k.default_parameter || kind == k.typed_default_parameter) {
    return read_named_parameter(parameter, source);
  }
  if (kind == k.list_splat_pattern) return read_splat_parameter(parameter, source, ParameterKind::variadic);
  if (kind == k.dictionary_splat_pattern) return read_splat_parameter(parameter, source, ParameterKind::kw_variadic);
  // python_parameters passes every child of the list, so its parentheses and commas end up here
  // and give no record.
  return std::nullopt;
}

// The async keyword is an unnamed child in front of "def", so the walk can stop at "def" without
// looking at the name, parameters or body.
bool read_is_async(TSNode definition) {
  const PythonSymbols& k = PythonSymbols::get();
  bool is_async = false;
  for_each_child(definition, [&](TSNode child) {
    if (ts_node_is_named(child)) return true;
    if (is_kind(child, k.def_keyword)) return false;
    if (is_kind(child, k.async_keyword)) {
      is_async = true;
      return false;
    }
    return true;
  });
  return is_async;
}

// The header as written, piece by piece: every child before the body except comments, joined by one space,
// without the closing colon.
std::string read_signature(TSNode definition, std::string_view source) {
  const PythonSymbols& k = PythonSymbols::get();
  std::string signature;
  for_each_child(definition, [&](TSNode child) {
    if (is_kind(child, k.block)) return false;
    if (is_kind(child, k.comment)) return true;
    // The space goes between children, not inside them: `def f(a, b) -> int:` is collected as "def
    // f (a, b) -> int :" and trimmed to "def f (a, b) -> int".
    if (!signature.empty()) signature.push_back(' ');
    signature.append(node_text(child, source));
    return true;
  });
  while (!signature.empty() && (signature.back() == ':' || signature.back() == ' ')) signature.pop_back();
  return signature;
}

std::optional<std::string> read_return_type(TSNode definition, std::string_view source) {
  const PythonSymbols& k = PythonSymbols::get();
  bool after_arrow = false;
  std::optional<std::string> return_type;
  for_each_child(definition, [&](TSNode child) {
    if (!after_arrow) {
      after_arrow = !ts_node_is_named(child) && is_kind(child, k.arrow);
      return true;
    }
    if (!is_kind(child, k.colon) && !is_kind(child, k.block)) return_type = std::string(node_text(child, source));
    // Only the child right after the arrow is considered, so the walk ends here even when that
    // child was a colon or the block and no type was set.
    return false;
  });
  return return_type;
}

}  // namespace

std::vector<ParsedParameter> python_parameters(TSNode definition, std::string_view source) {
  std::vector<ParsedParameter> parameters;
  const TSNode list = first_child_of(definition, PythonSymbols::get().parameters);
  // A definition without a parameter list gives an empty result, the same as one with empty
  // parentheses.
  if (ts_node_is_null(list)) return parameters;
  for_each_child(list, [&](TSNode child) {
    if (auto parameter = read_parameter(child, source)) parameters.push_back(std::move(*parameter));
  });
  return parameters;
}

ParsedFunction python_function_info(TSNode definition, std::string_view source, std::string_view module,
                                    std::string_view file_path, bool is_method, std::optional<std::string_view> owner,
                                    const PythonFileNames& file_names, EnclosingClass enclosing,
                                    std::span<const std::string> closure_names, NestedDefinitions* nested) {
  ParsedFunction record;
  record.name = std::string(definition_name(definition, source));
  // Room for the parts and their dots: module "root.m", owner "C" and name "f" give "root.m.C.f".
  record.qualified_name.reserve(module.size() + record.name.size() + 2 + (owner ? owner->size() + 1 : 0));
  record.qualified_name.append(module);
  if (owner) record.qualified_name.append(".").append(*owner);
  record.qualified_name.append(".").append(record.name);

  // Must precede the body scan, whose frame is built from these parameters.
  record.parameters = python_parameters(definition, source);
  const TSNode body = definition_body(definition);
  // Without a body the calls, references and counts keep their defaults, and `nested` is left as
  // the caller passed it.
  if (!ts_node_is_null(body)) {
    PythonBodyScan scan =
        scan_python_body(body, source, PythonBodyFrame{record.parameters, enclosing, closure_names, file_names});
    record.calls = std::move(scan.calls);
    record.function_refs = std::move(scan.function_refs);
    sort_unique_refs(record.function_refs);
    record.branch_count = scan.branch_count;
    record.max_nesting = scan.max_nesting;
    // When the caller passes no `nested`, the definitions found in the body are dropped with the
    // scan result.
    if (nested != nullptr) {
      nested->definitions = std::move(scan.nested);
      nested->closure_names = std::move(scan.nested_closure_names);
    }
  }
  // Splat parameters count as well: `f(self, a, *rest)` gives 2, self having been left out of the
  // list already.
  record.param_count = static_cast<std::uint32_t>(std::count_if(
      record.parameters.begin(), record.parameters.end(),
      [](const ParsedParameter& p) { return p.kind != ParameterKind::receiver; }));
  // A method calls itself through its receiver.
  const std::string through_self = "self." + record.name;
  const std::string through_cls = "cls." + record.name;
  // Targets are compared as whole texts. A method `run` is recursive if it calls "run", "self.run"
  // or "cls.run"; a plain function `run` only if it calls "run". The calls must already have been
  // moved into the record.
  record.is_recursive = std::any_of(record.calls.begin(), record.calls.end(), [&](const CallSite& call) {
    return call.target == record.name || (is_method && (call.target == through_self || call.target == through_cls));
  });
  record.docstring = python_docstring(definition, source);
  if (record.docstring) record.procedures = procedure_names(*record.docstring);
  record.visibility = std::string(python_visibility(record.name));
  record.is_async = read_is_async(definition);
  record.signature = read_signature(definition, source);
  record.line_number = ts_node_start_point(definition).row + 1;
  record.end_line = ts_node_end_point(definition).row + 1;
  record.return_type = read_return_type(definition, source);
  if (auto type_parameters = child_text_unbracketed(definition, source, "type_parameter")) {
    record.type_parameters = std::string(*type_parameters);
  }
  record.file_path = std::string(file_path);
  record.is_method = is_method;
  return record;
}

// The returned views point at string literals, not into `decorators`, so they stay valid when the
// texts are moved or destroyed. A decorator written twice gives its flag twice.
std::vector<std::string_view> decorator_flags(const std::vector<std::string>& decorators) {
  std::vector<std::string_view> flags;
  for (const std::string& text : decorators) {
    // Arguments are cut off first, so that a dot inside them is not taken for the last dot of the
    // name. "typing.overload" is matched as "overload", while "size.setter" becomes "setter" and
    // gives no flag. A leading "@" is not removed, so the texts must come without it.
    std::string_view head = std::string_view(text).substr(0, text.find('('));
    const std::size_t dot = head.rfind('.');
    if (dot != std::string_view::npos) head.remove_prefix(dot + 1);
    if (head == "property") {
      flags.push_back("is_property");
    } else if (head == "overload") {
      flags.push_back("is_overload");
    } else if (head == "classmethod") {
      flags.push_back("is_classmethod");
    } else if (head == "staticmethod") {
      flags.push_back("is_static");
    } else if (head == "abstractmethod") {
      flags.push_back("is_abstract");
    }
  }
  return flags;
}

void attach_decorators(ParsedFunction& function, std::vector<std::string> decorators) {
  for (std::string_view key : decorator_flags(decorators)) {
    function.extra.set_flag(key, true);
    if (key == "is_overload") function.is_overload_signature = true;
  }
  // Moved only after the flags are read from the texts; any decorators already on the record are
  // replaced.
  function.decorators = std::move(decorators);
}

}  // namespace vantrel::ingest::python
