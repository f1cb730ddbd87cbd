/*
 * Decides, for connection types with a validity interval, whether a row is a new version or
 * repeats one that exists. admit gathers the versions between the row's two endpoints, compares
 * validity starts first and full property sets second, and remembers each accepted row so that
 * later rows are checked against it too. Stored edges join a group the first time their endpoint
 * pair is asked for. Values are brought to a comparable form before comparison, with validity
 * bounds turned into instants where possible.
 */
#include "graph/mutation/edge_versions.hpp"

#include <absl/hash/hash.h>

#include <algorithm>
#include <array>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/features/temporal/comparison_form.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::Value;
using features::temporal::ValidInstant;
using storage::InternedKey;

// The audit properties a stamping type writes on every load; they never tell two versions apart.
constexpr std::array<InternedKey, 3> kProvenanceKeys{InternedKey::from_name("updated_at"),
                                                     InternedKey::from_name("git_sha"),
                                                     InternedKey::from_name("modified_by")};

bool contains(const std::vector<InternedKey>& keys, InternedKey key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

const Value* first_value(const EdgeProperties& properties, InternedKey key) {
  for (const auto& [k, value] : properties) {
    if (k == key) return &value;
  }
  return nullptr;
}

}  // namespace

// Reduces a stored record to one non-Null value per key, the first one found: {a:Null, a:1, a:2}
// becomes {a:1}.
EdgeProperties stored_edge_properties(const storage::EdgeRecord& record) {
  EdgeProperties out;
  for (const auto& [key, value] : record.properties) {
    if (value.is_null()) continue;
    if (std::none_of(out.begin(), out.end(), [&](const auto& pair) { return pair.first == key; })) {
      out.emplace_back(key, value);
    }
  }
  return out;
}

std::optional<ValidTimeKeys> connection_valid_time_keys(const dir_graph::DirGraph& graph,
                                                        std::string_view connection_type) {
  const auto& declared = graph_catalogue(graph).valid_time_registry().relationships;
  const auto it = declared.find(connection_type);
  // No declaration and an empty one both give nullopt, which makes the edge writer fall back to
  // its conflict mode.
  if (it == declared.end() || it->second.empty()) return std::nullopt;
  ValidTimeKeys keys;
  for (const features::temporal::TemporalConfig& config : it->second) {
    const InternedKey from = InternedKey::from_name(config.valid_from);
    const InternedKey to = InternedKey::from_name(config.valid_to);
    // Several declarations may share a key. Duplicates are dropped while declaration order is
    // kept, because start_of takes the first start key that has a value.
    if (!contains(keys.valid_from, from)) keys.valid_from.push_back(from);
    for (const InternedKey key : {from, to}) {
      if (!contains(keys.all, key)) keys.all.push_back(key);
    }
  }
  return keys;
}

std::size_t EdgeVersions::PairHash::operator()(const std::pair<EndpointHandle, EndpointHandle>& p) const noexcept {
  return absl::HashOf(p.first, p.second);
}

EdgeVersions::EdgeVersions(ValidTimeKeys keys, bool ignores_provenance_keys)
    : keys_(std::move(keys)), ignores_provenance_keys_(ignores_provenance_keys) {}

// Values of different form never match, so a bound that became an instant differs from one left as
// a plain value. A date and a date-time at the same instant differ as well.
bool EdgeVersions::same(const Comparable& a, const Comparable& b) {
  if (a.index() != b.index()) return false;
  if (const auto* instant = std::get_if<ValidInstant>(&a)) {
    const ValidInstant& other = std::get<ValidInstant>(b);
    return instant->is_date == other.is_date && instant->at == other.at;
  }
  return std::get<Value>(a) == std::get<Value>(b);
}

bool EdgeVersions::same_start(const std::optional<Start>& a, const std::optional<Start>& b) {
  // Two versions without a start match each other, but neither matches one that has a start.
  if (!a || !b) return !a && !b;
  // The key takes part, so equal instants held under two different start properties are different
  // starts.
  return a->key == b->key && same(a->value, b->value);
}

