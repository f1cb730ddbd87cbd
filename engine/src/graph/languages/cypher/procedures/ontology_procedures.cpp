/*
 * Carries out the declare, clear and show calls on a graph's ontology and turns their outcomes
 * into yielded rows or failures. A declaration passes from the call's arguments through the
 * document parser to declare_ontology, which compares it with the live node types, installs it and
 * lets the data audit judge it. The graph's installed store is the shared state: it is replaced as
 * a whole, and when the audit turns a declaration down, the store held before goes back in. The
 * document is captured only once an installation stands.
 */
#include "graph/languages/cypher/procedures/ontology_procedures.hpp"

#include <algorithm>
#include <memory>
#include <utility>
#include <variant>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/ontology_document_capture.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/helpers.hpp"
#include "graph/languages/cypher/executor/statement_warnings.hpp"
#include "graph/languages/cypher/procedures/ontology_document.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "graph/schema/schema_definition.hpp"
#include "graph/storage/type_scan.hpp"

namespace tessel::graph::languages::cypher::procedures {

namespace {

using datatypes::Value;
using datatypes::ValueKind;
using ontology::OntologyStore;

constexpr std::string_view kDeclare = "db.ontology.declare";
constexpr std::string_view kClear = "db.ontology.clear";

// An empty list gives [], and the names Person and City give ["Person", "City"].
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "\"" : ", \"") + name + "\"";
  return "[" + out + "]";
}

// Whether a class name is a live node type: the type index knows it, or the declared schema describes it.
bool live_node_type(const dir_graph::DirGraph& graph, const std::string& name) {
  // Either source is enough, so a type the schema describes counts as live even when the type
  // index does not know it.
  if (storage::type_is_known(graph_type_indices(graph), name)) return true;
  const auto& schema = graph_catalogue(graph).schema_definition();
  return schema && schema->node_schemas.contains(name);
}

// Node types holding nodes that the store does not declare as classes, in name order.
std::vector<std::string> undeclared_live_types(const dir_graph::DirGraph& graph, const OntologyStore& store) {
  std::vector<std::string> names;
  // A type the index still lists with a count of zero holds no nodes, so it is left out.
  for (const auto& [type, count] : storage::type_node_counts(graph_type_indices(graph)))
    if (count != 0 && !store.classes.contains(type)) names.emplace_back(type);
  // Sorting makes the warning text independent of the order in which the index lists its types.
  std::sort(names.begin(), names.end());
  return names;
}

// Builds the refusals that carry no audit report; the false flag makes declare_rows put the
// procedure name in front of the message.
DeclareFailure plain_failure(std::string message) { return DeclareFailure{std::move(message), false, {}}; }

// The document the arguments declare: the `ontology` key alone (a map or JSON text), or the document's own keys.
std::expected<OntologyStore, std::string> declared_store(const ProcedureArgs& args) {
  // The kind is tested before the number of arguments, so a number under `ontology` gets the kind
  // message even when other keys stand beside it.
  if (const Value* given = argument(args, "ontology")) {
    if (!given->is(ValueKind::Map) && !given->is(ValueKind::String))
      return std::unexpected("'ontology' must be a map or a JSON string");
    if (args.size() > 1)
      return std::unexpected("pass the declaration as 'ontology' alone, or as top-level keys \u2014 not both");
    return given->is(ValueKind::Map) ? parse_ontology_document(*given) : parse_ontology_json(given->as_string());
  }
  // The arguments are const here, so the entries are copied before the map takes them over. A call
  // without arguments becomes an empty map, which the parser judges like any other document.
  datatypes::PropMap::Entries entries(args.begin(), args.end());
  return parse_ontology_document(Value::map(datatypes::PropMap::from_entries(std::move(entries))));
}

// Parses, declares, then builds a single row. A failure at either step returns before the row
// exists, so `declared` is only ever yielded as true.
ProcedureRows declare_rows(dir_graph::DirGraph& graph, const ProcedureArgs& args, const std::vector<YieldItem>& items,
                           const executor::StatementWarnings* statement_warnings) {
  auto store = declared_store(args);
  if (!store) return executor::fail("CALL " + std::string(kDeclare) + ": " + store.error());
  auto warnings = declare_ontology(graph, std::move(*store));
  if (!warnings) {
    // A refusal by the stored data is passed on word for word, while the other failures get the
    // CALL prefix.
    if (warnings.error().refused_by_data) return executor::fail(std::move(warnings.error().message));
    return executor::fail("CALL " + std::string(kDeclare) + ": " + warnings.error().message);
  }
  // Each warning goes two ways: into the statement's own warnings when the caller supplied a
  // collector, and into the yielded list.
  Value::List texts;
  for (const std::string& warning : *warnings) {
    if (statement_warnings != nullptr) statement_warnings->add(warning);
    texts.push_back(Value::string(warning));
  }
  executor::ResultRow row;
  bind_yielded(row, items, "declared", Value::boolean(true));
  bind_yielded(row, items, "warnings", Value::list(std::move(texts)));
  return std::vector<executor::ResultRow>{std::move(row)};
}

}  // namespace

