/*
 * Takes metadata records through JSON text into a graph and checks what the graph then declares.
 * The install helper writes a record, parses it and applies it to an empty container, so those
 * tests see what survives the text and not just the struct in memory. Lines about dropped
 * constraints go to a notices stream, whose whole content the scrub tests compare. The closing
 * tests need no graph: they work on a record alone, resolving its storage mode and filling in
 * section sizes and digests.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/graph_provenance.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/provenance.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/io/metadata/file_metadata.hpp"
#include "graph/io/metadata/provenance_scrub.hpp"
#include "graph/schema/constraint_declarations.hpp"
#include "graph/schema/schema_definition.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/tables/property_shape.hpp"
#include "metadata_fixture.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::io::metadata {
namespace {

using dir_graph::DirGraph;

// A loaded graph: the record read back from text, installed into a new container.
DirGraph install(const FileMetadata& record, std::ostream& notices, bool derive = true) {
  // Goes through the pretty form; the test on stale counts below uses the compact one, so both
  // texts are applied in this suite.
  auto read = parse_file_metadata_json(write_file_metadata_json_pretty(record));
  EXPECT_TRUE(read.has_value()) << read.error().text();
  DirGraph graph = DirGraph::new_empty();
  // The record is moved in and used up, so a test that installs twice gets a fresh parse each
  // time. derive decides whether missing connectivity may be worked out from the counts.
  apply_file_metadata(std::move(*read), graph, derive, notices);
  return graph;
}

// Full circle: record to text, text to graph, and graph to a second record that must equal the
// first.
TEST(ApplyFileMetadata, DeclarationsOfEveryKindSurviveASaveAndLoad) {
  std::ostringstream notices;
  const FileMetadata saved = testing::full_record();
  DirGraph graph = install(saved, notices);
  // Nothing in the full record is dropped at load, so silence is part of the expectation.
  EXPECT_EQ(notices.str(), "");

  // The data version is passed in by the caller, so it is taken from the saved record to make the
  // two comparable.
  FileMetadata again = build_file_metadata(graph, saved.core_data_version);
  // What the file writer, not the graph, puts into a record.
  EXPECT_EQ(again.storage_mode, std::nullopt);
  // Not among the members copied below, so the graph has to have carried it through the load by
  // itself.
  EXPECT_EQ(again.oldest_writer, "0.19.3");
  // From here to the digests, values that belong to a written file are copied over, so the
  // comparison at the end covers every other member. A newly added member that the graph does not
  // give back will fail there.
  again.storage_mode = saved.storage_mode;
  again.topology_compressed_size = saved.topology_compressed_size;
  again.column_sections = saved.column_sections;
  again.embeddings_compressed_size = saved.embeddings_compressed_size;
  again.edge_embeddings_compressed_size = saved.edge_embeddings_compressed_size;
  again.timeseries_compressed_size = saved.timeseries_compressed_size;
  again.secondary_labels_compressed_size = saved.secondary_labels_compressed_size;
  again.vector_index_compressed_size = saved.vector_index_compressed_size;
  again.text_index_compressed_size = saved.text_index_compressed_size;
  again.edge_vector_index_compressed_size = saved.edge_vector_index_compressed_size;
  again.edge_text_index_compressed_size = saved.edge_text_index_compressed_size;
  again.section_digests = saved.section_digests;
  EXPECT_EQ(again, saved);
}

// Looks at tables held beside the declarations, which a comparison of records would not show to be
// ready for use.
TEST(ApplyFileMetadata, RebuildsTheGateTablesAndConnectionStatistics) {
  std::ostringstream notices;
  DirGraph graph = install(testing::full_record(), notices);
  // OWNS declares transaction-end checks (required, inverse, symmetric, transitive).
  EXPECT_TRUE(dir_graph::ontology_deferred_checks(graph));
  EXPECT_TRUE(dir_graph::ontology_edge_gate_on(graph));
  // An ASSERT, as the next line dereferences the counts.
  ASSERT_TRUE(dir_graph::has_edge_type_counts(graph));
  EXPECT_EQ(*dir_graph::edge_type_counts(graph), (EdgeTypeCounts{{"KNOWS", 12}}));
  EXPECT_EQ(dir_graph::type_connectivity(graph), testing::full_record().type_connectivity);
  EXPECT_EQ(dir_graph::graph_catalogue(graph).stored_valid_time_default().kind, dir_graph::ValidTimeDefault::Kind::Date);
  // The active default must follow the stored one straight after a load, before anything else has
  // set it.
  EXPECT_EQ(dir_graph::graph_active_valid_time_default(graph),
            dir_graph::graph_catalogue(graph).stored_valid_time_default());
  // The revision is compared with this build's constant, not with a value taken from the record.
  EXPECT_EQ(dir_graph::graph_provenance(graph).writer_versions.format_revision, dir_graph::kFormatRevision);
  EXPECT_EQ(dir_graph::graph_catalogue(graph).valid_time_registry().abutting_rows.at("Job"), 5u);
}

// Tries the three combinations that matter: counts with derivation, counts without it, and no
// counts at all.
TEST(ApplyFileMetadata, DerivesConnectivityFromTheCountsWhenTheRecordHasNone) {
  FileMetadata record = testing::full_record();
  record.type_connectivity.reset();
  std::ostringstream notices;
  DirGraph graph = install(record, notices);
  // The counts hold a single number for KNOWS, 12, and say nothing of how it divides between
  // endpoint types. Both triples therefore carry the full 12, so the derived counts must not be
  // added up to get a total.
  EXPECT_EQ(dir_graph::type_connectivity(graph), (std::vector<ConnectivityTriple>{{"Bot", "KNOWS", "Person", 12},
                                                                         {"Person", "KNOWS", "Person", 12}}));
  // With derive off the connectivity stays absent although the counts are there.
  DirGraph not_derived = install(record, notices, false);
  EXPECT_FALSE(dir_graph::has_type_connectivity(not_derived));
  record.edge_type_counts.reset();
  // With nothing to derive from, the connectivity is absent and not an empty list, so a reader can
  // tell unknown from none.
  EXPECT_FALSE(dir_graph::has_type_connectivity(install(record, notices)));
}

// Builds its graph by hand, because install always starts from an empty one and the staleness
// shows only against a graph that has edges.
TEST(ApplyFileMetadata, ZeroCountsOverAGraphWithEdgesAreStaleAndDerivedAgain) {
  FileMetadata record = testing::full_record();
  // One triple that claims zero KNOWS relationships, while edge_type_counts in the same record
  // still says 12.
  record.type_connectivity = std::vector<ConnectivityTriple>{{"Person", "KNOWS", "Person", 0}};
  auto read = parse_file_metadata_json(write_file_metadata_json_compact(record).value());
  ASSERT_TRUE(read.has_value());
  DirGraph graph = DirGraph::new_empty();
  storage::NodeRecord node;
  node.node_type = graph_intern(graph, "Person");
  // A single node with a relationship to itself is the smallest graph that holds an edge.
  const dir_graph::NodeIndex a = storage::storage_add_node(graph_backend_for_write(graph), node);
  storage::EdgeRecord edge;
  edge.connection_type = graph_intern(graph, "KNOWS");
  storage::storage_add_edge(graph_backend_for_write(graph), a, a, std::move(edge));
  std::ostringstream notices;
  // The edge has to be in place by now, since the recorded zero is judged against the graph as it
  // stands during this call.
  apply_file_metadata(std::move(*read), graph, true, notices);
  EXPECT_EQ(dir_graph::type_connectivity(graph)->size(), 2u);
  // The graph holds one relationship, yet the count is 12: the numbers come from the recorded
  // edge_type_counts and not from counting edges. The recorded triple is replaced, not added to.
  EXPECT_EQ(dir_graph::type_connectivity(graph)->front().count, 12u);
}

TEST(ApplyFileMetadata, DegenerateTitleAliasesAreRemoved) {
  FileMetadata record;
  record.id_field_aliases = {{"A", "code"}};
  // A's title alias names the same field as its id alias, and B's names "id" itself, so both go.
  // C's "label" clashes with neither and stays.
  record.title_field_aliases = {{"A", "code"}, {"B", "id"}, {"C", "label"}};
  std::ostringstream notices;
  DirGraph graph = install(record, notices);
  EXPECT_EQ(*graph_title_field_aliases(graph), (TypeNameMapping{{"C", "label"}}));
  // The clash is settled on the title side only; the id alias of A is kept.
  EXPECT_EQ(*graph_id_field_aliases(graph), (TypeNameMapping{{"A", "code"}}));
}

// Installs one record twice, first with the configuration maps alone and then with declarations
// added, to show which source the registry is built from.
TEST(ApplyFileMetadata, DeclarationsRebuildValidTimeAloneAndOlderRecordsUseTheMaps) {
  using namespace features::temporal;
  FileMetadata record;
  // With no declarations in the record, this map is what fills the registry.
  record.temporal_node_configs = {{"Old", TemporalConfig{"a", "b", ValidityConvention::Closed, std::nullopt, std::nullopt}}};
  TemporalConfig closed{"f", "t", ValidityConvention::Closed, std::nullopt, std::nullopt};
  TemporalConfig half_open{"f", "t", ValidityConvention::HalfOpen, std::nullopt, std::nullopt};
  // Two configurations that differ in convention alone, and a type with an empty list.
  record.temporal_edge_configs = {{"R", {closed, half_open}}, {"Empty", {}}};
  std::ostringstream notices;
  DirGraph older = install(record, notices);
  EXPECT_EQ(dir_graph::graph_catalogue(older).valid_time_registry().nodes.at("Old"),
            (TemporalConfig{"a", "b", ValidityConvention::Closed, std::nullopt, std::nullopt}));
  // The same bounds under another convention count as the same configuration here.
  EXPECT_EQ(dir_graph::graph_catalogue(older).valid_time_registry().relationships.at("R"),
            std::vector<TemporalConfig>{closed});
  // An empty list leaves no entry behind, so finding a type in the registry means it has a
  // configuration.
  EXPECT_FALSE(dir_graph::graph_catalogue(older).valid_time_registry().relationships.contains("Empty"));

  // The maps stay set in the record, but once declarations are present they are not consulted. The
  // third entry repeats the first and adds nothing; the second differs in convention and is kept,
  // unlike under the maps. So three declarations for R give two configurations.
  record.temporal_declarations = {
      {DeclarationKind::Relationship, "R", std::nullopt, "f", "t", ValidityConvention::Closed, std::nullopt, std::nullopt},
      {DeclarationKind::Relationship, "R", std::nullopt, "f", "t", ValidityConvention::HalfOpen, std::nullopt, 2},
      {DeclarationKind::Relationship, "R", std::nullopt, "f", "t", ValidityConvention::Closed, std::nullopt, std::nullopt},
      {DeclarationKind::Node, "N", "ignored", "x", "y", ValidityConvention::Closed, std::nullopt, std::nullopt}};
  DirGraph declared = install(record, notices);
  // "Old" is still in the record's map, so its absence here shows that maps and declarations are
  // not merged.
  EXPECT_FALSE(dir_graph::graph_catalogue(declared).valid_time_registry().nodes.contains("Old"));
  EXPECT_EQ(dir_graph::graph_catalogue(declared).valid_time_registry().relationships.at("R"),
            (std::vector<TemporalConfig>{closed, half_open}));
  // The source type "ignored" given for a node declaration does not reach the registry.
  EXPECT_EQ(dir_graph::graph_catalogue(declared).valid_time_registry().nodes.at("N").source_type, std::nullopt);
  // Only the second declaration of R carries a number; the two without one neither clear it nor
  // change it.
  EXPECT_EQ(dir_graph::graph_catalogue(declared).valid_time_registry().abutting_rows.at("R"), 2u);
}

// A recorded text, or none, and the kind of default it must load as.
struct DefaultCase {
  std::string name;
  std::optional<std::string> text;
  dir_graph::ValidTimeDefault::Kind kind;
};

// Makes a failing case print its name.
void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.name; }

class ValidTimeDefaultAtLoad : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(ValidTimeDefaultAtLoad, ParsesOrFallsBackToToday) {
  FileMetadata record;
  record.valid_time_default = GetParam().text;
  std::ostringstream notices;
  // The graph is a temporary that lives to the end of the full expression, so kind has to be read
  // here; a reference into the catalogue kept for later would dangle.
  EXPECT_EQ(dir_graph::graph_catalogue(install(record, notices)).stored_valid_time_default().kind, GetParam().kind);
}

// " ALL " shows that case and surrounding spaces are ignored. 2024 is a leap year, so 29 February
// loads as a Date; 2023 is not, so the same day falls back to Today, as does text that is no date.
// A bad text does not stop the load.
INSTANTIATE_TEST_SUITE_P(
    Texts, ValidTimeDefaultAtLoad,
    ::testing::Values(DefaultCase{"absent", std::nullopt, dir_graph::ValidTimeDefault::Kind::Today},
                      DefaultCase{"all_any_case", " ALL ", dir_graph::ValidTimeDefault::Kind::All},
                      DefaultCase{"today", "Today", dir_graph::ValidTimeDefault::Kind::Today},
                      DefaultCase{"date", "2024-02-29", dir_graph::ValidTimeDefault::Kind::Date},
                      DefaultCase{"impossible_date", "2023-02-29", dir_graph::ValidTimeDefault::Kind::Today},
                      DefaultCase{"garbage", "someday", dir_graph::ValidTimeDefault::Kind::Today}),
    test_support::CaseName{});

// ---- constraints on provenance keys ----

std::string notice(const std::string& description) { return provenance_notice(description) + "\n"; }

// One rule may be stored both in the schema and as a DDL or shape entry. Both copies must go, but
// only one line is given for them.
TEST(ProvenanceScrub, SchemaAndDdlFormsOfOneConstraintGiveOneNotice) {
  FileMetadata record;
  schema::SchemaDefinition schema;
  // updated_at is required here and again in ddl_not_null_constraints below; the two share the
  // single NOT NULL notice.
  schema.node_schemas["T"].required_fields = {"updated_at", "name"};
  schema.node_schemas["T"].primary_key = "git_sha";
  // A composite key goes as a whole if one of its properties is a provenance key, since {"name"}
  // alone would be a stricter rule than {"git_sha", "name"}. The separate {"name"} key is
  // untouched.
  schema.node_schemas["T"].unique = std::vector<std::vector<std::string>>{{"git_sha", "name"}, {"name"}};
  // Names are matched with their case: modified_by is dropped, Updated_at is an ordinary property
  // and stays.
  schema.node_schemas["T"].field_types = {{"modified_by", "String"}, {"Updated_at", "Date"}};
  schema.connection_schemas["R"].required_properties = {"git_sha"};
  record.schema_definition = schema;
  record.ddl_not_null_constraints = {{"T", "updated_at"}};
  // The shape form of the modified_by type above. It is removed too, under the one "schema type"
  // notice.
  record.property_shapes.emplace(tables::property_shape_key("T", "modified_by"),
                                 tables::PropertyShape::scalar(tables::ShapeScalar::String));
  std::ostringstream notices;
  DirGraph graph = install(record, notices);
  // The whole text is compared, so order counts: the lines stand in byte order with capitals
  // first. The dropped composite key from the schema has no line of its own.
  EXPECT_EQ(notices.str(), notice("NOT NULL on T.updated_at") + notice("primary key on T.git_sha") +
                               notice("required property on R.git_sha") + notice("schema type on T.modified_by"));
  // A reference into the graph's catalogue, valid only while graph lives.
  const schema::NodeSchemaDefinition& t = dir_graph::graph_catalogue(graph).schema_definition()->node_schemas.at("T");
  EXPECT_EQ(t.required_fields, std::vector<std::string>{"name"});
  EXPECT_EQ(t.primary_key, std::nullopt);
  EXPECT_EQ(t.unique, (std::vector<std::vector<std::string>>{{"name"}}));
  EXPECT_TRUE(t.field_types.contains("Updated_at"));
  EXPECT_TRUE(dir_graph::graph_catalogue(graph).property_shapes().empty());
  EXPECT_TRUE(dir_graph::graph_catalogue(graph).ddl_not_null_constraints().empty());
}

// Covers the constraints stored outside the schema, for nodes and for relationships, and then the
// names that refer to them.
TEST(ProvenanceScrub, KeysAndTypeConstraintsAreDroppedAndNamesPruned) {
  FileMetadata record;
  record.unique_constraint_keys = {{"Person", {"name", "modified_by"}}, {"Person", {"email"}}};
  // The git_sha entry is removed without a line in the expected notices; the email entry stays and
  // is what email_unique refers to.
  record.ddl_unique_constraints = {{"Person", {"email"}}, {"Person", {"git_sha"}}};
  // T loses its only property and Empty had none, so neither type remains in the loaded map.
  record.ddl_property_type_constraints = {{"T", {{"git_sha", schema::PropertyType::String}}}, {"Empty", {}}};
  // Property types are dropped one by one, unlike composite keys: R loses updated_at and keeps w.
  record.rel_ddl_property_type_constraints = {{"R", {{"updated_at", schema::PropertyType::Date}, {"w", schema::PropertyType::Float}}}};
  record.rel_ddl_not_null_constraints = {{"R", "modified_by"}};
  // Three outcomes: email_unique matches a surviving key, dangling names a type with no
  // constraint, and rel_unique finds only a property type on R.w, which is a constraint of another
  // kind. The last two are pruned.
  record.constraint_names = {
      {"email_unique", {schema::ConstraintKind::Unique, schema::ConstraintEntity::Node, "Person", {"email"}}},
      {"dangling", {schema::ConstraintKind::NotNull, schema::ConstraintEntity::Node, "Nobody", {"x"}}},
      {"rel_unique", {schema::ConstraintKind::Unique, schema::ConstraintEntity::Relationship, "R", {"w"}}}};
  std::ostringstream notices;
  DirGraph graph = install(record, notices);
  EXPECT_EQ(notices.str(),
            notice("NOT NULL on relationship R.modified_by") + notice("UNIQUE on Person(name, modified_by)") +
                notice("property type on T.git_sha") + notice("property type on relationship R.updated_at"));
  EXPECT_EQ(dir_graph::graph_catalogue(graph).unique_constraint_keys(),
            (std::vector<CompositeIndexKey>{{"Person", {"email"}}}));
  EXPECT_EQ(dir_graph::graph_catalogue(graph).ddl_unique_constraints(),
            (schema::TypePropertyListSet{{"Person", {"email"}}}));
  EXPECT_TRUE(dir_graph::graph_catalogue(graph).ddl_property_type_constraints().empty());
  EXPECT_EQ(dir_graph::graph_catalogue(graph).rel_ddl_property_type_constraints().at("R").size(), 1u);
  // The node UNIQUE entry keeps its name: its declared key survived, though no index is built yet.
  EXPECT_EQ(dir_graph::graph_catalogue(graph).constraint_names().size(), 1u);
  EXPECT_TRUE(dir_graph::graph_catalogue(graph).constraint_names().contains("email_unique"));
}

// The counterpart to the pruning above: a load that gives no notice leaves the names alone.
TEST(ProvenanceScrub, NothingDroppedLeavesNamesAsLoaded) {
  FileMetadata record;
  record.ddl_unique_constraints = {{"Person", {"git_sha"}}};  // dropped without a description
  record.constraint_names = {{"dangling", {schema::ConstraintKind::NotNull, schema::ConstraintEntity::Node, "Nobody", {"x"}}}};
  std::ostringstream notices;
  DirGraph graph = install(record, notices);
  EXPECT_EQ(notices.str(), "");
  EXPECT_TRUE(dir_graph::graph_catalogue(graph).ddl_unique_constraints().empty());
  // The same dangling entry was pruned in the test before, where notices were given. Here it
  // stays, although the git_sha key is gone.
  EXPECT_TRUE(dir_graph::graph_catalogue(graph).constraint_names().contains("dangling"));
}

// ---- storage mode and sections ----

struct ModeCase {
  std::string name;
  // With no value the record has no storage mode member at all, which is accepted and means
  // Default.
  std::optional<std::string> recorded;
  std::optional<StorageMode> mode;  // none: refused
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class RecordedStorageMode : public ::testing::TestWithParam<ModeCase> {};

// A name that is not known is an error and not a silent Default, so a graph is not opened in a
// mode its file does not ask for.
TEST_P(RecordedStorageMode, IsKnownOrRefusedWithItsName) {
  FileMetadata record;
  record.storage_mode = GetParam().recorded;
  auto mode = metadata_storage_mode(record);
  if (GetParam().mode) {
    ASSERT_TRUE(mode.has_value());
    EXPECT_EQ(*mode, *GetParam().mode);
    // Accepted cases end here; what follows is for the refused ones, where recorded is always set
    // because an absent mode is accepted.
    return;
  }
  ASSERT_FALSE(mode.has_value());
  EXPECT_EQ(mode.error().kind, error::IoErrorKind::InvalidData);
  // The full text is pinned, with the refused name quoted back. The three escaped bytes are the
  // UTF-8 form of a dash.
  EXPECT_EQ(mode.error().message,
            "graph metadata records storage mode '" + *GetParam().recorded +
                "', which this build does not recognise (known modes: 'memory', 'mapped', 'disk'). The graph was "
                "probably written by a newer tessel \xE2\x80\x94 upgrade tessel, or rebuild the graph from its source.");
}

// Names are matched exactly, so "Disk" is refused while "disk" is known. "default" is accepted as
// another word for "memory", though the message does not list it.
INSTANTIATE_TEST_SUITE_P(Names, RecordedStorageMode,
                         ::testing::Values(ModeCase{"absent", std::nullopt, StorageMode::Default},
                                           ModeCase{"memory", "memory", StorageMode::Default},
                                           ModeCase{"default", "default", StorageMode::Default},
                                           ModeCase{"mapped", "mapped", StorageMode::Mapped},
                                           ModeCase{"disk", "disk", StorageMode::Disk},
                                           ModeCase{"capitalised", "Disk", std::nullopt},
                                           ModeCase{"newer", "cloud", std::nullopt}),
                         test_support::CaseName{});

// Fills two of the optional sections, one with bytes and one empty, and follows them through
// views, digests, sizes and the written text.
TEST(SavedSections, ViewsKeepTheFixedOrderAndDigestsUseCrc32) {
  OptionalSections sections;
  sections.buffers[2] = std::vector<std::uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // Present but empty, which is not the same as absent: it gets a view and a digest below, while
  // unset slots get neither.
  sections.buffers[5] = std::vector<std::uint8_t>{};
  const auto views = optional_sections_as_slices(sections);
  for (std::size_t i = 0; i < views.size(); ++i) EXPECT_EQ(views[i].has_value(), i == 2 || i == 5) << i;
  // Views point into the buffers and copy nothing, so sections must outlive them.
  EXPECT_EQ(views[2]->data(), sections.buffers[2]->data());

  FileMetadata record;
  const std::vector<std::uint8_t> topology{'a'};
  const std::vector<std::uint8_t> column{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // Two spans over the same bytes, so both columns must end up with the same digest.
  const std::span<const std::uint8_t> columns[] = {column, column};
  // Spans and column descriptions are paired by position. B is passed before A, yet the digest map
  // orders its keys by name. Slot 2 comes out as timeseries and slot 5 as text_index, whose digest
  // is 0, the CRC-32 of no bytes.
  record_saved_sections(record, topology, columns, {{"B", 9, 1, {}}, {"A", 9, 1, {}}}, views, 77);
  // CRC-32 of "123456789" is the check value 0xCBF43926; of "a" 0xE8B7BE43.
  EXPECT_EQ(record.section_digests,
            (std::map<std::string, std::uint32_t, std::less<>>{{"columns:A", 0xCBF43926u},
                                                               {"columns:B", 0xCBF43926u},
                                                               {"text_index", 0u},
                                                               {"timeseries", 0xCBF43926u},
                                                               {"topology", 0xE8B7BE43u}}));
  EXPECT_EQ(record.timeseries_compressed_size, 9u);
  // An absent section has size 0, just like an empty one; only the digest map tells the two apart.
  EXPECT_EQ(record.embeddings_compressed_size, 0u);
  EXPECT_EQ(record.topology_compressed_size, 1u);
  EXPECT_EQ(record.checkpoint_lsn, 77u);
  EXPECT_EQ(record.column_sections.size(), 2u);
  const std::string compact = write_file_metadata_json_compact(record).value();
  // The full member name is searched for, since "text_index" alone still appears among the
  // digests. The name is also the tail of edge_text_index_compressed_size, so that member must be
  // missing too.
  EXPECT_EQ(compact.find("text_index_compressed_size"), std::string::npos);  // zero: left out
  // The closing quote keeps the search from stopping at topology_compressed_size.
  EXPECT_LT(compact.find("\"columns:A\""), compact.find("\"topology\""));
}

}  // namespace
}  // namespace tessel::graph::io::metadata
