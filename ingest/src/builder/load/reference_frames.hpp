#pragma once

// The edge tables of the route, assembly and cross-reference stages. Each builder reads its rows by the
// field names the resolvers give them (the same names as the table's columns), so a builder serves any row
// record of that shape: one row per record, in the order given.

#include <span>

#include "builder/load/entity_frames.hpp"

namespace vantrel::ingest::load {

// Route nodes: id "id", title "name".
template <class Route>
DataFrame route_node_frame(std::span<const Route> routes) {
  EntityFrame f;
  f.text("id", routes, [](const Route& r) { return r.route_id; });
  f.text("name", routes, [](const Route& r) { return r.name; });
  f.text("path", routes, [](const Route& r) { return r.path; });
  f.text("method", routes, [](const Route& r) { return r.method; });
  f.text("framework", routes, [](const Route& r) { return r.framework; });
  f.text("file_path", routes, [](const Route& r) { return r.file_path; });
  f.integer("line_number", routes, [](const Route& r) { return std::int64_t{r.line_number}; });
  return build_frame(std::move(f));
}

// HANDLES: Route by "route_id" to Function by "function_qname".
template <class Handler>
DataFrame handles_frame(std::span<const Handler> handlers) {
  EntityFrame f;
  f.text("route_id", handlers, [](const Handler& h) { return h.route_id; });
  f.text("function_qname", handlers, [](const Handler& h) { return h.function_qname; });
  return build_frame(std::move(f));
}

// JUMPS_TO and BRANCHES_TO: Function by "caller" to Function by "target".
template <class Transfer>
DataFrame jumps_to_frame(std::span<const Transfer> edges) {
  EntityFrame f;
  f.text("caller", edges, [](const Transfer& e) { return e.caller; });
  f.text("target", edges, [](const Transfer& e) { return e.target; });
  f.text("transfer_lines", edges, [](const Transfer& e) { return e.transfer_lines; });
  f.integer("transfer_count", edges, [](const Transfer& e) { return static_cast<std::int64_t>(e.transfer_count); });
  f.text_if_any("raw_targets", edges, [](const Transfer& e) { return e.raw_targets; });
  f.text_if_any("offsets", edges, [](const Transfer& e) { return e.offsets; });
  f.text_if_any("via", edges, [](const Transfer& e) { return e.via; });
  f.text_if_any("address_lines", edges, [](const Transfer& e) { return e.address_lines; });
  return build_frame(std::move(f));
}

// REFERENCES: Function by "function" to Constant by "constant"; the aggregated columns only when some row has
// them.
template <class Reference>
DataFrame references_frame(std::span<const Reference> rows) {
  using R = Reference;
  EntityFrame f;
  f.text("function", rows, [](const R& r) { return r.function; });
  f.text("constant", rows, [](const R& r) { return r.constant; });
  f.integer("line", rows, [](const R& r) { return std::int64_t{r.line}; });
  f.text_if_any("reference_lines", rows, [](const R& r) { return r.reference_lines; });
  f.integer_if_any("reference_count", rows, [](const R& r) { return widen(r.reference_count); });
  f.text_if_any("opcodes", rows, [](const R& r) { return r.opcodes; });
  f.text_if_any("accesses", rows, [](const R& r) { return r.accesses; });
  f.boolean_if_any("has_read", rows, [](const R& r) { return r.has_read; });
  f.boolean_if_any("has_write", rows, [](const R& r) { return r.has_write; });
  f.boolean_if_any("has_address", rows, [](const R& r) { return r.has_address; });
  return build_frame(std::move(f));
}

// ALIAS_OF and POINTS_TO: Constant by "source" to the group's label by "target"; `raw_target` is the target
// as written (the link record's `text`).
template <class Alias>
DataFrame alias_frame(std::span<const Alias> rows) {
  EntityFrame f;
  f.text("source", rows, [](const Alias& a) { return a.source; });
  f.text("target", rows, [](const Alias& a) { return a.target; });
  f.integer("line", rows, [](const Alias& a) { return std::int64_t{a.line}; });
  f.text("raw_target", rows, [](const Alias& a) { return a.text; });
  return build_frame(std::move(f));
}

// REFERENCES_FN: Function by "caller" to Function by "callee".
template <class Reference>
DataFrame function_reference_frame(std::span<const Reference> rows) {
  EntityFrame f;
  f.text("caller", rows, [](const Reference& r) { return r.caller; });
  f.text("callee", rows, [](const Reference& r) { return r.callee; });
  f.integer("line", rows, [](const Reference& r) { return std::int64_t{r.line}; });
  return build_frame(std::move(f));
}

// DECORATES: Function by "decorator" to Function by "function".
template <class Decorator>
DataFrame decorates_frame(std::span<const Decorator> rows) {
  EntityFrame f;
  f.text("decorator", rows, [](const Decorator& d) { return d.decorator; });
  f.text("function", rows, [](const Decorator& d) { return d.function; });
  f.text("decorator_name", rows, [](const Decorator& d) { return d.decorator_name; });
  return build_frame(std::move(f));
}

// EXPOSES: Function by "module_fn" to Struct or Function by "target_qname".
template <class Exposure>
DataFrame exposes_frame(std::span<const Exposure* const> rows) {
  using E = const Exposure*;
  EntityFrame f;
  f.text("module_fn", rows, [](E e) { return e->module_fn; });
  f.text("target_qname", rows, [](E e) { return e->target_qname; });
  f.text("py_name", rows, [](E e) { return e->py_name; });
  return build_frame(std::move(f));
}

// BINDS: Function by "py_function" to Function by "rust_function".
template <class Binding>
DataFrame binds_frame(std::span<const Binding> rows) {
  EntityFrame f;
  f.text("py_function", rows, [](const Binding& b) { return b.py_function; });
  f.text("rust_function", rows, [](const Binding& b) { return b.rust_function; });
  return build_frame(std::move(f));
}

}  // namespace vantrel::ingest::load