std::expected<std::vector<std::string>, DeclareFailure> declare_ontology(dir_graph::DirGraph& graph,
                                                                         OntologyStore store) {
  // The checks up to the installation only read the graph, so a refusal here needs no rollback.
  if (auto valid = validate_ontology_document(store); !valid) return std::unexpected(plain_failure(valid.error()));
  std::vector<std::string> warnings;
  // A name that is live must be declared concrete, or the declaration is refused. A concrete name
  // that is not live only warns, so classes can be declared before their nodes are loaded.
  for (const auto& [name, decl] : store.classes) {
    const bool live = live_node_type(graph, name);
    if (live && decl.abstract)
      return std::unexpected(plain_failure("ontology class '" + name + "' is declared abstract, but '" + name +
                                           "' is a live node type \u2014 a class name and a node type share one "
                                           "namespace, and an abstract class may not shadow a concrete type"));
    if (!live && !decl.abstract)
      warnings.push_back("ontology class '" + name +
                         "' is concrete but no node type of that name exists (declare it abstract, or load its nodes)");
  }
  // Undeclared types do not refuse a closed-label declaration at this point; they are gathered
  // into one warning.
  if (store.closed_labels) {
    if (const std::vector<std::string> undeclared = undeclared_live_types(graph, store); !undeclared.empty())
      warnings.push_back("ontology closes labels but live node types " + quoted_list(undeclared) +
                         " are not declared classes; ontology_audit() reports them under 'closed_labels'");
  }
  // This copy of the pointer keeps the old store alive while the new one takes its place, which is
  // what makes the rollback below possible.
  std::shared_ptr<const OntologyStore> previous = dir_graph::graph_ontology(graph);
  // The store is moved from here on, so checks that read `store` have to come before this line.
  auto installed = std::make_shared<const OntologyStore>(std::move(store));
  dir_graph::install_graph_ontology(graph, installed);
  // The audit is handed nothing but the graph, so the new store must already be installed for it
  // to be the one judged.
  OntologyAuditResult audit = check_ontology_against_data(graph);
  if (auto* refused = std::get_if<AuditRefused>(&audit)) {
    dir_graph::install_graph_ontology(graph, std::move(previous));
    return std::unexpected(DeclareFailure{std::move(refused->message), true, std::move(refused->report)});
  }
  // An audit that could not finish is rolled back like a refusal but reported as a plain failure,
  // without a report.
  if (auto* failed = std::get_if<AuditFailed>(&audit)) {
    dir_graph::install_graph_ontology(graph, std::move(previous));
    return std::unexpected(plain_failure(std::move(failed->error)));
  }
  // Audit notes follow the class and closed-label warnings, which keeps the order of the list
  // stable.
  for (std::string& note : std::get<AuditAccepted>(audit).notes) warnings.push_back(std::move(note));
  // Capturing last means that a declaration that was rolled back is never captured.
  dir_graph::capture_ontology_document(graph, *installed);
  return warnings;
}

// Installs an empty store instead of a null pointer and captures it as well, so the captured
// document follows the removal.
void clear_ontology(dir_graph::DirGraph& graph) {
  auto empty = std::make_shared<const OntologyStore>(OntologyStore::empty_store());
  dir_graph::install_graph_ontology(graph, empty);
  dir_graph::capture_ontology_document(graph, *empty);
}

bool is_ontology_write_procedure(std::string_view name) { return name == kDeclare || name == kClear; }

// Expects one of the two names accepted by is_ontology_write_procedure; another name ends in the
// internal error.
ProcedureRows call_ontology_write_procedure(dir_graph::DirGraph& graph, std::string_view name,
                                            const ProcedureArgs& args, const std::vector<YieldItem>& items,
                                            const executor::StatementWarnings* warnings) {
  if (name == kDeclare) return declare_rows(graph, args, items, warnings);
  if (name != kClear)
    return executor::fail("internal error: entered unreachable code: non-ontology procedure routed here: " +
                          std::string(name));
  // Parameters are judged first, so a refused call leaves the declaration in place.
  if (auto ok = check_procedure_parameters("CALL db.ontology.clear", args, {}); !ok)
    return executor::fail(std::move(ok.error()));
  const auto& previous = dir_graph::graph_ontology(graph);
  // This has to be read before clear_ontology replaces the store. A null store, or one that
  // declares nothing, yields false.
  const bool cleared = previous != nullptr && previous->declares_anything();
  clear_ontology(graph);
  executor::ResultRow row;
  bind_yielded(row, items, "cleared", Value::boolean(cleared));
  return std::vector<executor::ResultRow>{std::move(row)};
}

ProcedureRows ontology_show_rows(const dir_graph::DirGraph& graph, const ProcedureArgs& args,
                                 const std::vector<YieldItem>& items) {
  if (auto ok = check_procedure_parameters("CALL db.ontology.show", args, {}); !ok)
    return executor::fail(std::move(ok.error()));
  const std::shared_ptr<const OntologyStore> store = dir_graph::graph_ontology(graph);
  // The value stays in its default state when there is nothing to show, and the row is still
  // returned.
  Value document;
  if (store != nullptr && store->declares_anything()) {
    auto shown = ontology_show_document(*store);
    if (!shown) return executor::fail("CALL db.ontology.show: " + shown.error());
    document = std::move(*shown);
  }
  // A graph without a store reports the advisory level, so the column has a value either way.
  const ontology::Enforcement enforcement = store != nullptr ? store->enforcement : ontology::Enforcement::Advisory;
  executor::ResultRow row;
  bind_yielded(row, items, "ontology", document);
  // No host of this build installs an operator's document, so no declaration is ever locked.
  bind_yielded(row, items, "locked", Value::boolean(false));
  bind_yielded(row, items, "enforcement", Value::string(std::string(ontology::enforcement_name(enforcement))));
  return std::vector<executor::ResultRow>{std::move(row)};
}

}  // namespace tessel::graph::languages::cypher::procedures
