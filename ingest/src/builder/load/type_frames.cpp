/*
 * Turns parsed classes and interfaces into the plans of their node tables, one builder call per
 * column, with every column reading the same span of record pointers. A column's value comes from
 * a member of the record, from a lambda over it, or from the file facts looked up by the record's
 * path. The plan is taken by moving the builder into finish(), so no column can be added after
 * that.
 */
#include "builder/load/node_frames.hpp"

namespace vantrel::ingest::load {

NodeTablePlan class_node_table(std::span<const ParsedClass* const> classes, const FieldsByOwner& fields,
                                const FileFacts& files) {
  using C = const ParsedClass*;
  NodeTableBuilder f("qualified_name", "name");
  f.text("qualified_name", classes, &ParsedClass::qualified_name);
  f.text("module", classes, [&](C r) { return files.module_of(r->file_path); });
  f.text("name", classes, &ParsedClass::name);
  f.text("kind", classes, &ParsedClass::kind);
  f.text("visibility", classes, &ParsedClass::visibility);
  f.text("file_path", classes, &ParsedClass::file_path);
  // The braces compile only while line_number converts to 64 bits without narrowing; end_line goes
  // through widen instead.
  f.integer("line_number", classes, [](C r) { return std::int64_t{r->line_number}; });
  f.integer("end_line", classes, [](C r) { return widen(r->end_line); });
  f.text("docstring", classes, &ParsedClass::docstring);
  f.text("bases", classes, [](C r) { return joined(r->bases, ", "); });
  f.text("type_parameters", classes, &ParsedClass::type_parameters);
  f.text("fields", classes, [&](C r) -> std::optional<std::string> {
    // A class without an entry in the owner map gets no value rather than an empty list.
    const auto found = fields.find(r->qualified_name);
    if (found == fields.end()) return std::nullopt;
    return fields_json(found->second);
  });
  f.boolean("is_pyclass", classes, [](C r) { return extra_flag(r->extra, "is_pyclass"); });
  // A class is a test only through its file: the parsers' per-record test flag is a function matter.
  f.boolean("is_test", classes, [&](C r) { return files.test_of(r->file_path); });
  f.boolean("is_benchmark", classes, [](C r) { return is_benchmark_path(r->file_path); });
  // The same for every row, so the record is left unnamed.
  f.boolean("is_external", classes, [](C) { return false; });
  f.text("flutter_widget", classes, [](C r) { return extra_string(r->extra, "flutter_widget"); });
  return std::move(f).finish();
}

NodeTablePlan interface_node_table(std::span<const ParsedInterface* const> interfaces, const FileFacts& files) {
  using I = const ParsedInterface*;
  // Unlike the class table, this one has no bases, fields, test or benchmark columns, so a reader
  // of both must not expect them.
  NodeTableBuilder f("qualified_name", "name");
  f.text("qualified_name", interfaces, &ParsedInterface::qualified_name);
  f.text("module", interfaces, [&](I r) { return files.module_of(r->file_path); });
  f.text("name", interfaces, &ParsedInterface::name);
  f.text("kind", interfaces, &ParsedInterface::kind);
  f.text("visibility", interfaces, &ParsedInterface::visibility);
  f.text("file_path", interfaces, &ParsedInterface::file_path);
  f.integer("line_number", interfaces, [](I r) { return std::int64_t{r->line_number}; });
  f.integer("end_line", interfaces, [](I r) { return widen(r->end_line); });
  f.text("docstring", interfaces, &ParsedInterface::docstring);
  f.text("type_parameters", interfaces, &ParsedInterface::type_parameters);
  f.boolean("is_external", interfaces, [](I) { return false; });
  return std::move(f).finish();
}

}  // namespace vantrel::ingest::load
