#include <nlohmann/json.hpp>

#include "graph/ontology/ontology_store.hpp"

namespace tessel::graph::ontology {
namespace {

// Insertion order is the written order, so every object is filled member by member in the order of the
// stored form.
using Json = nlohmann::ordered_json;

// Each writer leaves the member out when it holds its default, so a record at all defaults is `{}`.
void put_text(Json& object, const char* key, const std::optional<std::string>& text) {
  if (text) object[key] = *text;
}

void put_flag(Json& object, const char* key, bool flag) {
  if (flag) object[key] = true;
}

void put_severity(Json& object, const char* key, Enforcement severity) {
  if (severity != Enforcement::Advisory) object[key] = enforcement_name(severity);
}

void put_texts(Json& object, const char* key, const std::vector<std::string>& texts) {
  if (!texts.empty()) object[key] = texts;
}

// A name-ordered map as an object whose members keep that order.
template <typename Map, typename Write>
Json ordered_object(const Map& map, Write write) {
  Json members = Json::object();
  for (const auto& [name, value] : map) members[name] = write(value);
  return members;
}

template <typename Map, typename Write>
void put_map(Json& object, const char* key, const Map& map, Write write) {
  if (!map.empty()) object[key] = ordered_object(map, write);
}

const auto as_text = [](const std::string& text) { return Json(text); };
const auto as_severity = [](Enforcement severity) { return Json(enforcement_name(severity)); };
const auto as_texts = [](const std::vector<std::string>& texts) { return Json(texts); };

Json cardinality_json(const CardinalityDecl& cardinality) {
  Json object = Json::object();
  if (cardinality.min) object["min"] = *cardinality.min;
  if (cardinality.max) object["max"] = *cardinality.max;
  return object;
}

Json class_json(const ClassDecl& decl) {
  Json object = Json::object();
  put_text(object, "is_a", decl.is_a);
  put_flag(object, "abstract", decl.abstract);
  put_text(object, "description", decl.description);
  put_texts(object, "required_properties", decl.required_properties);
  put_map(object, "property_types", decl.property_types, as_text);
  put_severity(object, "enforcement", decl.enforcement);
  put_map(object, "enforcement_overrides", decl.enforcement_overrides, as_severity);
  put_text(object, "by", decl.by);
  return object;
}

Json relationship_json(const RelationshipDecl& decl) {
  Json object = Json::object();
  put_text(object, "domain", decl.domain);
  put_text(object, "range", decl.range);
  put_texts(object, "required_properties", decl.required_properties);
  put_map(object, "property_types", decl.property_types, as_text);
  put_text(object, "inverse_name", decl.inverse_name);
  put_flag(object, "inverse_enforced", decl.inverse_enforced);
  if (decl.cardinality) object["cardinality"] = cardinality_json(*decl.cardinality);
  put_flag(object, "required", decl.required);
  put_flag(object, "transitive", decl.transitive);
  put_flag(object, "ancestry", decl.ancestry);
  put_flag(object, "symmetric", decl.symmetric);
  put_severity(object, "enforcement", decl.enforcement);
  put_map(object, "enforcement_overrides", decl.enforcement_overrides, as_severity);
  put_map(object, "exempt", decl.exempt, as_texts);
  put_text(object, "description", decl.description);
  return object;
}

}  // namespace

std::expected<std::string, std::string> OntologyStore::serialize() const {
  Json document = Json::object();
  document["version"] = version;
  put_flag(document, "closed_labels", closed_labels);
  put_severity(document, "enforcement", enforcement);
  put_map(document, "classes", classes, class_json);
  put_map(document, "relationships", relationships, relationship_json);
  try {
    return document.dump();
  } catch (const nlohmann::json::exception& error) {
    // The only failure of a compact dump: a text that is not valid UTF-8 cannot become a JSON string.
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace tessel::graph::ontology
