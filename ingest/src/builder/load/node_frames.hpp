#pragma once

// The node tables of the code graph: one builder per label, each a pure function of the records it is given.

#include <absl/container/flat_hash_map.h>

#include <span>
#include <string_view>
#include <vector>

#include "builder/load/entity_frames.hpp"
#include "builder/load/module_tree.hpp"
#include "builder/type_edges/type_edges.hpp"
#include "manifest/project_manifest.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::load {

// File path to the `module` and to the `is_test` of the file record with that path; a later record with the
// same path replaces an earlier one. Views of the records.
struct FileFacts {
  absl::flat_hash_map<std::string_view, std::string_view> modules;
  absl::flat_hash_map<std::string_view, bool> tests;

  static FileFacts of(std::span<const ParsedFile> files);
  std::optional<std::string> module_of(std::string_view path) const;
  bool test_of(std::string_view path) const;
};

// Owner qualified name to its field records, in parse-result order; refers to the records.
using FieldsByOwner = absl::flat_hash_map<std::string_view, std::vector<const ParsedField*>>;
FieldsByOwner fields_by_owner(std::span<const ParsedField> fields);

// The node label of a record by its kind (exact, case-sensitive): "struct" Struct, "mixin" Mixin, else Class;
// "trait" Trait, "protocol" Protocol, else Interface.
std::string_view class_label(const ParsedClass& record);
std::string_view interface_label(const ParsedInterface& record);

DataFrame file_node_frame(std::span<const ParsedFile> files);
DataFrame module_node_frame(std::span<const ModuleEntry> modules);
DataFrame function_node_frame(std::span<const ParsedFunction> functions, const FileFacts& files);
DataFrame class_node_frame(std::span<const ParsedClass* const> classes, const FieldsByOwner& fields,
                           const FileFacts& files);
DataFrame enum_node_frame(std::span<const ParsedEnum> enums, const FileFacts& files);
DataFrame interface_node_frame(std::span<const ParsedInterface* const> interfaces, const FileFacts& files);
DataFrame constant_node_frame(std::span<const ParsedConstant> constants, const FileFacts& files);
DataFrame element_node_frame(std::span<const ParsedElement> elements);
DataFrame selector_node_frame(std::span<const ParsedSelector> selectors);
DataFrame external_stub_frame(std::span<const type_edges::ExternalStub> stubs);

// The project's node (id and title "name") and its dependencies' nodes (id "dep_id", title "name").
DataFrame project_node_frame(const ProjectManifest& manifest);
DataFrame dependency_node_frame(const ProjectManifest& manifest);
// A dependency's node id: its name, or its name, "::" and its group when it has one.
std::string dependency_id(const DependencyRequirement& dependency);

}  // namespace vantrel::ingest::load
