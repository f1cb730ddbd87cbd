/*
 * Checks a node's type and properties against the recorded dtypes and the declared schema, and
 * words the first violation as a message with the valid names and a spelling hint. The check runs
 * from the type to the given properties and then to the required fields, returning at the first
 * failure. Recorded dtypes are consulted before the schema, which is asked only about properties
 * that have no dtype. Interning a row is a separate step that adds names to the graph's interner,
 * while the checks themselves change nothing.
 */
#include "graph/mutation/node_schema_check.hpp"

#include <algorithm>
#include <array>

#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/ontology/declared_type_match.hpp"
#include "graph/schema/schema_definition.hpp"
#include "text/utf8.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::ValueKind;

// These names are exempt throughout the check: their values are not compared with a dtype, they
// are never reported as unknown, and a schema listing one as required does not make it required
// here.
constexpr std::array<std::string_view, 4> kUnchecked{"id", "name", "title", "type"};

bool unchecked(std::string_view property) {
  return std::find(kUnchecked.begin(), kUnchecked.end(), property) != kUnchecked.end();
}

// Only A to Z change; bytes of multi-byte characters pass through untouched, and the result does
// not depend on the locale.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The characters of a text as byte ranges (a malformed byte counts as one character).
std::vector<std::string_view> characters(std::string_view text) {
  // The views point into the given text, which must outlive the returned list.
  std::vector<std::string_view> out;
  for (std::size_t pos = 0; pos < text.size();) {
    // The floor of 1 keeps the loop advancing even when no sequence length can be told, and
    // `substr` cuts a length that would run past the end.
    const std::size_t length = std::max<std::size_t>(1, text::utf8_sequence_length(text, pos));
    out.push_back(text.substr(pos, length));
    pos += length;
  }
  return out;
}

// Levenshtein distance with adjacent transpositions, each substring edited at most once.
std::size_t optimal_string_alignment(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // d[i][j] is the cost of turning the first i characters of a into the first j of b. The extra
  // row and column stand for an empty prefix, which costs one edit per character.
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swapped neighbouring pair costs one edit on top of the prefixes before it: "ab" to "ba"
      // takes d[0][0] + 1 = 1, where two substitutions would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

// Takes its list by value, so sorting does not disturb the caller's order.
std::string joined_sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

std::string did_you_mean_hint(std::string_view target, std::span<const std::string> candidates) {
  if (candidates.empty()) return {};
  const std::vector<std::string_view> wanted = characters(target);
  // Counted in characters, not bytes: targets of up to 5 characters allow one edit, 6 to 8 allow
  // two, and 9 allow three. "Persn" has 5, so "Person" at distance 1 is offered.
  const std::size_t bound = std::max<std::size_t>(wanted.size(), 3) / 3;
  const std::string* choice = nullptr;
  std::size_t best = 0;
  for (const std::string& candidate : candidates) {
    if (candidate == target) continue;
    const std::size_t distance = optimal_string_alignment(wanted, characters(candidate));
    // The strict comparison is what lets the earlier of two equally close candidates stand.
    if (distance <= bound && (choice == nullptr || distance < best)) {
      choice = &candidate;
      best = distance;
    }
  }
  return choice ? " Did you mean '" + *choice + "'?" : std::string();
}

// Unique ids share the name "integer" with 64-bit integers, so a message does not tell them apart.
// The switch has no default; a value outside the enumerators falls to the empty name at the end.
std::string_view value_kind_type_name(ValueKind kind) noexcept {
  switch (kind) {
    case ValueKind::UniqueId:
    case ValueKind::Int64: return "integer";
    case ValueKind::Float64: return "float";
    case ValueKind::String: return "string";
    case ValueKind::Boolean: return "boolean";
    case ValueKind::DateTime: return "datetime";
    case ValueKind::Point: return "point";
    case ValueKind::Null: return "null";
    case ValueKind::NodeRef: return "noderef";
    case ValueKind::Duration: return "duration";
    case ValueKind::Node: return "node";
    case ValueKind::Relationship: return "relationship";
    case ValueKind::Path: return "path";
    case ValueKind::List: return "list";
    case ValueKind::Map: return "map";
    case ValueKind::Timestamp: return "timestamp";
    case ValueKind::LocalTime: return "localtime";
    case ValueKind::Time: return "time";
    case ValueKind::ZonedDateTime: return "zoneddatetime";
  }
  return "";
}

// Matching ignores ASCII case, so "INT64" gives "integer" and "Date" gives "datetime". A name with
// no match comes back in its original spelling, not lowered.
std::string canonical_declared_type(std::string_view declared) {
  const std::string lowered = lower_ascii(declared);
  static const std::array<std::pair<std::string_view, std::string_view>, 18> kCanonical{{
      {"str", "string"},  {"string", "string"},  {"int", "integer"},   {"i64", "integer"},   {"int64", "integer"},
      {"integer", "integer"}, {"uniqueid", "integer"}, {"f64", "float"}, {"float", "float"}, {"float64", "float"},
      {"double", "float"}, {"number", "float"},  {"bool", "boolean"},  {"boolean", "boolean"}, {"date", "datetime"},
      {"datetime", "datetime"}, {"point", "point"}, {"", ""},
  }};
  for (const auto& [name, canonical] : kCanonical) {
    if (!name.empty() && name == lowered) return std::string(canonical);
  }
  return std::string(declared);
}

bool property_declared_in_schema(std::string_view node_type, std::string_view property, const NodeSchemas* schemas,
                                 const ExtraDeclaration& extra) {
  // The extra test is asked first and may be an empty function. Its yes holds even when there is
  // no schema at all.
  if (extra && extra(node_type, property)) return true;
  if (schemas == nullptr) return false;
  const auto found = schemas->find(node_type);
  if (found == schemas->end()) return false;
  const schema::NodeSchemaDefinition& decl = found->second;
  const auto lists = [&](const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), property) != names.end();
  };
  // Any mention in the schema counts as a declaration: a required or optional field, a typed
  // field, the primary key, or membership in a unique group.
  if (lists(decl.required_fields) || lists(decl.optional_fields) || decl.field_types.contains(property)) return true;
  if (decl.primary_key && *decl.primary_key == property) return true;
  if (decl.unique) {
    for (const auto& group : *decl.unique) {
      if (lists(group)) return true;
    }
  }
  return false;
}

