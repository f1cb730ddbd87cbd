/*
 * Turns an ontology document, given as a map value or as JSON text, into an OntologyStore, and
 * turns a store back into a document for display. Reading goes top down: the document's own
 * settings first, then each class and relationship, which start from the document's severity.
 * Rules that span several declarations are checked last, on the finished store. The first error
 * found ends the work and travels up unchanged as text for the user, so no partly read store is
 * returned.
 */
#include "graph/languages/cypher/procedures/ontology_document.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/mutation/node_schema_check.hpp"
#include "param/query_params.hpp"

namespace tessel::graph::languages::cypher::procedures {

namespace {

using datatypes::PropMap;
using datatypes::Value;
using datatypes::ValueKind;
using ontology::ClassDecl;
using ontology::Enforcement;
using ontology::OntologyStore;
using ontology::RelationshipDecl;

// Holds either the value read or a complete message for the user. Callers pass the message up as
// it is, so each reader must name the declaration it was reading.
template <typename T>
using Read = std::expected<T, std::string>;
using Done = std::expected<void, std::string>;

// The accepted key lists also feed the suggestions and the "Accepted keys" text, so a new key must
// be added here before a reader can see it. Keep the array size equal to the number of names: a
// larger size leaves empty names at the end, and an empty key would then be accepted.
constexpr std::array<std::string_view, 5> kDocumentKeys{"version", "classes", "relationships", "closed_labels",
                                                        "enforcement"};
constexpr std::array<std::string_view, 8> kClassKeys{"is_a",           "abstract",       "description",
                                                     "by",             "required_properties", "property_types",
                                                     "enforcement",    "enforcement_overrides"};
constexpr std::array<std::string_view, 15> kRelationshipKeys{
    "domain",   "range",      "required_properties", "property_types", "inverse_name",
    "inverse_enforced", "cardinality", "required", "transitive",     "ancestry",
    "symmetric", "enforcement", "exempt",             "description",    "enforcement_overrides"};
constexpr std::array<std::string_view, 2> kCardinalityKeys{"min", "max"};
// The checks that a class may give a severity of its own. Relationships have a longer list, so
// {domain: warn} is accepted on a relationship and refused on a class.
constexpr std::array<std::string_view, 2> kClassChecks{"required_properties", "property_types"};
constexpr std::array<std::string_view, 9> kRelationshipChecks{"domain",      "range",   "required",
                                                              "required_properties", "property_types", "cardinality",
                                                              "inverse",     "symmetric", "transitive"};
// Must stay a subset of kRelationshipChecks: read_exempt uses the difference between the two to
// tell a real check that allows no exemption from a misspelt one.
constexpr std::array<std::string_view, 2> kExemptibleChecks{"required_properties", "property_types"};
// Written in lower case because known_property_type lowers its input before searching here; a name
// with a capital letter would never match.
constexpr std::array<std::string_view, 21> kPropertyTypeNames{
    "string", "str",    "integer", "int",  "int64", "i64",      "float",     "float64",  "f64",   "double", "number",
    "boolean", "bool",  "date",    "datetime", "timestamp", "uniqueid", "point", "list", "array", "any"};

// The limit is inclusive: 512 classes pass and 513 are refused.
constexpr std::size_t kMaxClasses = 512;

// The match is exact, including case, so 'Domain' does not match 'domain'.
bool listed(std::span<const std::string_view> list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// ["a", "b"]: the names in double quotes, in list order.
std::string bracketed(std::span<const std::string_view> list) {
  std::string out;
  for (const std::string_view name : list) out += (out.empty() ? "\"" : ", \"") + std::string(name) + "\"";
  return "[" + out + "]";
}

// The result may be empty when there is nothing to suggest. check_known_keys then lists all
// accepted keys instead, while read_exempt appends the hint either way.
std::string hint_over(std::string_view key, std::span<const std::string_view> list) {
  const std::vector<std::string> candidates(list.begin(), list.end());
  return mutation::did_you_mean_hint(key, candidates);
}

// Reports only the first unknown key met. A missing key is no error here; each reader decides what
// absence means.
Done check_known_keys(const PropMap& map, std::span<const std::string_view> accepted, const std::string& context) {
  for (const auto& [key, value] : map) {
    if (listed(accepted, key)) continue;
    if (std::string hint = hint_over(key, accepted); !hint.empty())
      return std::unexpected(context + ": unknown key '" + key + "'." + hint);
    std::string keys;
    for (const std::string_view name : accepted) keys += (keys.empty() ? "'" : ", '") + std::string(name) + "'";
    return std::unexpected(context + ": unknown key '" + key + "'. Accepted keys: " + keys + ".");
  }
  return {};
}

// An absent key and an explicit null both give an empty optional. An empty string counts as
// present; for domain and range it is refused later by validate_ontology_document. `context` is
// the bare name, since the quotes are added here, unlike readers that take "class 'Person'".
Read<std::optional<std::string>> read_optional_string(const PropMap& map, std::string_view key,
                                                      const std::string& context) {
  const Value* value = map.get(key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>{};
  if (!value->is(ValueKind::String))
    return std::unexpected("'" + context + "': '" + std::string(key) + "' must be a string");
  return std::optional<std::string>{value->as_string()};
}

// An absent key means false. An explicit null is refused as not a boolean, unlike in
// read_optional_string, where null counts as absent.
Read<bool> read_optional_bool(const PropMap& map, std::string_view key, const std::string& context) {
  const Value* value = map.get(key);
  if (value == nullptr) return false;
  if (!value->is(ValueKind::Boolean))
    return std::unexpected("'" + context + "': '" + std::string(key) + "' must be a boolean");
  return value->as_boolean();
}

// Levels are matched exactly: 'warn' is read, 'Warn' is refused.
Read<Enforcement> parse_enforcement_level(const std::string& text, const std::string& context) {
  if (text == "advisory") return Enforcement::Advisory;
  if (text == "warn") return Enforcement::Warn;
  if (text == "error") return Enforcement::Error;
  return std::unexpected(context + ": enforcement '" + text + "' is not one of 'advisory', 'warn', 'error'");
}

// One "{check: severity}" map into the overrides; `what` is "enforcement" or "enforcement_overrides".
Done read_override_map(const PropMap& map, const std::string& context, std::span<const std::string_view> checks,
                       std::string_view what, ontology::EnforcementOverrides& overrides) {
  for (const auto& [check, value] : map) {
    if (!listed(checks, check))
      return std::unexpected(context + ": " + std::string(what) + " key '" + check + "' is not a check \u2014 use one of " +
                             bracketed(checks));
    if (!value.is(ValueKind::String))
      return std::unexpected(context + ": " + std::string(what) + "['" + check + "'] must be a severity string");
    auto level = parse_enforcement_level(value.as_string(), context);
    if (!level) return std::unexpected(std::move(level.error()));
    // A check already present is replaced, so the map that is read later wins.
    overrides.insert_or_assign(check, *level);
  }
  return {};
}

// `severity` changes only when 'enforcement' is a string, so the caller must set the inherited
// default before the call. A map under 'enforcement' fills the overrides and leaves the default in
// force for the other checks. Both keys may be given.
Done read_enforcement_settings(const PropMap& map, const std::string& context, std::span<const std::string_view> checks,
                               Enforcement& severity, ontology::EnforcementOverrides& overrides) {
  if (const Value* value = map.get("enforcement")) {
    if (value->is(ValueKind::String)) {
      auto level = parse_enforcement_level(value->as_string(), context);
      if (!level) return std::unexpected(std::move(level.error()));
      severity = *level;
    } else if (value->is(ValueKind::Map)) {
      if (auto ok = read_override_map(value->as_map(), context, checks, "enforcement", overrides); !ok) return ok;
    } else {
      return std::unexpected(context + ": 'enforcement' must be a severity string or a {check: severity} map");
    }
  }
  // Read second so that it takes precedence: enforcement {property_types: warn} together with
  // enforcement_overrides {property_types: error} ends as error.
  if (const Value* value = map.get("enforcement_overrides")) {
    if (!value->is(ValueKind::Map))
      return std::unexpected(context + ": 'enforcement_overrides' must be a {check: severity} map");
    if (auto ok = read_override_map(value->as_map(), context, checks, "enforcement_overrides", overrides); !ok)
      return ok;
  }
  return {};
}

bool known_property_type(std::string_view type) {
  std::string lowered(type);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes outside ASCII can have where char is signed.
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return listed(kPropertyTypeNames, lowered);
}

// Shared by classes and relationships, which declare properties in the same form. It appends to
// what it is given, so callers pass the empty containers of a new declaration.
Done read_property_contract(const PropMap& map, const std::string& context, std::vector<std::string>& required,
                            ontology::PropertyTypeDecls& types) {
  if (const Value* value = map.get("required_properties")) {
    if (!value->is(ValueKind::List)) return std::unexpected(context + ": 'required_properties' must be a list");
    for (const Value& entry : value->as_list()) {
      if (!entry.is(ValueKind::String))
        return std::unexpected(context + ": 'required_properties' entries must be strings");
      // Names are kept in document order and are not compared with the keys of 'property_types'; a
      // property may be required without having a declared type.
      required.push_back(entry.as_string());
    }
  }
  if (const Value* value = map.get("property_types")) {
    if (!value->is(ValueKind::Map)) return std::unexpected(context + ": 'property_types' must be a map");
    for (const auto& [property, type] : value->as_map()) {
      if (!type.is(ValueKind::String)) return std::unexpected(context + ": 'property_types' values must be strings");
      if (!known_property_type(type.as_string()))
        return std::unexpected(context + ": 'property_types' entry '" + property + ": " + type.as_string() +
                               "' names an unknown type \u2014 use one of string, integer, float, boolean, date, "
                               "datetime, timestamp, point, list (array), any");
      // The type is stored as the user wrote it: 'DateTime' passes the check as 'datetime' but
      // stays 'DateTime' in the declaration.
      types.insert_or_assign(property, type.as_string());
    }
  }
  return {};
}

// An empty result means that there is no bound, which is not the same as zero: a max of 0 is a
// real bound that a single relationship exceeds.
Read<std::optional<std::uint64_t>> read_cardinality_bound(const PropMap& map, std::string_view key,
                                                          const std::string& type) {
  const Value* value = map.get(key);
  if (value == nullptr) return std::optional<std::uint64_t>{};
  // The sign is tested before the cast below, which would turn -1 into the largest unsigned value
  // and so into a bound that is never reached.
  if (!value->is(ValueKind::Int64) || value->as_int64() < 0)
    return std::unexpected("relationship '" + type + "': cardinality '" + std::string(key) +
                           "' must be a non-negative integer");
  return std::optional<std::uint64_t>{static_cast<std::uint64_t>(value->as_int64())};
}

// Reads the shape of the exemptions only. Whether the named classes are declared is tested in
// validate_ontology_document, because the class declarations are not available here.
Read<ontology::ExemptClasses> read_exempt(const std::string& type, const Value* value) {
  ontology::ExemptClasses exempt;
  if (value == nullptr) return exempt;
  const std::string context = "relationship '" + type + "'";
  // A list gets its own message because it names classes without saying which check they are
  // exempt from.
  if (value->is(ValueKind::List))
    return std::unexpected(context + ": 'exempt' must be a {check: [class, ...]} map, not a list \u2014 name the check "
                                     "each exemption applies to, e.g. exempt: {required_properties: "
                                     "['RegisterContract']}");
  if (!value->is(ValueKind::Map)) return std::unexpected(context + ": 'exempt' must be a {check: [class, ...]} map");
  for (const auto& [check, classes] : value->as_map()) {
    if (!listed(kExemptibleChecks, check)) {
      // Separates a real check that cannot be exempted from an unknown name. 'domain' is told why
      // exemption is not possible, while a misspelt 'required_propertys' goes on to the suggestion
      // below.
      if (listed(kRelationshipChecks, check)) {
        const bool tuple_check = check == "inverse" || check == "symmetric" || check == "transitive";
        const std::string reason =
            tuple_check ? "it flags a tuple of nodes rather than one edge, so there is no single domain-side class to "
                          "exempt"
                        : "that check already tests the domain-side class, so exempting a class would disable it for "
                          "that class outright";
        return std::unexpected(context + ": 'exempt' does not accept check '" + check + "' \u2014 " + reason +
                               ". Exemption is accepted for " + bracketed(kExemptibleChecks) +
                               " only, where the exempted class is the edge's source type.");
      }
      return std::unexpected(context + ": 'exempt' key '" + check + "' is not a check name." +
                             hint_over(check, kExemptibleChecks) + " Exemption is accepted for " +
                             bracketed(kExemptibleChecks) + " only.");
    }
    if (!classes.is(ValueKind::List))
      return std::unexpected(context + ": exempt['" + check + "'] must be a list of class names");
    // An empty list is accepted and records the check with no exempt classes.
    std::vector<std::string> names;
    for (const Value& entry : classes.as_list()) {
      if (!entry.is(ValueKind::String))
        return std::unexpected(context + ": exempt['" + check + "'] entries must be strings");
      if (entry.as_string().empty())
        return std::unexpected(context + ": exempt['" + check + "'] has an empty class name");
      names.push_back(entry.as_string());
    }
    exempt.insert_or_assign(check, std::move(names));
  }
  return exempt;
}

// Keys are checked first, so a misspelt key is reported before any problem with a value. The order
// of the reads after that decides only which of several errors the user sees.
Read<ClassDecl> read_class(const std::string& name, const Value& value, Enforcement document_severity) {
  const std::string context = "class '" + name + "'";
  if (!value.is(ValueKind::Map)) return std::unexpected(context + " must be a map");
  const PropMap& map = value.as_map();
  if (auto ok = check_known_keys(map, kClassKeys, context); !ok) return std::unexpected(std::move(ok.error()));
  ClassDecl decl;
  if (auto ok = read_property_contract(map, context, decl.required_properties, decl.property_types); !ok)
    return std::unexpected(std::move(ok.error()));
  // Must come before the enforcement settings are read, which overwrite it only when the class
  // names a severity itself. Set afterwards, it would discard the class's own choice.
  decl.enforcement = document_severity;
  if (auto ok = read_enforcement_settings(map, context, kClassChecks, decl.enforcement, decl.enforcement_overrides); !ok)
    return std::unexpected(std::move(ok.error()));
  auto is_a = read_optional_string(map, "is_a", name);
  if (!is_a) return std::unexpected(std::move(is_a.error()));
  auto abstract = read_optional_bool(map, "abstract", name);
  if (!abstract) return std::unexpected(std::move(abstract.error()));
  auto description = read_optional_string(map, "description", name);
  if (!description) return std::unexpected(std::move(description.error()));
  auto by = read_optional_string(map, "by", name);
  if (!by) return std::unexpected(std::move(by.error()));
  decl.is_a = std::move(*is_a);
  decl.abstract = *abstract;
  decl.description = std::move(*description);
  decl.by = std::move(*by);
  return decl;
}

// Follows the same pattern as read_class, with the document's severity as the starting point, and
// adds the rules that concern edges and their ends.
Read<RelationshipDecl> read_relationship(const std::string& type, const Value& value, Enforcement document_severity) {
  const std::string context = "relationship '" + type + "'";
  if (!value.is(ValueKind::Map)) return std::unexpected(context + " must be a map");
  const PropMap& map = value.as_map();
  if (auto ok = check_known_keys(map, kRelationshipKeys, context); !ok) return std::unexpected(std::move(ok.error()));
  RelationshipDecl decl;
  decl.enforcement = document_severity;
  if (auto ok = read_enforcement_settings(map, context, kRelationshipChecks, decl.enforcement,
                                          decl.enforcement_overrides);
      !ok)
    return std::unexpected(std::move(ok.error()));
  if (const Value* cardinality = map.get("cardinality")) {
    if (!cardinality->is(ValueKind::Map)) return std::unexpected(context + ": 'cardinality' must be a map");
    // The nested map has its own key list, so {minimum: 1} is refused instead of being read as a
    // cardinality without bounds.
    if (auto ok = check_known_keys(cardinality->as_map(), kCardinalityKeys, context + " cardinality"); !ok)
      return std::unexpected(std::move(ok.error()));
    auto min = read_cardinality_bound(cardinality->as_map(), "min", type);
    if (!min) return std::unexpected(std::move(min.error()));
    auto max = read_cardinality_bound(cardinality->as_map(), "max", type);
    if (!max) return std::unexpected(std::move(max.error()));
    // An empty map still sets the cardinality, with neither bound present, so code that uses it
    // must test min and max separately.
    decl.cardinality = ontology::CardinalityDecl{*min, *max};
  }
  if (auto ok = read_property_contract(map, context, decl.required_properties, decl.property_types); !ok)
    return std::unexpected(std::move(ok.error()));
  auto inverse_name = read_optional_string(map, "inverse_name", type);
  if (!inverse_name) return std::unexpected(std::move(inverse_name.error()));
  auto inverse_enforced = read_optional_bool(map, "inverse_enforced", type);
  if (!inverse_enforced) return std::unexpected(std::move(inverse_enforced.error()));
  // This tests whether a name is present, so an explicit null for 'inverse_name' counts as missing
  // too.
  if (*inverse_enforced && !*inverse_name)
    return std::unexpected(context + ": 'inverse_enforced' requires 'inverse_name'");
  decl.inverse_name = std::move(*inverse_name);
  decl.inverse_enforced = *inverse_enforced;
  auto exempt = read_exempt(type, map.get("exempt"));
  if (!exempt) return std::unexpected(std::move(exempt.error()));
  decl.exempt = std::move(*exempt);
  // Each slot points into `decl`, so the loop writes straight to its fields. Another key of the
  // same kind needs one more pair here and an entry in kRelationshipKeys.
  for (const auto& [key, slot] : {std::pair{"domain", &decl.domain}, std::pair{"range", &decl.range}}) {
    auto end = read_optional_string(map, key, type);
    if (!end) return std::unexpected(std::move(end.error()));
    *slot = std::move(*end);
  }
  for (const auto& [key, slot] : {std::pair{"required", &decl.required}, std::pair{"transitive", &decl.transitive},
                                  std::pair{"ancestry", &decl.ancestry}, std::pair{"symmetric", &decl.symmetric}}) {
    auto flag = read_optional_bool(map, key, type);
    if (!flag) return std::unexpected(std::move(flag.error()));
    *slot = *flag;
  }
  auto description = read_optional_string(map, "description", type);
  if (!description) return std::unexpected(std::move(description.error()));
  decl.description = std::move(*description);
  return decl;
}

}  // namespace

// Absent members are allowed: an empty map gives a store with its default settings and no
// declarations. Only the finished store is validated, because a class may name a parent that is
// read after it.
std::expected<OntologyStore, std::string> parse_ontology_document(const Value& document) {
  if (!document.is(ValueKind::Map)) return std::unexpected("ontology document must be a map");
  const PropMap& map = document.as_map();
  if (auto ok = check_known_keys(map, kDocumentKeys, "ontology"); !ok) return std::unexpected(std::move(ok.error()));
  OntologyStore store;
  if (const Value* version = map.get("version")) {
    // The upper limit keeps the narrowing cast below exact: 4294967295 is accepted, while
    // 4294967296 would wrap to 0.
    if (!version->is(ValueKind::Int64) || version->as_int64() <= 0 || version->as_int64() > UINT32_MAX)
      return std::unexpected("ontology 'version' must be a positive integer");
    store.version = static_cast<std::uint32_t>(version->as_int64());
  }
  auto closed = read_optional_bool(map, "closed_labels", "ontology");
  if (!closed) return std::unexpected(std::move(closed.error()));
  store.closed_labels = *closed;
  // Must be read before the classes and relationships, which take store.enforcement as their
  // starting severity. Only a string is accepted here, since a map of checks has meaning only for
  // a single declaration.
  if (const Value* severity = map.get("enforcement")) {
    if (!severity->is(ValueKind::String)) return std::unexpected("ontology: 'enforcement' must be a severity string");
    auto level = parse_enforcement_level(severity->as_string(), "ontology");
    if (!level) return std::unexpected(std::move(level.error()));
    store.enforcement = *level;
  }
  if (const Value* classes = map.get("classes")) {
    if (!classes->is(ValueKind::Map)) return std::unexpected("ontology 'classes' must be a map");
    for (const auto& [name, value] : classes->as_map()) {
      auto decl = read_class(name, value, store.enforcement);
      if (!decl) return std::unexpected(std::move(decl.error()));
      store.classes.emplace(name, std::move(*decl));
    }
  }
  if (const Value* relationships = map.get("relationships")) {
    if (!relationships->is(ValueKind::Map)) return std::unexpected("ontology 'relationships' must be a map");
    for (const auto& [type, value] : relationships->as_map()) {
      auto decl = read_relationship(type, value, store.enforcement);
      if (!decl) return std::unexpected(std::move(decl.error()));
      store.relationships.emplace(type, std::move(*decl));
    }
  }
  if (auto ok = validate_ontology_document(store); !ok) return std::unexpected(std::move(ok.error()));
  return store;
}

// Only the conversion from text is done here; the rules are those of parse_ontology_document, so
// both forms of input give the same errors once the JSON is well formed. Empty text is not valid
// JSON and fails at the parse.
std::expected<OntologyStore, std::string> parse_ontology_json(std::string_view text) {
  // The last argument turns exceptions off, so malformed text comes back as a discarded value,
  // which the next test catches.
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) {
    // Parsed again for the reader's own message; the first pass keeps exceptions out of the common road.
    try {
      json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
      return std::unexpected("ontology JSON parse: " + std::string(e.what()));
    }
  }
  return parse_ontology_document(param::value_from_json(json));
}

// Works on a store instead of a document and changes nothing. The order matters: the class limit
// bounds the work of the chain walk, and the parent check runs before the walk that relies on it.
std::expected<void, std::string> validate_ontology_document(const OntologyStore& store) {
  if (store.closed_labels && store.classes.empty())
    return std::unexpected(
        "ontology 'closed_labels' needs at least one declared class: with none, every node label would be refused.");
  if (store.classes.size() > kMaxClasses)
    return std::unexpected("ontology declares " + std::to_string(store.classes.size()) +
                           " classes; the layer is for schema-level vocabularies (max " + std::to_string(kMaxClasses) +
                           "). Large taxonomies are data \u2014 model them as edges walked with `*1..` paths, declaring "
                           "that relationship `ancestry: true`. Do not reach for `transitive: true` there: it audits a "
                           "*stored* closure, so a parent-pointer taxonomy reports 100% violations.");
  // After this loop every is_a names a declared class other than itself. That leaves only longer
  // loops for the walk below to find, and gives the two simple mistakes clearer messages.
  for (const auto& [name, decl] : store.classes) {
    if (!decl.is_a) continue;
    if (!store.classes.contains(*decl.is_a))
      return std::unexpected("class '" + name + "': is_a target '" + *decl.is_a + "' is not a declared class");
    if (*decl.is_a == name) return std::unexpected("class '" + name + "': is_a itself");
  }
  for (const auto& [name, decl] : store.classes) {
    std::size_t steps = 0;
    auto current = store.classes.find(name);
    while (current != store.classes.end() && current->second.is_a) {
      // With n classes a chain without repeats takes at most n - 1 steps, so more than n steps
      // proves a cycle. For A to B to A the size is 2 and the third step is refused. The class
      // named may be one that merely leads into the cycle.
      if (++steps > store.classes.size()) return std::unexpected("class '" + name + "': is_a chain contains a cycle");
      current = store.classes.find(*current->second.is_a);
    }
  }
  for (const auto& [type, decl] : store.relationships) {
    // Only an empty name is refused. A domain or range that matches no declared class is accepted.
    if ((decl.domain && decl.domain->empty()) || (decl.range && decl.range->empty()))
      return std::unexpected("relationship '" + type + "': empty endpoint name");
    if (decl.transitive && decl.ancestry)
      return std::unexpected("relationship '" + type +
                             "': 'transitive' and 'ancestry' are mutually exclusive. 'transitive' audits a stored "
                             "closure \u2014 transitivity_violation flags every a\u2192b\u2192c with no stored a\u2192c "
                             "edge. 'ancestry' annotates a parent-pointer taxonomy walked with `*1..` and enrolls no "
                             "check. Declare one.");
    // This needs the complete set of classes, so it cannot be done while a relationship is being
    // read.
    for (const auto& [check, classes] : decl.exempt)
      for (const std::string& cls : classes)
        if (!store.classes.contains(cls))
          return std::unexpected("relationship '" + type + "': exempt['" + check + "'] names '" + cls +
                                 "', which is not a declared class. An exemption widens over the declared is_a forest, "
                                 "so a name outside it would silently exempt nothing \u2014 declare the class (abstract "
                                 "or concrete) first.");
    // Compared only when both bounds are given. Equal bounds pass and ask for an exact number:
    // {min: 2, max: 2} is accepted, {min: 3, max: 2} is refused.
    if (decl.cardinality && decl.cardinality->min && decl.cardinality->max &&
        *decl.cardinality->max < *decl.cardinality->min)
      return std::unexpected("relationship '" + type + "': cardinality min " + std::to_string(*decl.cardinality->min) +
                             " > max " + std::to_string(*decl.cardinality->max));
  }
  return {};
}

// Starts from the store's own serialized text and, where needed, adds the severities that this
// text leaves out, so that parse_ontology_document reads the same levels back.
std::expected<Value, std::string> ontology_show_document(const OntologyStore& store) {
  auto text = store.serialize();
  if (!text) return std::unexpected("ontology serialization: " + text.error());
  Value document = param::value_from_json(nlohmann::json::parse(*text, nullptr, false));
  // Under an advisory default nothing needs adding, because a declaration without a severity is
  // read back as advisory.
  if (store.enforcement == Enforcement::Advisory || !document.is(ValueKind::Map)) return document;
  // The stored form leaves an advisory severity out; under a stricter store default it must be written, or
  // the shown document declared again would give the declaration the store's severity.
  PropMap::Entries entries = std::move(document.as_map()).into_entries();
  for (auto& [member, value] : entries) {
    const bool classes = member == "classes";
    if ((!classes && member != "relationships") || !value.is(ValueKind::Map)) continue;
    // The entries are moved out, which leaves `value` without its contents until the map is
    // rebuilt below. The inner loop must therefore not leave early past that assignment.
    PropMap::Entries decls = std::move(value.as_map()).into_entries();
    for (auto& [name, decl] : decls) {
      if (!decl.is(ValueKind::Map)) continue;
      Enforcement severity = Enforcement::Advisory;
      if (classes) {
        if (const auto it = store.classes.find(name); it != store.classes.end()) severity = it->second.enforcement;
      } else if (const auto it = store.relationships.find(name); it != store.relationships.end()) {
        severity = it->second.enforcement;
      }
      // With a store at 'error' and class Person at 'advisory', this writes "advisory" for Person.
      // Without it, read_class would start Person from the document's 'error'.
      decl.as_map().insert("enforcement", Value::string(std::string(ontology::enforcement_name(severity))));
    }
    // Only the values were edited, not the names or their order, so the entries still meet the
    // sorted order that this call expects. Adding or renaming an entry in the loop would break
    // that.
    value = Value::map(PropMap::from_sorted_entries(std::move(decls)));
  }
  return Value::map(PropMap::from_sorted_entries(std::move(entries)));
}

}  // namespace tessel::graph::languages::cypher::procedures
