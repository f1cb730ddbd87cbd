#include "builder/load/node_frames.hpp"

#include <algorithm>

namespace vantrel::ingest::load {

FileFacts FileFacts::of(std::span<const ParsedFile> files) {
  FileFacts facts;
  facts.modules.reserve(files.size());
  facts.tests.reserve(files.size());
  for (const ParsedFile& file : files) {
    facts.modules.insert_or_assign(file.path, file.module);
    facts.tests.insert_or_assign(file.path, file.is_test);
  }
  return facts;
}

std::optional<std::string> FileFacts::module_of(std::string_view path) const {
  const auto found = modules.find(path);
  if (found == modules.end()) return std::nullopt;
  return std::string(found->second);
}

bool FileFacts::test_of(std::string_view path) const {
  const auto found = tests.find(path);
  return found != tests.end() && found->second;
}

FieldsByOwner fields_by_owner(std::span<const ParsedField> fields) {
  FieldsByOwner index;
  for (const ParsedField& field : fields) index[field.owner].push_back(&field);
  return index;
}

std::string_view class_label(const ParsedClass& record) {
  if (record.kind == "struct") return "Struct";
  if (record.kind == "mixin") return "Mixin";
  return "Class";
}

std::string_view interface_label(const ParsedInterface& record) {
  if (record.kind == "trait") return "Trait";
  if (record.kind == "protocol") return "Protocol";
  return "Interface";
}

DataFrame file_node_frame(std::span<const ParsedFile> files) {
  EntityFrame f;
  f.text("path", files, [](const ParsedFile& r) { return r.path; });
  f.text("filename", files, [](const ParsedFile& r) { return r.filename; });
  f.integer("loc", files, [](const ParsedFile& r) { return std::int64_t{r.loc}; });
  f.text("module", files, [](const ParsedFile& r) { return r.module; });
  f.text("language", files, [](const ParsedFile& r) { return r.language; });
  f.boolean("is_test", files, [](const ParsedFile& r) { return r.is_test; });
  f.boolean("is_benchmark", files, [](const ParsedFile& r) { return is_benchmark_path(r.path); });
  f.boolean("is_generated", files, [](const ParsedFile& r) {
    return r.skip_reason == "minified" || r.skip_reason == "generated";
  });
  f.text("annotations", files, [](const ParsedFile& r) { return annotations_json(r.annotations); });
  f.text("skip_reason", files, [](const ParsedFile& r) { return r.skip_reason; });
  // The column exists only in graphs that have a truncated file, so other graphs keep their shape.
  if (std::ranges::any_of(files, [](const ParsedFile& r) { return r.truncation.has_value(); })) {
    f.text("truncation", files, [](const ParsedFile& r) { return r.truncation; });
  }
  return build_frame(std::move(f));
}

DataFrame module_node_frame(std::span<const ModuleEntry> modules) {
  EntityFrame f;
  f.text("qualified_name", modules, [](const ModuleEntry& r) { return r.qualified_name; });
  f.text("module", modules, [](const ModuleEntry& r) { return r.qualified_name; });
  f.text("name", modules, [](const ModuleEntry& r) { return r.name; });
  f.text("language", modules, [](const ModuleEntry& r) { return r.language; });
  f.boolean("is_test", modules, [](const ModuleEntry& r) { return r.is_test; });
  f.boolean("is_benchmark", modules, [](const ModuleEntry& r) { return r.is_benchmark; });
  return build_frame(std::move(f));
}

DataFrame enum_node_frame(std::span<const ParsedEnum> enums, const FileFacts& files) {
  EntityFrame f;
  f.text("qualified_name", enums, [](const ParsedEnum& r) { return r.qualified_name; });
  f.text("module", enums, [&](const ParsedEnum& r) { return files.module_of(r.file_path); });
  f.text("name", enums, [](const ParsedEnum& r) { return r.name; });
  f.text("visibility", enums, [](const ParsedEnum& r) { return r.visibility; });
  f.text("file_path", enums, [](const ParsedEnum& r) { return r.file_path; });
  f.integer("line_number", enums, [](const ParsedEnum& r) { return std::int64_t{r.line_number}; });
  f.integer("end_line", enums, [](const ParsedEnum& r) { return widen(r.end_line); });
  f.text("docstring", enums, [](const ParsedEnum& r) { return r.docstring; });
  f.text("variants", enums, [](const ParsedEnum& r) { return joined(r.variants, ", "); });
  return build_frame(std::move(f));
}

DataFrame constant_node_frame(std::span<const ParsedConstant> constants, const FileFacts& files) {
  EntityFrame f;
  f.text("qualified_name", constants, [](const ParsedConstant& r) { return r.qualified_name; });
  f.text("module", constants, [&](const ParsedConstant& r) { return files.module_of(r.file_path); });
  f.text("name", constants, [](const ParsedConstant& r) { return r.name; });
  f.text("kind", constants, [](const ParsedConstant& r) { return r.kind; });
  f.text("type_annotation", constants, [](const ParsedConstant& r) { return r.type_annotation; });
  f.text("value_preview", constants, [](const ParsedConstant& r) { return r.value_preview; });
  f.text("visibility", constants, [](const ParsedConstant& r) { return r.visibility; });
  f.text("file_path", constants, [](const ParsedConstant& r) { return r.file_path; });
  f.integer("line_number", constants, [](const ParsedConstant& r) { return std::int64_t{r.line_number}; });
  // Erasable assembly storage is the only mutable kind of constant; the two columns exist only in graphs that
  // have some.
  bool any_erasable = false;
  for (const ParsedConstant& c : constants) {
    if (c.kind == "agc_erase") {
      any_erasable = true;
      break;
    }
  }
  if (any_erasable) {
    f.boolean("is_mutable", constants, [](const ParsedConstant& r) -> std::optional<bool> {
      if (!r.kind.starts_with("agc_")) return std::nullopt;
      return r.kind == "agc_erase";
    });
    f.text("storage", constants, [](const ParsedConstant& r) -> std::optional<std::string> {
      if (r.kind == "agc_erase") return "erasable";
      return std::nullopt;
    });
  }
  return build_frame(std::move(f));
}

DataFrame element_node_frame(std::span<const ParsedElement> elements) {
  EntityFrame f;
  f.text("qualified_name", elements, [](const ParsedElement& r) { return r.qualified_name; });
  f.text("name", elements, [](const ParsedElement& r) { return r.name; });
  f.text("tag", elements, [](const ParsedElement& r) { return r.tag; });
  f.text("kind", elements, [](const ParsedElement& r) { return r.kind; });
  f.text("html_id", elements, [](const ParsedElement& r) { return r.html_id; });
  f.text("action", elements, [](const ParsedElement& r) { return r.action; });
  f.text("method", elements, [](const ParsedElement& r) { return r.method; });
  f.text("file_path", elements, [](const ParsedElement& r) { return r.file_path; });
  f.integer("line_number", elements, [](const ParsedElement& r) { return std::int64_t{r.line_number}; });
  f.integer("end_line", elements, [](const ParsedElement& r) { return widen(r.end_line); });
  return build_frame(std::move(f));
}

DataFrame selector_node_frame(std::span<const ParsedSelector> selectors) {
  EntityFrame f;
  f.text("qualified_name", selectors, [](const ParsedSelector& r) { return r.qualified_name; });
  f.text("name", selectors, [](const ParsedSelector& r) { return r.name; });
  f.text("kind", selectors, [](const ParsedSelector& r) { return r.kind; });
  f.text("file_path", selectors, [](const ParsedSelector& r) { return r.file_path; });
  f.integer("line_number", selectors, [](const ParsedSelector& r) { return std::int64_t{r.line_number}; });
  f.integer("end_line", selectors, [](const ParsedSelector& r) { return widen(r.end_line); });
  return build_frame(std::move(f));
}

DataFrame external_stub_frame(std::span<const type_edges::ExternalStub> stubs) {
  EntityFrame f;
  f.text("qualified_name", stubs, [](const type_edges::ExternalStub& r) { return r.qualified_name; });
  f.text("name", stubs, [](const type_edges::ExternalStub& r) { return r.name; });
  f.boolean("is_external", stubs, [](const type_edges::ExternalStub&) { return true; });
  return build_frame(std::move(f));
}

}  // namespace vantrel::ingest::load