std::optional<std::string> validate_node_against_schema(std::string_view node_type, const datatypes::PropMap& properties,
                                                        const dir_graph::NodeTypeMetadata& metadata,
                                                        const NodeSchemas* schemas, const ExtraDeclaration& extra) {
  const auto entry = metadata.find(node_type);
  if (entry == metadata.end()) {
    std::vector<std::string> types;
    for (const auto& [name, dtypes] : metadata) types.push_back(name);
    return "Schema violation: Unknown node type '" + std::string(node_type) + "'." + did_you_mean_hint(node_type, types) +
           "\n  Valid types: " + joined_sorted(types);
  }
  const auto& dtypes = entry->second;
  for (const auto& [property, value] : properties) {
    // A Null passes here even under an unknown property name, since it is skipped before either
    // lookup. The required-field check below is what treats a Null as missing.
    if (unchecked(property) || value.is_null()) continue;
    // Once a dtype is recorded it alone decides; the schema is not asked about that property.
    if (const auto dtype = dtypes.find(property); dtype != dtypes.end()) {
      if (!ontology::value_matches_declared_type(value.kind(), dtype->second)) {
        return "Schema violation: " + std::string(node_type) + "." + std::string(property) + " expects " +
               canonical_declared_type(dtype->second) + ", got " + std::string(value_kind_type_name(value.kind())) +
               ".";
      }
      continue;
    }
    if (property_declared_in_schema(node_type, property, schemas, extra)) continue;
    std::vector<std::string> known;
    for (const auto& [name, dtype] : dtypes) known.push_back(name);
    return "Schema violation: Unknown property '" + std::string(property) + "' on " + std::string(node_type) + "." +
           did_you_mean_hint(property, known) + "\n  Valid properties: " + joined_sorted(known);
  }
  if (schemas != nullptr) {
    if (const auto decl = schemas->find(node_type); decl != schemas->end()) {
      for (const std::string& field : decl->second.required_fields) {
        if (unchecked(field)) continue;
        const datatypes::Value* held = properties.get(field);
        // Absent and Null count the same. With "email" required on Person and only age given, the
        // message reads: Person nodes require 'email'. Properties provided: age.
        if (held != nullptr && !held->is_null()) continue;
        std::vector<std::string> provided;
        for (const auto& [name, value] : properties) provided.emplace_back(name);
        return "Schema violation: " + std::string(node_type) + " nodes require '" + field +
               "'. Properties provided: " + (provided.empty() ? std::string("(none)") : joined_sorted(provided)) + ".";
      }
    }
  }
  return std::nullopt;
}

std::pair<storage::InternedKey, std::vector<std::pair<storage::InternedKey, datatypes::Value>>> intern_node_row(
    storage::StringInterner& interner, std::string_view node_type, datatypes::PropMap properties) {
  const storage::InternedKey type_key = interner.intern(node_type);
  std::vector<std::pair<storage::InternedKey, datatypes::Value>> pairs;
  // The map is taken by value and consumed, so the values are moved into the pairs instead of
  // copied.
  datatypes::PropMap::Entries entries = std::move(properties).into_entries();
  pairs.reserve(entries.size());
  for (auto& [name, value] : entries) pairs.emplace_back(interner.intern(name), std::move(value));
  return {type_key, std::move(pairs)};
}

// A graph without a schema, a connection type the schema does not list, and a flag left unset all
// answer false.
bool schema_auto_timestamp(const dir_graph::DirGraph& graph, std::string_view connection_type) {
  const auto& definition = dir_graph::graph_catalogue(graph).schema_definition();
  if (!definition) return false;
  const auto& connections = definition->connection_schemas;
  const auto found = connections.find(connection_type);
  return found != connections.end() && found->second.auto_timestamp.value_or(false);
}

}  // namespace tessel::graph::mutation
