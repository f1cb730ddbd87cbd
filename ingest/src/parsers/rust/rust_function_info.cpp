/*
 * Builds the record of one function from its syntax node, the comments and attributes before it,
 * and the context its caller passes in. Attributes are read first, since the flags drawn from them
 * decide both the visibility and the extra properties. The header is then read child by child, and
 * signature_text hands back the body it stops at. Calls, references and metrics come from that
 * body, so a function without one has none of them. Recursion is judged last because it compares
 * the collected calls with the function's own names.
 */
#include "parsers/rust/rust_function_info.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "parsers/rust/rust_calls.hpp"
#include "parsers/rust/rust_item_readers.hpp"
#include "parsers/rust/rust_symbols.hpp"
#include "parsers/rust/rust_type_names.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::rust {
namespace {

// `while let` is a "while_expression" with a let condition in this grammar, so the while kind counts it.
constexpr std::array<std::string_view, 6> kBranchKinds = {"if_expression",   "while_expression", "for_expression",
                                                          "loop_expression", "match_arm",        "try_expression"};
constexpr std::array<std::string_view, 1> kNestedDefinitionKinds = {"function_item"};

struct AttributeFlags {
  bool binding = false;
  bool no_mangle = false;
  bool test = false;
  bool module = false;
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Starts from what the context says and only ever turns flags on, so a function in a test module
// is a test and one in a binding block is a binding whatever its own attributes are.
AttributeFlags read_flags(std::span<const std::string> attributes, const RustFunctionContext& context) {
  AttributeFlags flags;
  flags.binding = context.in_pymethods;
  flags.test = context.in_test;
  for (const std::string& attribute : attributes) {
    flags.binding = flags.binding || contains(attribute, "#[pyfunction]") || contains(attribute, "#[new]");
    flags.no_mangle = flags.no_mangle || contains(attribute, "#[no_mangle]");
    // The plain test and bench attributes are compared whole. The other two patterns lack the
    // closing bracket so that forms with arguments match too, such as `#[tokio::test(flavor =
    // "multi_thread")]` or `#[rstest(...)]`.
    flags.test = flags.test || attribute == "#[test]" || attribute == "#[bench]" ||
                 contains(attribute, "#[tokio::test") || contains(attribute, "#[rstest");
    flags.module = flags.module || contains(attribute, "#[pymodule]");
  }
  return flags;
}

ExtraProperties extra_properties(const AttributeFlags& flags, std::span<const std::string> attributes) {
  ExtraProperties extra;
  // This flag is passed on with either value, while the others below are set only when they hold.
  extra.set_flag("is_pymethod", flags.binding);
  if (flags.test) extra.set_flag("is_test", true);
  if (flags.binding || flags.no_mangle) {
    extra.set_flag("is_ffi", true);
    // A function that is both a binding and `#[no_mangle]` is reported as pyo3, since the binding
    // is tested first.
    extra.set_text("ffi_kind", flags.binding ? "pyo3" : "extern_c");
    if (auto name = py_name_from_attributes(attributes, "#[pyfunction")) extra.set_text("py_name", std::move(*name));
  }
  if (flags.module) {
    extra.set_flag("is_pymodule", true);
    extra.set_flag("is_ffi", true);
    extra.set_text("ffi_kind", "pyo3");
  }
  return extra;
}

// Whether an "async" token stands before "fn" (or the name), among the modifiers or directly in the node.
bool is_async_function(TSNode node) {
  const RustSymbols& k = RustSymbols::get();
  bool async = false;
  for_each_child(node, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    // The scan ends at `fn` or the name, so nothing in the parameters, the return type or the body
    // can make the function async.
    if (kind == k.fn_keyword || kind == k.identifier) return false;
    if (kind == k.async_keyword) {
      async = true;
    } else if (kind == k.function_modifiers) {
      async = async || !ts_node_is_null(first_child_of(child, k.async_keyword));
    }
    return !async;
  });
  return async;
}

// Tells types by the word "type" in the node's kind name, which covers type_identifier,
// primitive_type, generic_type, reference_type and the like without listing each. A kind without
// that word is not taken as a type.
bool is_type_kind(TSNode node) { return std::strstr(ts_node_type(node), "type") != nullptr; }

std::optional<ParsedParameter> read_parameter(TSNode parameter, std::string_view source) {
  const RustSymbols& k = RustSymbols::get();
  std::optional<std::string_view> name;
  ParsedParameter result;
  for_each_child(parameter, [&](TSNode child) {
    // The first identifier is the name and a type child gives the annotation: `mut buf: &[u8]`
    // yields the name buf with the type `&[u8]`, the `mut` and the colon matching neither branch.
    if (!name && is_kind(child, k.identifier)) {
      name = node_text(child, source);
    } else if (is_type_kind(child)) {
      result.type_annotation = std::string(node_text(child, source));
    }
  });
  // A pattern (tuple, reference, wildcard) or a typed self names no parameter.
  if (!name) return std::nullopt;
  result.name = std::string(*name);
  return result;
}

ParsedParameter receiver_parameter(TSNode self_parameter, std::string_view source, std::string_view owner) {
  const std::string_view text = node_text(self_parameter, source);
  ParsedParameter receiver;
  receiver.name = "self";
  receiver.kind = ParameterKind::receiver;
  // `&mut` must be tested before `&`, which it contains. In an impl of Parser, `&mut self` gets
  // the type `&mut Parser` and plain `self` gets `Parser`.
  if (contains(text, "&mut")) {
    receiver.type_annotation = "&mut " + std::string(owner);
  } else if (contains(text, "&")) {
    receiver.type_annotation = "&" + std::string(owner);
  } else {
    receiver.type_annotation = std::string(owner);
  }
  return receiver;
}

void read_parameters(TSNode node, std::string_view source, const RustFunctionContext& context,
                     ParsedFunction& function) {
  const RustSymbols& k = RustSymbols::get();
  const TSNode list = first_child_of(node, k.parameters);
  std::uint32_t count = 0;
  if (!ts_node_is_null(list)) {
    std::optional<ParsedParameter> receiver;
    for_each_child(list, [&](TSNode child) {
      const TSSymbol kind = ts_node_symbol(child);
      if (kind == k.parameter) {
        if (auto parameter = read_parameter(child, source)) function.parameters.push_back(std::move(*parameter));
      } else if (kind == k.variadic_parameter) {
        ParsedParameter variadic;
        variadic.name = "...";
        variadic.kind = ParameterKind::variadic;
        function.parameters.push_back(std::move(variadic));
      } else if (kind == k.self_parameter && !receiver && context.is_method && context.owner) {
        // The receiver is held back rather than pushed, so that it can be left out of the count.
        // It is recorded only for a method whose owner is known, as its type is written with the
        // owner's name.
        receiver = receiver_parameter(child, source, *context.owner);
      }
    });
    // The count is taken before the receiver goes in: `fn f(&self, a: u8, b: u8)` has a
    // param_count of 2 but three entries, self first. A variadic parameter is counted.
    count = static_cast<std::uint32_t>(function.parameters.size());
    if (receiver) function.parameters.insert(function.parameters.begin(), std::move(*receiver));
  }
  function.param_count = count;
}

// The header text: every child before the body, joined with one space.
std::string signature_text(TSNode node, std::string_view source, TSNode& body) {
  const RustSymbols& k = RustSymbols::get();
  std::string signature;
  bool first = true;
  for_each_child(node, [&](TSNode child) {
    if (is_kind(child, k.block)) {
      body = child;
      return false;
    }
    // Spacing between children is normalised, not copied: `fn f();` becomes `fn f () ;`, and line
    // breaks between the parts of a long header vanish. Text inside one child, such as the
    // parameter list, keeps its own layout.
    if (!first) signature.push_back(' ');
    signature.append(node_text(child, source));
    first = false;
    return true;
  });
  return signature;
}

std::optional<std::string> return_type_text(TSNode node, std::string_view source) {
  const RustSymbols& k = RustSymbols::get();
  bool after_arrow = false;
  std::optional<std::string> type;
  for_each_child(node, [&](TSNode child) {
    if (!after_arrow) {
      after_arrow = is_kind(child, k.arrow);
      return true;
    }
    // The first child after the arrow that is not a block is the type, and the scan stops there,
    // so a where clause is not included. Without an arrow nothing is returned.
    if (is_kind(child, k.block)) return true;
    type = std::string(node_text(child, source));
    return false;
  });
  return type;
}

}  // namespace

