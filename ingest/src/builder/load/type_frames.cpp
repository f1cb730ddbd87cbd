#include "builder/load/node_frames.hpp"

namespace vantrel::ingest::load {

DataFrame class_node_frame(std::span<const ParsedClass* const> classes, const FieldsByOwner& fields,
                           const FileFacts& files) {
  using C = const ParsedClass*;
  EntityFrame f;
  f.text("qualified_name", classes, [](C r) { return r->qualified_name; });
  f.text("module", classes, [&](C r) { return files.module_of(r->file_path); });
  f.text("name", classes, [](C r) { return r->name; });
  f.text("kind", classes, [](C r) { return r->kind; });
  f.text("visibility", classes, [](C r) { return r->visibility; });
  f.text("file_path", classes, [](C r) { return r->file_path; });
  f.integer("line_number", classes, [](C r) { return std::int64_t{r->line_number}; });
  f.integer("end_line", classes, [](C r) { return widen(r->end_line); });
  f.text("docstring", classes, [](C r) { return r->docstring; });
  f.text("bases", classes, [](C r) { return joined(r->bases, ", "); });
  f.text("type_parameters", classes, [](C r) { return r->type_parameters; });
  f.text("fields", classes, [&](C r) -> std::optional<std::string> {
    const auto found = fields.find(r->qualified_name);
    if (found == fields.end()) return std::nullopt;
    return fields_json(found->second);
  });
  f.boolean("is_pyclass", classes, [](C r) { return extra_flag(r->extra, "is_pyclass"); });
  // A class is a test only through its file: the parsers' per-record test flag is a function matter.
  f.boolean("is_test", classes, [&](C r) { return files.test_of(r->file_path); });
  f.boolean("is_benchmark", classes, [](C r) { return is_benchmark_path(r->file_path); });
  f.boolean("is_external", classes, [](C) { return false; });
  f.text("flutter_widget", classes, [](C r) { return extra_string(r->extra, "flutter_widget"); });
  return build_frame(std::move(f));
}

DataFrame interface_node_frame(std::span<const ParsedInterface* const> interfaces, const FileFacts& files) {
  using I = const ParsedInterface*;
  EntityFrame f;
  f.text("qualified_name", interfaces, [](I r) { return r->qualified_name; });
  f.text("module", interfaces, [&](I r) { return files.module_of(r->file_path); });
  f.text("name", interfaces, [](I r) { return r->name; });
  f.text("kind", interfaces, [](I r) { return r->kind; });
  f.text("visibility", interfaces, [](I r) { return r->visibility; });
  f.text("file_path", interfaces, [](I r) { return r->file_path; });
  f.integer("line_number", interfaces, [](I r) { return std::int64_t{r->line_number}; });
  f.integer("end_line", interfaces, [](I r) { return widen(r->end_line); });
  f.text("docstring", interfaces, [](I r) { return r->docstring; });
  f.text("type_parameters", interfaces, [](I r) { return r->type_parameters; });
  f.boolean("is_external", interfaces, [](I) { return false; });
  return build_frame(std::move(f));
}

}  // namespace vantrel::ingest::load
