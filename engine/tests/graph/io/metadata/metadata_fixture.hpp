/*
 * Builds one fixed FileMetadata, filling simple members in place and assembling the nested schema,
 * ontology and configuration values as locals that are then copied in. The reader tests write it
 * out as JSON and cut, extend or damage the text. Several members describe the same types, chiefly
 * Person and KNOWS, so a renamed type or property has to be changed in each of them.
 */
#pragma once

#include "graph/io/metadata/file_metadata.hpp"

namespace tessel::graph::io::metadata::testing {

// A record in which every member holds something other than its default, with the shapes each kind of
// declaration takes: what a save of a richly declared graph would write.
inline FileMetadata full_record() {
  using namespace features::temporal;
  FileMetadata m;
  m.core_data_version = 4;
  m.library_version = "0.20.0";
  m.oldest_writer = "0.19.3";
  // The locals are copied when they are emplaced or assigned, so each must be complete before that
  // step; a later change to person or schema would not reach the record.
  schema::SchemaDefinition schema;
  schema::NodeSchemaDefinition person;
  person.required_fields = {"name"};
  person.optional_fields = {"age"};
  person.field_types = {{"age", "Integer"}, {"name", "String"}};
  person.primary_key = "name";
  person.unique = std::vector<std::vector<std::string>>{{"email"}};
  person.layer = "core";
  person.auto_timestamp = true;
  schema.node_schemas.emplace("Person", person);
  schema.node_schemas.emplace("Bare", schema::NodeSchemaDefinition{});
  schema::ConnectionSchemaDefinition knows;
  knows.source_type = "Person";
  knows.target_type = "Person";
  knows.cardinality = "many";
  knows.required_properties = {"since"};
  knows.property_types = {{"since", "Date"}};
  knows.auto_timestamp = false;
  schema.connection_schemas.emplace("KNOWS", knows);
  m.schema_definition = schema;
  m.property_index_keys = {{"Person", "name"}, {"City", "zip"}};
  m.composite_index_keys = {{"Person", {"first", "last"}}};
  m.range_index_keys = {{"Person", "age"}};
  m.unique_constraint_keys = {{"Person", {"email"}}};
  // These names cover a node and a relationship constraint. They repeat rules that also stand
  // without a name in the unique and not-null members around them, Person by email and KNOWS by
  // since.
  m.constraint_names = {{"person_email", {schema::ConstraintKind::Unique, schema::ConstraintEntity::Node, "Person", {"email"}}},
                        {"knows_since", {schema::ConstraintKind::NotNull, schema::ConstraintEntity::Relationship, "KNOWS", {"since"}}}};
  m.ddl_unique_constraints = {{"Person", {"email"}}};
  m.ddl_not_null_constraints = {{"Person", "name"}};
  m.ddl_property_type_constraints = {{"Person", {{"age", schema::PropertyType::Integer}}}};
  m.rel_ddl_not_null_constraints = {{"KNOWS", "since"}};
  m.rel_ddl_property_type_constraints = {{"KNOWS", {{"since", schema::PropertyType::Date}}}};
  m.node_type_metadata = {{"Person", {{"age", "Int64"}, {"name", "String"}}}};
  dir_graph::ConnectionTypeInfo info;
  info.source_types = {"Person", "Bot"};
  info.target_types = {"Person"};
  info.property_types = {{"since", "Date"}};
  m.connection_type_metadata.emplace("KNOWS", info);
  m.id_field_aliases = {{"Person", "ssn"}};
  m.title_field_aliases = {{"Person", "name"}};
  m.auto_vacuum_threshold = 0.25;
  m.storage_mode = "mapped";
  m.parent_types = {{"Employee", "Person"}};
  ontology::OntologyStore store;
  store.closed_labels = true;
  store.enforcement = ontology::Enforcement::Warn;
  ontology::ClassDecl agent;
  agent.abstract = true;
  agent.description = "acts";
  store.classes.emplace("Agent", agent);
  ontology::ClassDecl human;
  human.is_a = "Agent";
  human.required_properties = {"name"};
  human.property_types = {{"name", "String"}};
  human.enforcement = ontology::Enforcement::Error;
  // Three levels of enforcement differ here: Warn for the store, Error for the class and Advisory
  // for one rule of it. A reader that mixed up the levels would give a visibly different record.
  human.enforcement_overrides = {{"required_properties", ontology::Enforcement::Advisory}};
  human.by = "kind";
  store.classes.emplace("Human", human);
  ontology::RelationshipDecl owns;
  owns.domain = "Human";
  owns.range = "Agent";
  owns.cardinality = ontology::CardinalityDecl{std::nullopt, 3};
  owns.inverse_name = "OWNED_BY";
  owns.inverse_enforced = true;
  owns.required = true;
  owns.transitive = true;
  owns.ancestry = true;
  owns.symmetric = true;
  owns.enforcement = ontology::Enforcement::Error;
  owns.enforcement_overrides = {{"cardinality", ontology::Enforcement::Warn}};
  owns.exempt = {{"required", {"Agent"}}};
  store.relationships.emplace("OWNS", owns);
  m.ontology = store;
  m.managed_labels = {{"Agent", dir_graph::ManagedLabelMode::Closed}, {"Human", dir_graph::ManagedLabelMode::Open}};
  m.table_property_meta = {{"sales", {{"region", "amount"}, {{"amount", "Float64"}, {"region", "String"}}, {"amount"}}}};
  // The key comes from property_shape_key, so this record does not depend on how type and property
  // are joined.
  m.property_shapes.emplace(tables::property_shape_key("Person", "tags"),
                            tables::PropertyShape::list(tables::PropertyShape::scalar(tables::ShapeScalar::String)));
  m.graph_instructions = {{"", "Start at Person."}};
  m.build_info = schema::BuildInfo{{{schema::DiagnosticGroup::Stubs, 2}, {schema::DiagnosticGroup::Cosmetic, 1}},
                                   {{schema::DiagnosticGroup::Stubs, "stubs_vivified", "2 stubs"}}};
  m.valid_time_default = "2024-02-29";
  m.source_root = "/src/tree";
  // The largest u64, 2^64 - 1, which survives only if it is never held as a double.
  m.source_fingerprint = 18446744073709551615ULL;
  m.source_dialect = "python";
  m.source_build_version = "0.2.31";
  m.source_options = "--no-tests";
  m.user_schema_version = 7;
  m.checkpoint_lsn = 42;
  m.cdc_handoff = dir_graph::CdcHandoff{3, 99};
  dir_graph::SpatialConfig place;
  place.location = std::pair<std::string, std::string>("lat", "lon");
  place.geometry = "wkt";
  place.points = {{"entrance", {"e_lat", "e_lon"}}};
  place.shapes = {{"outline", "outline_wkt"}};
  m.spatial_configs = {{"Place", place}, {"Empty", dir_graph::SpatialConfig{}}};
  m.timeseries_configs = {{"Sensor", {"month", {"output", "flow"}, {{"output", "MU"}}, "sum"}}};
  // Both configurations are filled by position, so the order of the fields in TemporalConfig
  // matters. The first leaves the two optional fields empty and the second sets both.
  TemporalConfig employment{"start", "end", ValidityConvention::HalfOpen, std::nullopt, std::nullopt};
  TemporalConfig keyed{"from", "to", ValidityConvention::Closed, "Person", EmptyWhen::ToBeforeFrom};
  m.temporal_node_configs = {{"Job", employment}};
  m.temporal_edge_configs = {{"KNOWS", {keyed}}};
  // Restates the Job and KNOWS configurations above as declarations, with the same bounds and
  // conventions. The last field is the count of abutting rows, 5 for Job and none for KNOWS.
  m.temporal_declarations = {
      {DeclarationKind::Node, "Job", std::nullopt, "start", "end", ValidityConvention::HalfOpen, std::nullopt, 5},
      {DeclarationKind::Relationship, "KNOWS", "Person", "from", "to", ValidityConvention::Closed,
       EmptyWhen::ToBeforeFrom, std::nullopt}};
  m.timeseries_data_version = 2;
  m.topology_compressed_size = 1000;
  m.column_sections = {{"Person", 512, 41, {{"line", "int64"}, {"name", "string"}}}};
  // The eight sizes from here on are 1 to 8, all different, so a value read into a neighbour's
  // place shows up in a comparison.
  m.embeddings_compressed_size = 1;
  m.edge_embeddings_compressed_size = 2;
  m.timeseries_compressed_size = 3;
  m.secondary_labels_compressed_size = 4;
  m.vector_index_compressed_size = 5;
  m.text_index_compressed_size = 6;
  m.edge_vector_index_compressed_size = 7;
  m.edge_text_index_compressed_size = 8;
  // The first digest is 2^32 - 1, the largest u32; the refusal table shows that one more is
  // refused.
  m.section_digests = {{"topology", 4294967295u}, {"columns:Person", 17}};
  // The count agrees with the triples below: 2 from Bot and 10 from Person make the 12 KNOWS
  // edges.
  m.edge_type_counts = EdgeTypeCounts{{"KNOWS", 12}};
  m.type_connectivity = std::vector<ConnectivityTriple>{{"Bot", "KNOWS", "Person", 2}, {"Person", "KNOWS", "Person", 10}};
  return m;
}

}  // namespace tessel::graph::io::metadata::testing