ParsedFunction rust_function_info(TSNode node, std::string_view source, const RustFunctionContext& context,
                                  std::span<const TSNode> leading) {
  const RustSymbols& k = RustSymbols::get();
  ParsedFunction function;
  function.name = std::string(first_child_text(node, source, k.identifier).value_or("unknown"));
  // Module `crate::net`, owner Conn and name read give `crate::net::Conn::read`; a free function
  // has just the module and the name.
  function.qualified_name.append(context.module);
  if (context.owner) function.qualified_name.append("::").append(*context.owner);
  function.qualified_name.append("::").append(function.name);

  const std::vector<std::string> attributes = rust_attributes(leading, source);
  const AttributeFlags flags = read_flags(attributes, context);
  function.visibility = std::string(rust_visibility(node, source));
  // Only "private" is replaced: a binding already marked `pub` or `pub(crate)` keeps the
  // visibility written in the source.
  if (flags.binding && function.visibility == "private") function.visibility = "pub(py)";
  function.extra = extra_properties(flags, attributes);

  // A zeroed node counts as null, and signature_text assigns it only on meeting a block, so it
  // stays null for a trait method declared without a body.
  TSNode body{};
  function.signature = signature_text(node, source, body);
  function.is_async = is_async_function(node);
  function.is_method = context.is_method;
  function.file_path = std::string(context.file_path);
  // Tree-sitter counts rows from 0, while the record counts lines from 1.
  function.line_number = ts_node_start_point(node).row + 1;
  function.end_line = ts_node_end_point(node).row + 1;
  function.return_type = return_type_text(node, source);
  if (auto parameters = child_text_unbracketed(node, source, "type_parameters")) {
    function.type_parameters = std::string(*parameters);
  }
  function.docstring = rust_doc_comment(leading, source);
  if (function.docstring) function.procedures = procedure_names(*function.docstring);
  read_parameters(node, source, context, function);

  if (!ts_node_is_null(body)) {
    // The locals are gathered from the whole node, header included, but the calls from the body
    // alone. The call scope holds a pointer to them, so they must live until collect_rust_calls
    // returns.
    const RustLocals locals = collect_rust_locals(node, source, context.owner);
    collect_rust_calls(body, source, RustCallScope{context.owner, &locals, context.field_types}, function.calls);
    collect_rust_constant_refs(body, source, function.constant_refs);
    collect_rust_function_refs(body, source, function.function_refs);
    sort_unique_refs(function.constant_refs);
    sort_unique_refs(function.function_refs);
    const ComplexityMetrics metrics = complexity_metrics(body, kBranchKinds, kNestedDefinitionKinds);
    function.branch_count = metrics.branch_count;
    function.max_nesting = metrics.max_nesting;
  }
  // A call target may be the bare name or the owner and name joined by a dot. For the method read
  // of Conn, both `read` and `Conn.read` count as recursion. Without an owner this string is
  // empty, and the test below then skips it so that it cannot match an empty target.
  const std::string through_self = context.owner ? std::string(*context.owner) + "." + function.name : std::string();
  function.is_recursive = std::any_of(function.calls.begin(), function.calls.end(), [&](const CallSite& call) {
    return call.target == function.name || (!through_self.empty() && call.target == through_self);
  });
  return function;
}

ParsedFunction rust_function_info(TSNode node, std::string_view source, const RustFunctionContext& context) {
  // Searches the preceding siblings for the run. A walk that already keeps a LeadingRun should
  // call the other overload and spare this search.
  return rust_function_info(node, source, context, leading_run_of(node));
}

}  // namespace vantrel::ingest::rust
