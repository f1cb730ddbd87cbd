#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "graph/dir_graph/held_record.hpp"
#include "graph/schema/graph_config.hpp"
#include "graph/schema/index_keys.hpp"
#include "graph/schema/property_type.hpp"
#include "graph/schema/schema_fwd.hpp"
#include "graph/tables/property_shape_fwd.hpp"
#include "hashing/flat_hash.hpp"

namespace tessel::graph::features::temporal {
struct ValidTimeRegistry;
}

namespace tessel::graph::dir_graph {

// The declarations' record (`catalog.hpp`), which only the container's own code opens.
struct Catalog;
class DirGraph;

// What has been declared about a graph, apart from its data: the schema, the keys of its indexes, its
// constraints, the spatial, time-series and valid-time settings of its types and its instructions. The graph
// container owns one and copies it with itself; code that only reads or records declarations takes this
// instead of the whole container, and includes this header instead of the container's.
//
// Its writes record what the caller has already checked against the data, so none of them fails; the
// writes that must also build an index, stamp a cache or tell a recording storage go through the container.
class GraphCatalogue {
 public:
  GraphCatalogue();
  // Out of line, beside the record's header: a copy copies every declaration.
  GraphCatalogue(const GraphCatalogue& other);
  GraphCatalogue(GraphCatalogue&& other);
  GraphCatalogue& operator=(const GraphCatalogue&) = delete;
  GraphCatalogue& operator=(GraphCatalogue&&) = delete;
  ~GraphCatalogue();

  // ---- the declared schema and the keys the indexes are built from ----
  const std::optional<schema::SchemaDefinition>& schema_definition() const noexcept;
  const std::vector<PropertyIndexKey>& property_index_keys() const noexcept;
  const std::vector<CompositeIndexKey>& composite_index_keys() const noexcept;
  const std::vector<PropertyIndexKey>& range_index_keys() const noexcept;
  const std::vector<CompositeIndexKey>& unique_constraint_keys() const noexcept;
  const tables::PropertyShapes& property_shapes() const noexcept;
  const schema::TablePropertyMetas& table_property_meta() const noexcept;
  // Keyed by the instruction's key; the empty key holds the graph's own instructions.
  const hashing::FlatHashMap<std::string, std::string>& graph_instructions() const noexcept;
  // Stores the text under the key (the empty key for the graph's own); an empty text removes the key's entry.
  void set_graph_instructions(std::string_view text, std::string_view key = {});

  // ---- the settings of the types ----
  const hashing::FlatHashMap<std::string, SpatialConfig>& spatial_configs() const noexcept;
  const hashing::FlatHashMap<std::string, TimeseriesConfig>& timeseries_configs() const noexcept;
  const features::temporal::ValidTimeRegistry& valid_time_registry() const noexcept;
  // The default the saved file records; the container's `active_valid_time_default()` is the one reads use now.
  const ValidTimeDefault& stored_valid_time_default() const noexcept;
  // Replaces the type's previous configuration whole.
  void set_timeseries_config(const std::string& type, TimeseriesConfig config);

  // ---- the constraints the schema statements declared ----
  const schema::PropertyTypeConstraints& ddl_property_type_constraints() const noexcept;
  const schema::PropertyTypeConstraints& rel_ddl_property_type_constraints() const noexcept;
  const std::set<std::pair<std::string, std::string>>& ddl_not_null_constraints() const noexcept;
  const std::set<std::pair<std::string, std::string>>& rel_ddl_not_null_constraints() const noexcept;
  const schema::TypePropertyListSet& ddl_unique_constraints() const noexcept;
  const schema::ConstraintNames& constraint_names() const noexcept;
  // The NOT NULL pairs from the first of the connection type on; callers stop at another type.
  std::vector<std::pair<std::string, std::string>> rel_not_null_constraints_of_type(
      std::string_view connection_type) const;
  bool connection_type_has_write_constraints(std::string_view connection_type) const;
  bool has_rel_not_null_constraint(std::string_view connection_type, std::string_view property) const;
  std::vector<std::tuple<std::string, std::string, schema::PropertyType>> rel_property_type_constraints() const;

  // A later declaration under the same name replaces the earlier one.
  void name_constraint(const std::string& name, schema::NamedConstraint constraint);
  void forget_constraint_name(std::string_view name);
  void declare_unique_constraint(CompositeIndexKey key);
  void declare_not_null_constraint(std::string_view type, std::string_view property);
  void declare_rel_not_null_constraint(std::string_view connection_type, std::string_view property);
  void declare_property_type_constraint(std::string_view type, std::string_view property,
                                        schema::PropertyType declared);
  void declare_rel_property_type_constraint(std::string_view connection_type, std::string_view property,
                                            schema::PropertyType declared);
  // False when the type had no declared type for the property; a type left with none loses its entry.
  bool drop_node_property_type_constraint(std::string_view type, std::string_view property);
  std::optional<schema::PropertyType> drop_rel_property_type_constraint(std::string_view connection_type,
                                                                        std::string_view property);
  bool drop_rel_not_null_constraint(std::string_view connection_type, std::string_view property);

 private:
  // The container keeps the record's other fields (index keys, registries) in step with its own parts, and
  // the builder opens it for the code that assembles a container.
  friend class DirGraph;
  friend class DirGraphBuilder;

  Catalog& operator*() noexcept { return *record_; }
  const Catalog& operator*() const noexcept { return *record_; }
  Catalog* operator->() noexcept { return record_.operator->(); }
  const Catalog* operator->() const noexcept { return record_.operator->(); }

  HeldRecord<Catalog> record_;
};

// The graph's catalogue, for a unit that holds the graph as `dir_graph_fwd.hpp` declares it and needs nothing
// else of it: such a unit includes this header and not the container's.
const GraphCatalogue& graph_catalogue(const DirGraph& graph) noexcept;
// The same catalogue, for the declarations that need no other part of the graph; owned by the graph and copied
// with it.
GraphCatalogue& graph_catalogue_for_write(DirGraph& graph) noexcept;

}  // namespace tessel::graph::dir_graph
