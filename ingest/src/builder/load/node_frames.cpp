/*
 * Describes the node tables of the code graph, column by column, from the parse records. Most
 * table functions feed a NodeTableBuilder and return a plan, whose columns are computed only when
 * build_node_tables runs them; the external stubs become a DataFrame at once. Lookups shared by
 * several tables, such as a file's module or an owner's fields, are indexed beforehand and borrow
 * from the records. The records and indexes therefore have to outlive the building of the tables,
 * not just the call that makes the plan.
 */
#include "builder/load/node_frames.hpp"

#include <algorithm>

namespace vantrel::ingest::load {

// Both maps are filled from the same records, so a path is either in both or in neither. Their
// keys and module names point into `files`, whose strings must stay in place while the facts are
// used.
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

// An unknown path gives nullopt, which callers can tell apart from a known file whose module is
// empty.
std::optional<std::string_view> FileFacts::module_of(std::string_view path) const {
  const auto found = modules.find(path);
  if (found == modules.end()) return std::nullopt;
  return found->second;
}

// An unknown path counts as not being a test.
bool FileFacts::test_of(std::string_view path) const {
  const auto found = tests.find(path);
  return found != tests.end() && found->second;
}

// The first field of an owner creates its list, so an owner without fields has no entry and a
// lookup must allow for that. The stored pointers become invalid if the field records are moved or
// reallocated.
FieldsByOwner fields_by_owner(std::span<const ParsedField> fields) {
  FieldsByOwner index;
  for (const ParsedField& field : fields) index[field.owner].push_back(&field);
  return index;
}

// load_entity_nodes compares these exact label texts when it groups the records, and positions_by
// counts by them, so a new label has to be added there as well.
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

namespace {

// Numbers the records separately within each label, in list order. Kinds "struct", "class",
// "struct" give the labels Struct, Class, Struct and so the positions 0, 0, 1. The numbers match
// table rows only while the node stage groups records by the same label function and keeps their
// order.
template <class Record>
std::vector<std::uint32_t> positions_by(std::span<const Record> records, std::string_view (*label_of)(const Record&)) {
  std::vector<std::pair<std::string_view, std::uint32_t>> next;  // a label's next position; a few labels
  std::vector<std::uint32_t> positions;
  positions.reserve(records.size());
  for (const Record& record : records) {
    const std::string_view label = label_of(record);
    auto at = std::find_if(next.begin(), next.end(), [&](const auto& entry) { return entry.first == label; });
    // A label seen for the first time starts at 0; insert returns the new entry, so the increment
    // below works on it in either case.
    if (at == next.end()) at = next.insert(next.end(), {label, 0});
    positions.push_back(at->second++);
  }
  return positions;
}

}  // namespace

std::vector<std::uint32_t> positions_in_labels(std::span<const ParsedClass> records) {
  return positions_by(records, class_label);
}

std::vector<std::uint32_t> positions_in_labels(std::span<const ParsedInterface> records) {
  return positions_by(records, interface_label);
}

// The calls below fix the column order. The two optional columns are decided here, while planning,
// by a scan over all files, so their presence is settled before any column is computed.
NodeTablePlan file_node_table(std::span<const ParsedFile> files) {
  NodeTableBuilder f("path", "filename");
  f.text("path", files, &ParsedFile::path);
  f.text("filename", files, &ParsedFile::filename);
  f.integer("loc", files, [](const ParsedFile& r) { return std::int64_t{r.loc}; });
  f.text("module", files, &ParsedFile::module);
  f.text("language", files, &ParsedFile::language);
  f.boolean("is_test", files, &ParsedFile::is_test);
  f.boolean("is_benchmark", files, [](const ParsedFile& r) { return is_benchmark_path(r.path); });
  // Other skip reasons do not make a file generated; they show only in the "skip_reason" column.
  f.boolean("is_generated", files, [](const ParsedFile& r) {
    return r.skip_reason == "minified" || r.skip_reason == "generated";
  });
  f.text("annotations", files, [](const ParsedFile& r) { return annotations_json(r.annotations); });
  f.text("skip_reason", files, &ParsedFile::skip_reason);
  // The column exists only in graphs that have a truncated file, so other graphs keep their shape.
  if (std::ranges::any_of(files, [](const ParsedFile& r) { return r.truncation.has_value(); })) {
    f.text("truncation", files, &ParsedFile::truncation);
  }
  // Likewise for files with regions the grammar could not parse: its regions' lines.
  if (std::ranges::any_of(files, [](const ParsedFile& r) { return !r.syntax_errors.empty(); })) {
    f.text("syntax_errors", files, [](const ParsedFile& r) { return line_spans_text(r.syntax_errors); });
  }
  return std::move(f).finish();
}

// "module" repeats the qualified name, because a module is its own module; the entity tables that
// have this column fill it from the file's record instead.
NodeTablePlan module_node_table(std::span<const ModuleEntry> modules) {
  NodeTableBuilder f("qualified_name", "name");
  f.text("qualified_name", modules, &ModuleEntry::qualified_name);
  f.text("module", modules, &ModuleEntry::qualified_name);
  f.text("name", modules, &ModuleEntry::name);
  f.text("language", modules, &ModuleEntry::language);
  f.boolean("is_test", modules, &ModuleEntry::is_test);
  f.boolean("is_benchmark", modules, &ModuleEntry::is_benchmark);
  return std::move(f).finish();
}

NodeTablePlan enum_node_table(std::span<const ParsedEnum> enums, const FileFacts& files) {
  NodeTableBuilder f("qualified_name", "name");
  f.text("qualified_name", enums, &ParsedEnum::qualified_name);
  // The lambda refers to the caller's FileFacts, which must still exist when the column is
  // computed. An enum whose file has no record gets no module.
  f.text("module", enums, [&](const ParsedEnum& r) { return files.module_of(r.file_path); });
  f.text("name", enums, &ParsedEnum::name);
  f.text("visibility", enums, &ParsedEnum::visibility);
  f.text("file_path", enums, &ParsedEnum::file_path);
  f.integer("line_number", enums, [](const ParsedEnum& r) { return std::int64_t{r.line_number}; });
  f.integer("end_line", enums, [](const ParsedEnum& r) { return widen(r.end_line); });
  f.text("docstring", enums, &ParsedEnum::docstring);
  f.text("variants", enums, [](const ParsedEnum& r) { return joined(r.variants, ", "); });
  return std::move(f).finish();
}

// One constant of kind "agc_erase" is enough to add both optional columns for the whole table, so
// the remaining rows need a value or a null there too.
NodeTablePlan constant_node_table(std::span<const ParsedConstant> constants, const FileFacts& files) {
  NodeTableBuilder f("qualified_name", "name");
  f.text("qualified_name", constants, &ParsedConstant::qualified_name);
  f.text("module", constants, [&](const ParsedConstant& r) { return files.module_of(r.file_path); });
  f.text("name", constants, &ParsedConstant::name);
  f.text("kind", constants, &ParsedConstant::kind);
  f.text("type_annotation", constants, &ParsedConstant::type_annotation);
  f.text("value_preview", constants, &ParsedConstant::value_preview);
  f.text("visibility", constants, &ParsedConstant::visibility);
  f.text("file_path", constants, &ParsedConstant::file_path);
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
    // Three outcomes: "agc_erase" gives true, any other kind starting with "agc_" gives false, and
    // a kind without that prefix gives null, meaning the question does not apply.
    f.boolean("is_mutable", constants, [](const ParsedConstant& r) -> std::optional<bool> {
      if (!r.kind.starts_with("agc_")) return std::nullopt;
      return r.kind == "agc_erase";
    });
    // Only "agc_erase" rows name a storage; other "agc_" kinds are null here although their
    // "is_mutable" is false.
    f.text("storage", constants, [](const ParsedConstant& r) -> std::optional<std::string> {
      if (r.kind == "agc_erase") return "erasable";
      return std::nullopt;
    });
  }
  return std::move(f).finish();
}

