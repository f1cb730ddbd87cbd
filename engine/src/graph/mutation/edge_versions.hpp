#pragma once

#include "hashing/flat_hash.hpp"

#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/features/temporal/valid_interval.hpp"
#include "graph/mutation/duplicate_rows.hpp"
#include "graph/mutation/endpoint_resolution.hpp"
#include "graph/storage/indices.hpp"

namespace tessel::graph::mutation {

// A stored edge's properties: the first non-Null value of each key, in stored order.
EdgeProperties stored_edge_properties(const storage::EdgeRecord& record);

// The properties that bound the validity of a connection type's edges: the from-fields in declaration
// order (repeats left out), and every from-field and to-field.
struct ValidTimeKeys {
  std::vector<storage::InternedKey> valid_from;
  std::vector<storage::InternedKey> all;
};

// The keys of the connection type's valid-time declarations; none when the type declares no validity interval.
std::optional<ValidTimeKeys> connection_valid_time_keys(const dir_graph::DirGraph& graph,
                                                        std::string_view connection_type);

// Decides which rows of a load on a connection type with a validity interval are new versions. The edges
// between two nodes form groups by validity start (the value of the first from-field an edge holds with a
// non-Null value, as an instant where it converts to one). A row is a new version unless an edge of its
// group, stored or admitted earlier in the load, holds exactly its properties, compared in their canonical
// form: Null values and (when the type stamps them) the provenance keys left out, valid-time values as
// instants, other values in their valid-time comparison form. A date never equals a date-time.
//
// Reads the graph only; the caller writes the admitted rows as new edges before the graph changes again.
class EdgeVersions {
 public:
  EdgeVersions(ValidTimeKeys keys, bool ignores_provenance_keys);

  // Whether the row is a new version; a new version joins its group, so a later identical row is not.
  bool admit(const dir_graph::DirGraph& graph, storage::InternedKey connection_type, EndpointHandle source,
             EndpointHandle target, const EdgeProperties& values);

 private:
  // A value as the comparison sees it: an instant, or a plain value.
  using Comparable = std::variant<features::temporal::ValidInstant, datatypes::Value>;
  struct Start {
    storage::InternedKey key;
    Comparable value;
  };
  using Canonical = std::vector<std::pair<storage::InternedKey, Comparable>>;
  struct Version {
    std::optional<Start> start;
    std::optional<storage::EdgeIndex> stored;  // a stored edge whose canonical list is built when first needed
    std::optional<Canonical> canonical;
  };
  struct PairHash {
    std::size_t operator()(const std::pair<EndpointHandle, EndpointHandle>& p) const noexcept;
  };

  std::optional<Start> start_of(const EdgeProperties& properties) const;
  Canonical canonical_of(const EdgeProperties& properties) const;
  std::vector<Version>& group(const dir_graph::DirGraph& graph, storage::InternedKey connection_type,
                              EndpointHandle source, EndpointHandle target);

  static bool same(const Comparable& a, const Comparable& b);
  static bool same_start(const std::optional<Start>& a, const std::optional<Start>& b);

  ValidTimeKeys keys_;
  bool ignores_provenance_keys_ = false;
  hashing::FlatHashMap<std::pair<EndpointHandle, EndpointHandle>, std::vector<Version>, PairHash> groups_;
};

}  // namespace tessel::graph::mutation
