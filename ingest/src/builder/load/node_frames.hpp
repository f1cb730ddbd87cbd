#pragma once

// The node tables of the code graph: one builder per label, each a pure function of the records it is given
// (so the labels' tables can be built side by side). Columns come in the order the graph records them; a
// column that only some records can fill exists only when one does.

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "builder/load/entity_frames.hpp"
#include "builder/load/node_table.hpp"
#include "builder/load/module_tree.hpp"
#include "builder/type_edges/type_edges.hpp"
#include "manifest/project_manifest.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::load {

// File path to the `module` and to the `is_test` of the file record with that path; a later record with the
// same path replaces an earlier one. Views of the records.
struct FileFacts {
  hashing::FlatHashMap<std::string_view, std::string_view> modules;
  hashing::FlatHashMap<std::string_view, bool> tests;

  static FileFacts of(std::span<const ParsedFile> files);
  std::optional<std::string_view> module_of(std::string_view path) const;
  bool test_of(std::string_view path) const;
};

// Owner qualified name to its field records, in parse-result order; refers to the records.
using FieldsByOwner = hashing::FlatHashMap<std::string_view, std::vector<const ParsedField*>>;
FieldsByOwner fields_by_owner(std::span<const ParsedField> fields);

// The node label of a record by its kind (exact, case-sensitive): "struct" Struct, "mixin" Mixin, else Class;
// "trait" Trait, "protocol" Protocol, else Interface.
std::string_view class_label(const ParsedClass& record);
std::string_view interface_label(const ParsedInterface& record);
// Where each record stands in the node table of its label: the node stage writes the records of one label in
// list order, one table per label.
std::vector<std::uint32_t> positions_in_labels(std::span<const ParsedClass> records);
std::vector<std::uint32_t> positions_in_labels(std::span<const ParsedInterface> records);

// File nodes are keyed by "path" and titled by "filename"; Module and the entity labels by "qualified_name"
// and "name".
NodeTablePlan file_node_table(std::span<const ParsedFile> files);
NodeTablePlan module_node_table(std::span<const ModuleEntry> modules);
// `parsed` gives the names that code outside the functions writes (`ParsedFile::names_outside_functions`).
NodeTablePlan function_node_table(std::span<const ParsedFunction> functions, const FileFacts& files,
                                  std::span<const ParsedFile> parsed = {});
NodeTablePlan class_node_table(std::span<const ParsedClass* const> classes, const FieldsByOwner& fields,
                                const FileFacts& files);
NodeTablePlan enum_node_table(std::span<const ParsedEnum> enums, const FileFacts& files);
NodeTablePlan interface_node_table(std::span<const ParsedInterface* const> interfaces, const FileFacts& files);
NodeTablePlan constant_node_table(std::span<const ParsedConstant> constants, const FileFacts& files);
NodeTablePlan element_node_table(std::span<const ParsedElement> elements);
NodeTablePlan selector_node_table(std::span<const ParsedSelector> selectors);
// The stubs join a label that already has nodes, so they take the batch road as a DataFrame.
DataFrame external_stub_frame(std::span<const type_edges::ExternalStub> stubs);

// The project's node (id and title "name") and its dependencies' nodes (id "dep_id", title "name").
NodeTablePlan project_node_table(const ProjectManifest& manifest);
NodeTablePlan dependency_node_table(const ProjectManifest& manifest);
// A dependency's node id: its name, or its name, "::" and its group when it has one.
std::string dependency_id(const DependencyRequirement& dependency);

}  // namespace vantrel::ingest::load