// Unlike enums and constants, elements get no "module" column, so this table needs no FileFacts.
NodeTablePlan element_node_table(std::span<const ParsedElement> elements) {
  NodeTableBuilder f("qualified_name", "name");
  f.text("qualified_name", elements, &ParsedElement::qualified_name);
  f.text("name", elements, &ParsedElement::name);
  f.text("tag", elements, &ParsedElement::tag);
  f.text("kind", elements, &ParsedElement::kind);
  f.text("html_id", elements, &ParsedElement::html_id);
  f.text("action", elements, &ParsedElement::action);
  f.text("method", elements, &ParsedElement::method);
  f.text("file_path", elements, &ParsedElement::file_path);
  f.integer("line_number", elements, [](const ParsedElement& r) { return std::int64_t{r.line_number}; });
  // The end line goes through `widen`, whereas the line number converts directly to 64 bits.
  f.integer("end_line", elements, [](const ParsedElement& r) { return widen(r.end_line); });
  return std::move(f).finish();
}

NodeTablePlan selector_node_table(std::span<const ParsedSelector> selectors) {
  NodeTableBuilder f("qualified_name", "name");
  f.text("qualified_name", selectors, &ParsedSelector::qualified_name);
  f.text("name", selectors, &ParsedSelector::name);
  f.text("kind", selectors, &ParsedSelector::kind);
  f.text("file_path", selectors, &ParsedSelector::file_path);
  f.integer("line_number", selectors, [](const ParsedSelector& r) { return std::int64_t{r.line_number}; });
  f.integer("end_line", selectors, [](const ParsedSelector& r) { return widen(r.end_line); });
  return std::move(f).finish();
}

// The column names "qualified_name" and "name" must stay as they are: load_external_stubs passes
// them as the id and title fields when it loads this frame. "is_external" is true on every row,
// which sets stubs apart from parsed nodes.
DataFrame external_stub_frame(std::span<const type_edges::ExternalStub> stubs) {
  EntityFrame f;
  f.text("qualified_name", stubs, [](const type_edges::ExternalStub& r) { return r.qualified_name; });
  f.text("name", stubs, [](const type_edges::ExternalStub& r) { return r.name; });
  f.boolean("is_external", stubs, [](const type_edges::ExternalStub&) { return true; });
  return build_frame(std::move(f));
}

}  // namespace vantrel::ingest::load
