#pragma once

#include "hashing/flat_hash.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graph/schema/graph_config.hpp"
#include "graph/schema/index_keys.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/schema/build_records.hpp"
#include "graph/schema/constraint_declarations.hpp"
#include "graph/schema/property_type.hpp"
#include "graph/schema/schema_definition.hpp"
#include "graph/tables/property_shape.hpp"

namespace tessel::graph::dir_graph {

// What has been declared about a graph: its schema, the keys of its indexes, its constraints, the spatial,
// time-series and valid-time settings of its types and the instructions attached to it. Most of it is saved
// with the graph (marked persisted); the indexes themselves are rebuilt from the keys.
struct Catalog {
  std::optional<schema::SchemaDefinition> schema_definition;                        // owned, persisted
  std::vector<PropertyIndexKey> property_index_keys;                                // owned, persisted
  std::vector<CompositeIndexKey> composite_index_keys;                              // owned, persisted
  std::vector<PropertyIndexKey> range_index_keys;                                   // owned, persisted
  std::vector<CompositeIndexKey> unique_constraint_keys;                            // owned, persisted
  std::set<std::pair<std::string, std::string>> ddl_not_null_constraints;           // owned
  std::set<std::pair<std::string, std::string>> rel_ddl_not_null_constraints;       // owned
  schema::PropertyTypeConstraints ddl_property_type_constraints;                    // owned, persisted
  schema::PropertyTypeConstraints rel_ddl_property_type_constraints;                // owned, persisted
  schema::TypePropertyListSet ddl_unique_constraints;                               // owned, persisted
  schema::ConstraintNames constraint_names;                                         // owned, persisted
  tables::PropertyShapes property_shapes;                                           // owned, persisted
  hashing::FlatHashMap<std::string, SpatialConfig> spatial_configs;                  // owned
  hashing::FlatHashMap<std::string, TimeseriesConfig> timeseries_configs;            // owned, persisted
  features::temporal::ValidTimeRegistry valid_time_registry;                        // owned, persisted
  ValidTimeDefault valid_time_default;                                              // plain
  schema::TablePropertyMetas table_property_meta;                                   // owned, persisted
  hashing::FlatHashMap<std::string, std::string> graph_instructions;                 // owned
};

}  // namespace tessel::graph::dir_graph
