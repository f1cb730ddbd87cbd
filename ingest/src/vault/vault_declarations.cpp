#include "vault/vault_declarations.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "graph/dir_graph/property_index_creation.hpp"
#include "graph/languages/cypher/procedures/ontology_procedures.hpp"
#include "graph/languages/cypher/procedures/text_index_procedures.hpp"
#include "vault/vault_declaration.hpp"

namespace vantrel::ingest::vault {
namespace {

using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;

// How an index is named in the report: `Label.prop`, `Label.prop` (range), `Label.(a,b)`.
std::string index_description(const std::string& label, const IndexDecl& index) {
  if (index.kind == IndexDecl::Kind::composite) {
    std::string joined;
    for (const std::string& property : index.properties) joined += (joined.empty() ? "" : ",") + property;
    return "`" + label + ".(" + joined + ")`";
  }
  const std::string plain = "`" + label + "." + index.properties.front() + "`";
  return index.kind == IndexDecl::Kind::range ? plain + " (range)" : plain;
}

void install_indexes(const VaultDeclaration& declaration, DirGraph& graph, VaultBuildReport& report) {
  for (const auto& [label, indexes] : declaration.indexes) {
    if (!graph.has_node_type(label)) {
      report.warnings.push_back("`vault.yaml` declares indexes on `" + label + "`, but no note carries that label");
      continue;
    }
    for (const IndexDecl& index : indexes) {
      std::uint64_t indexed = 0;
      switch (index.kind) {
        case IndexDecl::Kind::equality: {
          auto built = tessel::graph::dir_graph::create_property_index(graph, label, index.properties.front());
          if (!built) {
            report.warnings.push_back("`vault.yaml` index " + index_description(label, index) +
                                      " was not installed: " + built.error());
            continue;
          }
          indexed = built->count;
          break;
        }
        case IndexDecl::Kind::range:
          indexed = graph.create_range_index(label, index.properties.front());
          break;
        case IndexDecl::Kind::composite:
          indexed = graph.create_composite_index(label, index.properties);
          break;
      }
      ++report.indexes_declared;
      if (indexed == 0) {
        report.warnings.push_back("`vault.yaml` index " + index_description(label, index) +
                                  " indexed no value \u2014 no note of label `" + label + "` carries that property yet");
      }
    }
  }
}

void build_text_indexes(const VaultDeclaration& declaration, DirGraph& graph, VaultBuildReport& report) {
  namespace procedures = tessel::graph::languages::cypher::procedures;
  for (const auto& [label, properties] : declaration.text_indexes) {
    for (const std::string& property : properties) {
      const procedures::ProcedureArgs args{{"type", Value::string(label)}, {"text_column", Value::string(property)}};
      auto built = procedures::call_node_text_index_write_procedure(graph, "db.node_text_index.build", args, {});
      if (built) {
        ++report.text_indexes_built;
      } else {
        report.warnings.push_back("`vault.yaml` text index `" + label + "." + property +
                                  "` was not built: " + static_cast<const std::string&>(built.error()));
      }
    }
  }
}

void install_ontology(const VaultDeclaration& declaration, DirGraph& graph, VaultBuildReport& report) {
  if (!declaration.ontology) return;
  auto declared = tessel::graph::languages::cypher::procedures::declare_ontology(graph, *declaration.ontology);
  if (!declared) {
    report.errors.push_back("`vault.yaml` ontology was not installed: " + declared.error().message);
    return;
  }
  for (const std::string& notice : *declared) report.warnings.push_back("`vault.yaml` ontology: " + notice);
}

void list_embed_targets(const VaultDeclaration& declaration, const DirGraph& graph, VaultBuildReport& report) {
  report.embed_targets.clear();
  for (const EmbedDecl& target : declaration.embed) report.embed_targets.emplace_back(target.label, target.property);
  std::ranges::stable_sort(report.embed_targets, {}, &std::pair<std::string, std::string>::first);
  for (const EmbedDecl& target : declaration.embed) {
    if (graph.has_node_type(target.label)) continue;
    report.warnings.push_back("`vault.yaml` declares `embed: " + target.label + "." + target.property +
                              "`, but no note carries the label `" + target.label + "`");
  }
}

}  // namespace

void apply_vault_declarations(const std::filesystem::path& /*root*/, VaultDialect /*dialect*/,
                              const VaultDeclaration* declaration, DirGraph& graph, VaultBuildReport& report) {
  if (declaration == nullptr) return;
  install_indexes(*declaration, graph, report);
  build_text_indexes(*declaration, graph, report);
  install_ontology(*declaration, graph, report);
  list_embed_targets(*declaration, graph, report);
}

}  // namespace vantrel::ingest::vault
