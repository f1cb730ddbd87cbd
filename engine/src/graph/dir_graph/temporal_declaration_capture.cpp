#include "graph/dir_graph/temporal_declaration_capture.hpp"

#include <nlohmann/json.hpp>

#include "graph/storage/capture_payload.hpp"

namespace tessel::graph::dir_graph {

namespace temporal = features::temporal;

std::string temporal_declaration_json(const temporal::DeclarationTarget& target, const temporal::TemporalConfig* config,
                                      std::optional<std::uint64_t> abutting_rows) {
  // Insertion order is the key order of the form; a plain object would sort the keys.
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  const bool relationship = target.kind == temporal::DeclarationKind::Relationship;
  json["kind"] = relationship ? "relationship" : "node";
  json["name"] = target.name;
  if (relationship && target.source_type) json["source_type"] = *target.source_type;
  if (config == nullptr) {
    json["config"] = nullptr;
  } else {
    nlohmann::ordered_json& body = json["config"] = nlohmann::ordered_json::object();
    body["from"] = config->valid_from;
    body["to"] = config->valid_to;
    body["convention"] = config->convention == temporal::ValidityConvention::Closed ? "closed" : "half_open";
    if (config->empty_when) body["empty_when"] = "to_before_from";
    if (abutting_rows) body["abutting_rows"] = *abutting_rows;
  }
  // Names are arbitrary bytes; invalid UTF-8 is written replaced rather than refused, since recording never
  // fails the statement.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void capture_temporal_declaration(storage::GraphBackend& backend, const temporal::DeclarationTarget& target,
                                  const temporal::TemporalConfig* config, std::optional<std::uint64_t> abutting_rows) {
  storage::capture_payload(backend,
                           storage::TemporalDeclarationChange{temporal_declaration_json(target, config, abutting_rows)});
}

}  // namespace tessel::graph::dir_graph
