#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "datatypes/value.hpp"
#include "graph/ontology/ontology_store.hpp"

// An ontology document as a map value: read into a store with one refusal naming the first fault, judged as
// a whole, and written back as the map the show procedure yields.
namespace tessel::graph::languages::cypher::procedures {

// Reads a document (a Map value), then validates it whole.
std::expected<ontology::OntologyStore, std::string> parse_ontology_document(const datatypes::Value& document);

// Reads a JSON text as a value, then as a document.
std::expected<ontology::OntologyStore, std::string> parse_ontology_json(std::string_view text);

// The whole-document checks: closed labels need a class, at most 512 classes, `is_a` names a declared class
// other than itself without a cycle, and each relationship's endpoints, flags, exemptions and bounds agree.
std::expected<void, std::string> validate_ontology_document(const ontology::OntologyStore& store);

// The store as the map value that parse_ontology_document reads back into an equal store; every declaration
// carries its severity when the store's own is not advisory.
std::expected<datatypes::Value, std::string> ontology_show_document(const ontology::OntologyStore& store);

}  // namespace tessel::graph::languages::cypher::procedures
