/*
 * Turns a CALL of a shared embedding or text-index name, in place, into the name of the node or
 * the relationship procedure. The routing function finds the family and suffix in a fixed table,
 * reads the entity from the arguments, and asks the caller's key sources which keys each of the
 * two procedures accepts. Name and arguments are written only after the last check has passed, so
 * a failed call leaves both as they were.
 */
#include "graph/languages/cypher/parser/procedure_routing.hpp"

#include <algorithm>
#include <array>

#include "graph/languages/cypher/ascii_words.hpp"

namespace tessel::graph::languages::cypher {

namespace {

// One shared name prefix with its two targets. Prefixes and suffixes are in lower case because
// they are compared with the lowered name. The member pointers select which source in the caller's
// RouteKeySources answers for each target.
struct RouteFamily {
  std::string_view router_prefix;
  std::string_view node_prefix;
  std::string_view relationship_prefix;
  std::vector<std::string_view> suffixes;
  ProcedureKeySource RouteKeySources::*node_keys;
  ProcedureKeySource RouteKeySources::*relationship_keys;
};

const std::array<RouteFamily, 2>& route_families() {
  static const std::array<RouteFamily, 2> families{
      RouteFamily{"db.embeddings.",
                  "db.node_embeddings.",
                  "db.relationship_embeddings.",
                  {"set", "embed", "remove", "drop", "list", "build_index", "refresh_index", "drop_index", "query"},
                  &RouteKeySources::node_embeddings,
                  &RouteKeySources::relationship_embeddings},
      RouteFamily{"db.text_index.",
                  "db.node_text_index.",
                  "db.relationship_text_index.",
                  {"build", "refresh", "drop", "list"},
                  &RouteKeySources::node_text_index,
                  &RouteKeySources::relationship_text_index},
  };
  return families;
}

// An unset std::function would throw when called, so it is answered with an empty list first.
std::vector<std::string> keys_of(const ProcedureKeySource& source, const std::string& full_name) {
  if (!source) return {};
  return source(full_name);
}

bool contains(const std::vector<std::string>& keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

std::expected<void, std::string> route_procedure_name(std::string& name, PropertyList& parameters,
                                                      const RouteKeySources& keys) {
  // Shorter than either router prefix: not a routed name.
  if (name.size() < 14) return {};
  // `suffix` becomes a view into this string, so the string must live until the target name is
  // built.
  const std::string lower = ascii_lowered(name);
  const RouteFamily* family = nullptr;
  std::string_view suffix;
  for (const RouteFamily& f : route_families()) {
    if (!lower.starts_with(f.router_prefix)) continue;
    const std::string_view rest = std::string_view(lower).substr(f.router_prefix.size());
    if (std::find(f.suffixes.begin(), f.suffixes.end(), rest) != f.suffixes.end()) {
      family = &f;
      suffix = rest;
    }
    // The two router prefixes exclude each other, so once one has matched, an unknown suffix ends
    // the search and the name stays as written.
    break;
  }
  if (family == nullptr) return {};
  const std::string router_name = std::string(family->router_prefix) + std::string(suffix);

  // Without an `entity` argument the call goes to the node procedure: `db.embeddings.set` becomes
  // `db.node_embeddings.set`.
  bool relationship = false;
  auto entity = std::find_if(parameters.begin(), parameters.end(), [](const auto& p) { return p.first == "entity"; });
  if (entity != parameters.end()) {
    const auto* literal = entity->second.as<expr::Literal>();
    const bool text = literal != nullptr && literal->value.is(datatypes::ValueKind::String);
    if (!text || (literal->value.as_string() != "node" && literal->value.as_string() != "relationship")) {
      return std::unexpected("CALL " + router_name +
                             ": 'entity' must be the string literal 'node' or 'relationship' (omit it for 'node'); "
                             "the route is chosen before any parameter is bound");
    }
    relationship = literal->value.as_string() == "relationship";
  }

  const std::string_view target_prefix = relationship ? family->relationship_prefix : family->node_prefix;
  const std::string_view other_prefix = relationship ? family->node_prefix : family->relationship_prefix;
  const std::string target = std::string(target_prefix) + std::string(suffix);
  const std::vector<std::string> own = keys_of(keys.*(relationship ? family->relationship_keys : family->node_keys),
                                               target);
  const std::vector<std::string> other =
      keys_of(keys.*(relationship ? family->node_keys : family->relationship_keys),
              std::string(other_prefix) + std::string(suffix));
  for (const auto& [key, value] : parameters) {
    // Only a key that the other procedure alone accepts is refused. One that both accept passes,
    // and one that neither knows is left in place.
    if (key == "entity" || contains(own, key) || !contains(other, key)) continue;
    return std::unexpected("CALL " + router_name + ": `" + key + "` belongs to entity:'" +
                           (relationship ? "node" : "relationship") + "'; this call routes to entity:'" +
                           (relationship ? "relationship" : "node") + "' (" + target + ")");
  }
  // Erased after the loop, which still iterates over the list; the target procedure never sees
  // `entity`.
  if (entity != parameters.end()) parameters.erase(entity);
  name = target;
  return {};
}

}  // namespace tessel::graph::languages::cypher