std::optional<EdgeVersions::Start> EdgeVersions::start_of(const EdgeProperties& properties) const {
  for (const InternedKey key : keys_.valid_from) {
    const Value* value = first_value(properties, key);
    if (value == nullptr || value->is_null()) continue;
    if (const auto instant = features::temporal::value_to_instant(*value)) return Start{key, *instant};
    // A start that cannot be read as an instant is still a start and is compared as the plain
    // value.
    return Start{key, *value};
  }
  return std::nullopt;
}

// Builds the form in which two property sets are compared: Nulls are dropped and the first
// non-Null value of a key wins, as in stored_edge_properties, so rows and stored edges are treated
// alike.
EdgeVersions::Canonical EdgeVersions::canonical_of(const EdgeProperties& properties) const {
  Canonical out;
  out.reserve(properties.size());
  for (const auto& [key, value] : properties) {
    if (value.is_null()) continue;
    if (std::any_of(out.begin(), out.end(), [&](const auto& entry) { return entry.first == key; })) continue;
    // On a stamping batch these keys would make each load look new. Without stamping they are
    // ordinary properties and do tell versions apart.
    if (ignores_provenance_keys_ &&
        std::find(kProvenanceKeys.begin(), kProvenanceKeys.end(), key) != kProvenanceKeys.end()) {
      continue;
    }
    if (contains(keys_.all, key)) {
      if (const auto instant = features::temporal::value_to_instant(value)) {
        out.emplace_back(key, *instant);
        continue;
      }
      out.emplace_back(key, value);
      continue;
    }
    out.emplace_back(key, features::temporal::normalise_value_for_comparison(value));
  }
  // Sorting by key lets admit compare position by position, whatever order the columns or the
  // stored properties had.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

std::vector<EdgeVersions::Version>& EdgeVersions::group(const dir_graph::DirGraph& graph,
                                                        InternedKey connection_type, EndpointHandle source,
                                                        EndpointHandle target) {
  const auto [it, inserted] = groups_.try_emplace(std::pair{source, target});
  // The stored edges are read once per pair, when the group is first inserted. Pending endpoints
  // have no node in the graph yet, so their group starts empty.
  if (!inserted || source >= kPendingEndpoint || target >= kPendingEndpoint) return it->second;
  // First row between two stored nodes: the stored edges of the type between them join the groups.
  auto edges = storage::storage_edges_connecting(graph_backend(graph), static_cast<storage::NodeIndex>(source),
                                                 static_cast<storage::NodeIndex>(target));
  while (const auto edge = edges.next()) {
    if (edge->connection_type != connection_type) continue;
    const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(graph), edge->index);
    if (record == nullptr) continue;
    // Only the start is worked out now; the full comparable form waits until a row with the same
    // start needs it.
    it->second.push_back({start_of(stored_edge_properties(*record)), edge->index, std::nullopt});
  }
  return it->second;
}

bool EdgeVersions::admit(const dir_graph::DirGraph& graph, InternedKey connection_type, EndpointHandle source,
                         EndpointHandle target, const EdgeProperties& values) {
  std::vector<Version>& versions = group(graph, connection_type, source, target);
  const std::optional<Start> start = start_of(values);
  const Canonical canonical = canonical_of(values);
  const auto equal = [&](const Canonical& other) {
    if (other.size() != canonical.size()) return false;
    for (std::size_t i = 0; i < other.size(); ++i) {
      if (other[i].first != canonical[i].first || !same(other[i].second, canonical[i].second)) return false;
    }
    return true;
  };
  for (Version& version : versions) {
    // Versions with another start are passed over without reading their properties.
    if (!same_start(version.start, start)) continue;
    // Only versions taken from storage lack this form, since accepted rows are added with it
    // filled in, so reading version.stored here is valid. The result is kept for later rows, and a
    // record that is gone compares as having no properties.
    if (!version.canonical) {
      const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(graph), *version.stored);
      version.canonical = canonical_of(record ? stored_edge_properties(*record) : EdgeProperties{});
    }
    if (equal(*version.canonical)) return false;
  }
  // Suppose an edge starting 2020-01-01 with weight 5 is stored. A row with the same start and
  // weight 5 is refused, one with weight 6 is added here, and a second row with weight 6 is
  // refused against that entry.
  versions.push_back({start, std::nullopt, canonical});
  return true;
}

}  // namespace tessel::graph::mutation
