/*
 * Lists the methods of the Python interface as XML text, grouped and with one line each. Constant
 * arrays hold a signature and a short text per method, and kFluentGroups binds each array to a
 * group name. write_fluent_overview walks that table from front to back, so a position in a table
 * is the position in the output. No graph is read; the syntax argument affects only the closing
 * hint. Texts are copied out as stored, so an entity such as the one for a greater-than sign must
 * already be in the table.
 */
#include "graph/description/fluent_help.hpp"

#include <array>
#include <span>

#include "graph/description/fluent_help_records.hpp"

namespace tessel::graph::description {
namespace {

using fluent_records::FluentGroup;
using fluent_records::FluentMethod;

// ---- the group overview ----

constexpr std::array<FluentMethod, 9> kSelectionGroup{{
    {"select(node_type, sort=None, limit=None, temporal=None, include_secondary=False)",
     "Select all nodes of a type. include_secondary=True also selects nodes carrying type as a secondary label. "
     "Returns lazy selection."},
    {"where({prop: value})",
     "Filter by property: exact, comparison (&gt;,&lt;,&gt;=,&lt;=), string (contains, starts_with, ends_with, regex), "
     "in, is_null, is_not_null, negated variants."},
    {"where_any([{...}, {...}])", "OR logic across condition sets."},
    {"where_connected(connection_type, direction='any')",
     "Keep nodes with at least one relationship of the type in the given direction."},
    {"where_orphans(include_orphans=True)", "Keep only nodes without any relationship, or drop them with False."},
    {"sort(property, ascending=True)", "Sort the selection; pass a list of (property, ascending) pairs for several keys."},
    {"limit(max_per_group)", "Keep at most this many nodes per parent group."},
    {"offset(n)", "Skip the first n nodes per parent group (pagination)."},
    {"expand(hops=1)", "BFS expansion — include all nodes within n hops."},
}};

// The array size is written by hand and has to follow the entries. One entry too many does not
// compile, but a size that is too large compiles and leaves empty records at the end, which would
// be written as methods without signature or text.
constexpr std::array<FluentMethod, 4> kTraversalGroup{{
    {"traverse(connection_type, direction='outgoing', target_type=None, where=None, limit=None)",
     "Follow relationships to the nodes at the other end; the new selection remembers its parent nodes."},
    {"compare(target_type, method)",
     "Pair each selected node with target nodes by a spatial, semantic or clustering test instead of a stored edge."},
    {"add_properties({target_type: [props]})", "Copy properties of traversed nodes onto the current selection's rows."},
    {"create_relationships(connection_type)", "Store the current traversal or comparison as new relationships."},
}};

// The two radius filters differ in unit: near_point takes degrees and near_point_m takes meters. A
// radius of 2000 means two kilometres in the second and more than the whole globe in the first, so
// the texts have to keep naming the unit.
constexpr std::array<FluentMethod, 8> kSpatialGroup{{
    {"set_spatial(node_type, location=('lat', 'lon'), geometry=None)",
     "Declare the columns that hold a type's location or WKT geometry."},
    {"near_point(lat, lon, max_distance)", "Keep nodes within max_distance degrees of a point."},
    {"near_point_m(lat, lon, max_m)", "Keep nodes within max_m meters (geodesic) of a point."},
    {"within_bounds(min_lat, min_lon, max_lat, max_lon)", "Keep nodes inside a bounding box."},
    {"contains_point(lat, lon)", "Keep nodes whose geometry contains the point."},
    {"intersects_geometry(wkt)", "Keep nodes whose geometry intersects the given WKT geometry."},
    {"bounds()", "The bounding box of the selection's locations."},
    {"centroid()", "The centre point of the selection's locations."},
}};

// The order of calls matters for date(): by its text it sets the instant for later steps, so it
// belongs before the selection it should affect.
constexpr std::array<FluentMethod, 3> kTemporalGroup{{
    {"date(when)", "Set the instant later steps read: 'YYYY-MM-DD', 'today' or 'all' (every version)."},
    {"valid_at(when)", "Keep nodes whose validity interval contains the instant."},
    {"valid_during(start, end)", "Keep nodes whose validity overlaps the interval."},
}};

// These are the calls that end a chain, matching the note at the top of the output that data is
// materialised only on retrieval. count() and len() differ after a traversal: for two parents with
// 3 and 4 nodes, count() reports 3 and 4 by parent, and len() reports 7.
constexpr std::array<FluentMethod, 11> kRetrievalGroup{{
    {"collect(limit=None)", "Materialise the selection as a list of node dicts."},
    {"collect_grouped(group_by)", "Materialise as a dict from each parent (or property value) to its nodes."},
    {"to_df()", "Materialise as a pandas DataFrame, one row per node."},
    {"to_gdf()", "Materialise as a GeoDataFrame with the declared geometry."},
    {"ids()", "The ids of the selected nodes."},
    {"node(id)", "One node by id, as a dict, or None."},
    {"count()", "The number of selected nodes, per parent group when traversed."},
    {"len()", "The total number of selected nodes."},
    {"sample(n)", "n nodes picked at random from the selection."},
    {"titles()", "The titles of the selected nodes."},
    {"get_properties(names)", "The named properties of every selected node, as tuples."},
}};

constexpr std::array<FluentMethod, 4> kStatisticsGroup{{
    {"statistics(property)", "Count, mean, min, max and standard deviation of a numeric property."},
    {"calculate(expression, store_as=None)", "Evaluate an arithmetic expression per node or per group; optionally store it."},
    {"unique_values(property)", "The distinct values of a property with their counts."},
    {"degrees(connection_type=None)", "The number of relationships of every selected node."},
}};

// A shorter list than the `algorithms` topic, which describes these methods and five more. The two
// tables are separate, so a changed signature has to be edited in both.
constexpr std::array<FluentMethod, 10> kAlgorithmsGroup{{
    {"shortest_path(source_type, source_id, target_type, target_id)", "The nodes of one shortest path, or None."},
    {"shortest_path_length(source_type, source_id, target_type, target_id)", "The number of hops of a shortest path."},
    {"shortest_path_lengths_batch(pairs)", "Shortest path lengths of many (source, target) pairs in one call."},
    {"shortest_path_lengths_from(source_type, source_id)", "Hop counts from one node to every node it reaches."},
    {"are_connected(source_type, source_id, target_type, target_id)", "Whether any path joins the two nodes."},
    {"all_paths(source_type, source_id, target_type, target_id, max_hops=4)", "Every simple path up to max_hops."},
    {"pagerank(damping_factor=0.85)", "PageRank score of every node."},
    {"betweenness_centrality(normalized=True)", "Betweenness centrality of every node."},
    {"louvain_communities(resolution=1.0)", "Community of every node by Louvain."},
    {"connected_components()", "Weakly connected components as lists of node ids."},
}};

// The first three entries build on each other: a model is registered, texts are embedded with it,
// and then a text query can be compared with the stored vectors. vector_search takes a ready
// vector instead of a text.
constexpr std::array<FluentMethod, 4> kVectorsGroup{{
    {"set_embedder(model)", "Register the model that turns texts into vectors (an object with embed(texts))."},
    {"embed_texts(node_type, text_column)", "Embed a text column of a type and store the vectors."},
    {"search_text(text_column, query, top_k=10)", "The nodes whose embedded text is closest to the query text."},
    {"vector_search(column, vector, top_k=10)", "The nodes whose stored vector is closest to the given vector."},
}};

constexpr std::array<FluentMethod, 3> kTimeseriesGroup{{
    {"set_timeseries(node_type, time_key, channels)", "Declare a type's time key and value channels."},
    {"add_timeseries(node_type, df, fk, time_key, channels)", "Attach time-series rows to nodes by foreign key."},
    {"timeseries(channel, start=None, end=None)", "The series of the selected nodes, optionally cut to an interval."},
}};

// A group with a single method still uses an array, because FluentGroup takes a span of methods.
constexpr std::array<FluentMethod, 1> kMutationGroup{{
    {"update({prop: value})", "Set properties on every selected node; returns the number updated."},
}};

// Entries that start with "tessel." are called on the module and return a new graph; the others
// are called on an existing graph.
constexpr std::array<FluentMethod, 5> kLoadingGroup{{
    {"add_nodes(df, node_type, unique_id_field, node_title_field=None)", "Add or update nodes from a DataFrame."},
    {"add_relationships(df, connection_type, source_type, source_id_field, target_type, target_id_field)",
     "Add relationships from a DataFrame of endpoint ids."},
    {"extend(other)", "Merge another graph's nodes and relationships into this one."},
    {"tessel.from_blueprint(path)", "Build a graph from a blueprint file describing CSV sources."},
    {"tessel.from_records(records)", "Build a graph from lists of node and relationship records."},
}};

constexpr std::array<FluentMethod, 6> kExportGroup{{
    {"export(path, format='graphml')", "Write the graph or selection as GraphML, GEXF, D3 JSON or CSV."},
    {"export_csv(directory)", "Write one CSV file per node type and relationship type."},
    {"export_rdf(path)", "Write the graph as RDF triples."},
    {"save(path)", "Save the whole graph to a .tsl file."},
    {"backup(path)", "Save a consistent copy while the graph stays in use."},
    {"tessel.load(path)", "Load a graph saved with save()."},
}};

constexpr std::array<FluentMethod, 3> kSetOpsGroup{{
    {"union(other)", "Nodes in either selection."},
    {"intersection(other)", "Nodes in both selections."},
    {"difference(other)", "Nodes in this selection but not the other."},
}};

// The greater-than and less-than signs are entities because the text becomes element content,
// where a bare less-than sign would start a tag.
constexpr std::array<FluentMethod, 3> kIndexesGroup{{
    {"create_index(node_type, property)", "Equality index for fast where() lookups."},
    {"create_range_index(node_type, property)", "Ordered index for comparisons (&gt;, &lt;, between)."},
    {"create_composite_index(node_type, [properties])", "Index over several properties looked up together."},
}};

// The last entry puts two calls in one signature, separated by a slash, so five records cover six
// methods.
constexpr std::array<FluentMethod, 5> kSkillsGroup{{
    {"list_skills()", "The names and summaries of the skills stored in the graph."},
    {"get_skill(name)", "One stored skill's text."},
    {"set_skill(name, text)", "Store or replace a skill."},
    {"delete_skill(name)", "Remove a stored skill."},
    {"import_skills(path) / export_skills(path)", "Read skills from, or write them to, a directory of files."},
}};

// Like the skills group, this one appears in the overview only: no topic block carries its name,
// so asking for "recipes" as a topic gives the unknown-topic error.
constexpr std::array<FluentMethod, 5> kRecipesGroup{{
    {"list_recipes()", "The names and descriptions of the stored query recipes."},
    {"get_recipe(name)", "One recipe with its queries and parameters."},
    {"set_recipe(name, queries)", "Store or replace a recipe."},
    {"delete_recipe(name)", "Remove a stored recipe."},
    {"import_recipes(path) / export_recipes(path)", "Read recipes from, or write them to, a file."},
}};

constexpr std::array<FluentMethod, 2> kTransactionsGroup{{
    {"begin()", "Read-write transaction; changes apply on exit and roll back on error."},
    {"begin_read()", "Read-only snapshot transaction."},
}};

// Each entry holds a view of an array above, not a copy. The arrays have static storage, which is
// what lets a constant expression refer to them, and they must be defined before this table. A new
// group needs its own array, an entry here and a larger count.
constexpr std::array<FluentGroup, 17> kFluentGroups{{
    {"selection", kSelectionGroup},
    {"traversal", kTraversalGroup},
    {"spatial", kSpatialGroup},
    {"temporal", kTemporalGroup},
    {"retrieval", kRetrievalGroup},
    {"statistics", kStatisticsGroup},
    {"algorithms", kAlgorithmsGroup},
    {"vectors", kVectorsGroup},
    {"timeseries", kTimeseriesGroup},
    {"mutation", kMutationGroup},
    {"loading", kLoadingGroup},
    {"export", kExportGroup},
    {"set_ops", kSetOpsGroup},
    {"indexes", kIndexesGroup},
    {"skills", kSkillsGroup},
    {"recipes", kRecipesGroup},
    {"transactions", kTransactionsGroup},
}};

}  // namespace

void write_fluent_overview(std::string& out, HintSyntax syntax) {
  // The detailed topic pages use the same outer element name, so a reader finds either form under
  // `fluent_api`.
  out += "<fluent_api>\n";
  out += "  <note>Selection model: most methods return a new KnowledgeGraph with updated selection. Data is "
         "materialised only on retrieval (collect, to_df, etc.).</note>\n";
  for (const FluentGroup& group : kFluentGroups) {
    // Group names go into an attribute here, not into an element name as in the topic pages.
    out += "  <group name=\"" + std::string(group.name) + "\">\n";
    for (const FluentMethod& method : group.methods) {
      // The signature is placed between double quotes without escaping, so default values in the
      // tables have to be written with single quotes, as in direction='any'.
      out += "    <method sig=\"" + std::string(method.sig) + "\">" + std::string(method.text) + "</method>\n";
    }
    out += "  </group>\n";
  }
  // The examples are topic names, which need not be group names: "traverse" opens the traversal
  // block and "where" the selection block. If a topic is renamed, this text has to follow, or it
  // would lead a reader to the unknown-topic error.
  out += "  <hint>Use " +
         hint_call(syntax, "fluent=['traverse','where','spatial',...]", "--fluent-topics traverse,where,spatial") +
         " for detailed docs with examples.</hint>\n";
  out += "</fluent_api>\n";
}

}  // namespace tessel::graph::description
