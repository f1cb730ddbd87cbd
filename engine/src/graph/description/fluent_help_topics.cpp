/*
 * Writes the detailed pages of the Python interface reference, one block per topic, from constant
 * tables. Each topic has arrays for the names that select it, its methods and its examples, and
 * kFluentBlocks ties them together. write_fluent_topics lowers each requested name, looks for the
 * block that lists it and lets write_fluent_block append it, in the order asked for. An empty
 * request is passed to the overview writer, and the first unknown name ends the call with an
 * error. Texts are appended as stored, so characters with a meaning in XML must already be
 * entities.
 */
#include <algorithm>
#include <array>

#include "graph/description/describe.hpp"
#include "graph/description/fluent_help.hpp"
#include "graph/description/fluent_help_records.hpp"
#include "graph/dir_graph/index_declarations.hpp"

namespace tessel::graph::description {
namespace {

using fluent_records::FluentBlock;
using fluent_records::FluentExample;
using fluent_records::FluentMethod;

using Names = std::string_view;

// Names are compared with the lowered request, so an entry with a capital letter could never
// match. "select" and "where" both lead to this block; "selection" and "filtering" work too,
// although the list in the error message does not mention them.
constexpr std::array<Names, 4> kSelectionTopicNames{"select", "where", "selection", "filtering"};
// Many signatures also stand in the overview tables of fluent_help.cpp. Nothing links the two, so
// a change to a method has to be made in both places. As there, the signature becomes a
// double-quoted attribute and must not contain a double quotation mark.
constexpr std::array<FluentMethod, 7> kSelectionTopicMethods{{
    {"select(node_type, sort=None, limit=None, temporal=None, include_secondary=False)",
     "Start a selection with every node of a type. Nothing is read until a retrieval method runs."},
    {"where({prop: value})",
     "Keep nodes whose properties satisfy every condition: a value for equality, or an operator map such as "
     "{'age': {'&gt;': 30}}, {'name': {'contains': 'an'}}, {'status': {'in': [...]}}, {'email': {'is_null': True}}."},
    {"where_any([{...}, {...}])", "Keep nodes satisfying at least one of several condition maps (OR)."},
    {"where_connected(connection_type, direction='any')",
     "Keep nodes with at least one relationship of the type; direction is 'outgoing', 'incoming' or 'any'."},
    {"where_orphans(include_orphans=True)", "Keep only nodes without relationships, or with False drop them."},
    {"sort(property, ascending=True)", "Order the selection by a property, or by a list of (property, ascending)."},
    {"limit(max_per_group) / offset(n)",
     "Keep at most max_per_group nodes, and skip the first n, per parent group of a traversal (per selection when "
     "not traversed)."},
}};
// The code strings become element content, so comparison operators are entities: a reader of the
// parsed XML sees '>=' in the comparison example. That one keeps a person aged exactly 30, which a
// plain greater-than would drop. In the last example offset(10) followed by limit(10) gives places
// 11 to 20 of the sorted order.
constexpr std::array<FluentExample, 8> kSelectionTopicExamples{{
    {"all of a type", "graph.select('Person').collect()"},
    {"equality", "graph.select('Project').where({'status': 'active'}).titles()"},
    {"comparison", "graph.select('Person').where({'age': {'&gt;=': 30}}).to_df()"},
    {"string match", "graph.select('Function').where({'name': {'starts_with': 'parse'}}).ids()"},
    {"membership", "graph.select('Project').where({'status': {'in': ['active', 'planned']}}).count()"},
    {"or", "graph.select('Person').where_any([{'city': 'Oslo'}, {'age': {'&lt;': 25}}]).titles()"},
    {"orphans", "graph.select('Site').where_orphans().ids()"},
    {"sorted page", "graph.select('Person').sort('age', ascending=False).offset(10).limit(10).collect()"},
}};

// The block's element is `traversal`, while the shorter "traverse" is the name that the list of
// available topics shows. Both have to stay here for either request to work.
constexpr std::array<Names, 2> kTraversalTopicNames{"traverse", "traversal"};
// The remembered parent is what the other texts rely on: grouping, per-parent counts and the pairs
// that create_relationships stores all come from it.
constexpr std::array<FluentMethod, 3> kTraversalTopicMethods{{
    {"traverse(connection_type, direction='outgoing', target_type=None, where=None, limit=None)",
     "Move the selection along relationships of a type; each new node remembers the node it was reached from, so "
     "count(), limit() and collect_grouped() work per parent."},
    {"add_properties({target_type: [props]})",
     "Carry properties of nodes met on the way into the result rows, for example the parent's name."},
    {"create_relationships(connection_type)", "Store the parent-to-node pairs of the traversal as new relationships."},
}};
// In the last example the sort has to come before the limit, since the limit keeps the first nodes
// of each parent group. If one person knows 5 others and another knows 2, limit(3) keeps 3 and 2,
// five rows in all rather than three.
constexpr std::array<FluentExample, 4> kTraversalTopicExamples{{
    {"one hop", "graph.select('Person').where({'name': 'Alice'}).traverse('KNOWS').titles()"},
    {"incoming", "graph.select('Project').traverse('WORKS_ON', direction='incoming').collect_grouped('title')"},
    {"two hops with a filter", "graph.select('Function').traverse('CALLS').traverse('CALLS', where={'is_test': False}).ids()"},
    {"per-parent top-3", "graph.select('Person').traverse('KNOWS').sort('age').limit(3).collect_grouped('name')"},
}};

// The overview lists compare() inside its traversal group, but here it has a block of its own, so
// a request for "traversal" does not print these methods.
constexpr std::array<Names, 2> kCompareTopicNames{"compare", "comparison"};
// The second argument takes two shapes: a plain string for a test without settings, and a map with
// a 'type' key where a distance, a metric or a cluster count has to be given.
constexpr std::array<FluentMethod, 5> kCompareTopicMethods{{
    {"compare(target_type, 'contains')", "Pair each node with the target nodes its geometry contains."},
    {"compare(target_type, 'intersects')", "Pair each node with the target nodes whose geometry it intersects."},
    {"compare(target_type, {'type': 'distance', 'max_m': N})", "Pair each node with target nodes within N meters."},
    {"compare(target_type, {'type': 'text_score', 'property': 'col', 'metric': 'cosine'|'poincare'})",
     "Pair each node with target nodes by the similarity of the embeddings of a text column."},
    {"compare(target_type, {'type': 'cluster', 'k': N})", "Group the nodes and the targets into N clusters together."},
}};
// The last example shows how a computed pairing becomes permanent: compare() yields region and
// site pairs, and create_relationships() stores each as a CONTAINS relationship that a later
// traversal can follow.
constexpr std::array<FluentExample, 4> kCompareTopicExamples{{
    {"points in areas", "graph.select('Region').compare('Site', 'contains').collect_grouped('title')"},
    {"nearby", "graph.select('Site').compare('Site', {'type': 'distance', 'max_m': 500}).count()"},
    {"similar texts", "graph.select('Case').compare('Case', {'type': 'text_score', 'property': 'summary', 'metric': 'cosine'}).collect()"},
    {"store as edges", "graph.select('Region').compare('Site', 'contains').create_relationships('CONTAINS')"},
}};

constexpr std::array<Names, 1> kSpatialTopicNames{"spatial"};
// set_spatial comes first because the other methods need to know which columns hold the location
// or geometry. The pair of radius filters again differs in unit, degrees against meters, and the
// names differ only by the ending.
constexpr std::array<FluentMethod, 8> kSpatialTopicMethods{{
    {"set_spatial(node_type, location=('lat', 'lon'), geometry=None)",
     "Declare which columns hold a type's latitude and longitude, or its WKT geometry; spatial methods and the "
     "Cypher spatial functions read them."},
    {"near_point(lat, lon, max_distance)", "Keep nodes within max_distance degrees of the point."},
    {"near_point_m(lat, lon, max_m)", "Keep nodes within max_m meters, measured geodesically."},
    {"within_bounds(min_lat, min_lon, max_lat, max_lon)", "Keep nodes inside the box."},
    {"contains_point(lat, lon)", "Keep nodes whose geometry contains the point."},
    {"intersects_geometry(wkt)", "Keep nodes whose geometry intersects the WKT geometry."},
    {"bounds()", "(min_lat, min_lon, max_lat, max_lon) of the selection."},
    {"centroid()", "(lat, lon) of the selection's centre."},
}};
// The declaration stands first for the same reason. In the radius example 2000 is in meters, so it
// keeps sites within two kilometres. Coordinates are given as latitude, then longitude throughout,
// and the box as its minimum corner followed by its maximum corner.
constexpr std::array<FluentExample, 5> kSpatialTopicExamples{{
    {"declare", "graph.set_spatial('Site', location=('lat', 'lon'))"},
    {"radius", "graph.select('Site').near_point_m(59.91, 10.75, 2000).titles()"},
    {"box", "graph.select('Site').within_bounds(59.0, 10.0, 60.0, 11.0).count()"},
    {"point in polygon", "graph.select('Region').contains_point(59.91, 10.75).titles()"},
    {"extent", "graph.select('Site').bounds()"},
}};

// The one block with a rules list, because its methods depend on an instant set elsewhere, which a
// signature cannot show.
constexpr std::array<Names, 1> kTemporalTopicNames{"temporal"};
// Three levels can set the instant: the graph's default, date() for the steps that follow it, and
// the temporal argument of a single call.
constexpr std::array<FluentMethod, 6> kTemporalTopicMethods{{
    {"date(when)", "Set the instant the following steps read: 'YYYY-MM-DD', 'today' or 'all'."},
    {"set_valid_time_default(when)", "Set the instant every selection of the graph reads when it names none."},
    {"select(node_type, temporal=None)", "temporal=False reads every version of a type with declared valid time."},
    {"valid_at(when)", "Keep nodes valid at the instant."},
    {"valid_during(start, end)", "Keep nodes valid at some time in the interval."},
    {"traverse(connection_type, temporal=None)", "Follow only relationships valid at the instant the selection reads."},
}};
// By these rules a version valid from 2022-01-01 to 2022-07-01 counts on 2022-06-30 but no longer
// on 2022-07-01. A plain select() has dropped it by today, so a later valid_at('2022-01-01')
// cannot bring it back; temporal=False keeps it in the selection to be tested.
constexpr std::array<Names, 4> kTemporalTopicRules{
    "An explicit filter on the context's default: select() already keeps only today's nodes of a declared type, so "
    "pass temporal=False (or date('all')) before valid_at()/valid_during() to test every version.",
    "Bounds are inclusive at the start and exclusive at the end; a missing end bound means still valid.",
    "date() changes only the steps after it; earlier steps keep the instant they were given.",
    "Types without declared valid time ignore every temporal setting.",
};
// The valid_at and valid_during examples pass temporal=False as the first rule asks. The second
// example needs no such argument, because date() moves the instant before select() reads it.
constexpr std::array<FluentExample, 6> kTemporalTopicExamples{{
    {"today's versions", "graph.select('Contract').titles()"},
    {"as of a date", "graph.date('2023-06-30').select('Contract').titles()"},
    {"every version", "graph.select('Contract', temporal=False).count()"},
    {"valid at", "graph.select('Contract', temporal=False).valid_at('2022-01-01').ids()"},
    {"valid during", "graph.select('Contract', temporal=False).valid_during('2022-01-01', '2022-12-31').to_df()"},
    {"graph default", "graph.set_valid_time_default('all')"},
}};

// "collect" is the method most readers would ask about, so it is accepted as a second name of the
// topic.
constexpr std::array<Names, 2> kRetrievalTopicNames{"retrieval", "collect"};
// After a traversal count() returns a dict by parent and len() stays one integer. Code that needs
// a plain number in every case therefore wants len().
constexpr std::array<FluentMethod, 11> kRetrievalTopicMethods{{
    {"collect(limit=None)", "A list of node dicts with id, title, type and properties."},
    {"collect_grouped(group_by)", "A dict from each parent's (or a property's) value to its nodes."},
    {"to_df()", "A pandas DataFrame, one row per node, one column per property."},
    {"to_gdf()", "A GeoDataFrame with the declared geometry as its geometry column."},
    {"ids()", "The node ids."},
    {"node(id)", "One node by id as a dict, or None."},
    {"count()", "The number of nodes, a dict per parent after a traversal."},
    {"len()", "The total number of nodes as one integer."},
    {"sample(n)", "n random nodes of the selection."},
    {"titles()", "The node titles."},
    {"get_properties(names)", "Tuples of the named properties, one per node."},
}};
// "one node" starts from the graph itself, since node() finds its node by id and needs no
// selection before it.
constexpr std::array<FluentExample, 6> kRetrievalTopicExamples{{
    {"dicts", "graph.select('Person').limit(5).collect()"},
    {"dataframe", "df = graph.select('Person').to_df()"},
    {"grouped", "graph.select('Project').traverse('WORKS_ON', direction='incoming').collect_grouped('title')"},
    {"one node", "graph.node('Person:1')"},
    {"counts per parent", "graph.select('Person').traverse('KNOWS').count()"},
    {"columns", "graph.select('Person').get_properties(['name', 'age'])"},
}};

// "calculate" is accepted beside "statistics"; both open the same block with all four methods.
constexpr std::array<Names, 2> kStatisticsTopicNames{"statistics", "calculate"};
// Grouping comes from a preceding traversal: without one the whole selection is summarised, with
// one each parent gets its own result. With store_as, calculate() also writes a property and so
// changes the graph.
constexpr std::array<FluentMethod, 4> kStatisticsTopicMethods{{
    {"statistics(property)", "count, mean, std, min and max of a numeric property, per parent group when traversed."},
    {"calculate(expression, store_as=None)",
     "Evaluate an expression such as 'sum(lines) / count(id)' per group; store_as writes the result as a property."},
    {"unique_values(property)", "The distinct values of the property with how often each occurs."},
    {"degrees(connection_type=None)", "Each selected node's number of relationships, of one type or all."},
}};
// The second example starts at the projects and follows WORKS_ON backwards, which makes each
// project a parent. For a project with people aged 30 and 40, 'avg(age)' gives 35.
constexpr std::array<FluentExample, 4> kStatisticsTopicExamples{{
    {"summary", "graph.select('Person').statistics('age')"},
    {"per group", "graph.select('Project').traverse('WORKS_ON', direction='incoming').calculate('avg(age)')"},
    {"value counts", "graph.select('Project').unique_values('status')"},
    {"most connected", "graph.select('Function').degrees('CALLS')"},
}};

// "graph_algorithms" is an alias; the element written is `algorithms` for either name.
constexpr std::array<Names, 2> kAlgorithmsTopicNames{"algorithms", "graph_algorithms"};
// The path methods return different views of a route: whole nodes, its length, ids or internal
// indices. For a missing path the first two texts name None as the result, which calling code has
// to handle before it uses a length as a number.
constexpr std::array<FluentMethod, 15> kAlgorithmsTopicMethods{{
    {"shortest_path(source_type, source_id, target_type, target_id)", "The nodes of one shortest path, or None."},
    {"shortest_path_length(source_type, source_id, target_type, target_id)", "Its number of hops, or None."},
    {"shortest_path_ids(source_type, source_id, target_type, target_id)", "The ids along a shortest path."},
    {"shortest_path_indices(source_type, source_id, target_type, target_id)", "The internal node indices along it."},
    {"shortest_path_lengths_batch(pairs)", "The lengths for a list of (source, target) pairs."},
    {"shortest_path_lengths_from(source_type, source_id)", "A dict from every reachable node to its distance."},
    {"are_connected(source_type, source_id, target_type, target_id)", "Whether any path joins the two nodes."},
    {"all_paths(source_type, source_id, target_type, target_id, max_hops=4)", "Every simple path up to max_hops."},
    {"pagerank(damping_factor=0.85, max_iterations=100)", "PageRank scores as a dict from node id."},
    {"betweenness_centrality(normalized=True, sample_size=None)", "Betweenness scores."},
    {"degree_centrality(normalized=True)", "Degree scores."},
    {"closeness_centrality(normalized=True)", "Closeness scores."},
    {"louvain_communities(resolution=1.0)", "Community numbers by Louvain."},
    {"label_propagation(max_iterations=100)", "Community numbers by label propagation."},
    {"connected_components()", "Lists of node ids, one per weakly connected component."},
}};
// The pagerank example negates the score in the sort key to put the highest first, and the slice
// then keeps ten entries. In the all_paths example max_hops=3 allows three relationships, so a
// path holds at most four nodes.
constexpr std::array<FluentExample, 9> kAlgorithmsTopicExamples{{
    {"path", "graph.shortest_path('Person', 'Person:1', 'Person:7')"},
    {"length", "graph.shortest_path_length('Person', 'Person:1', 'Person:7')"},
    {"batch", "graph.shortest_path_lengths_batch([('Person:1', 'Person:2'), ('Person:1', 'Person:3')])"},
    {"reach", "graph.shortest_path_lengths_from('Function', 'main')"},
    {"connected", "graph.are_connected('Person', 'Person:1', 'Person:9')"},
    {"all paths", "graph.all_paths('Function', 'main', 'Function', 'util', max_hops=3)"},
    {"pagerank", "sorted(graph.pagerank().items(), key=lambda kv: -kv[1])[:10]"},
    {"communities", "graph.louvain_communities(resolution=0.8)"},
    {"components", "len(graph.connected_components())"},
}};

// Three names share this block, as a reader may think of the stored vectors, the embedding step or
// the search.
constexpr std::array<Names, 3> kVectorsTopicNames{"vectors", "search", "embeddings"};
// Several related calls share one entry, separated by slashes and with an ellipsis for the
// arguments, so the array size counts lines of output rather than methods.
constexpr std::array<FluentMethod, 11> kVectorsTopicMethods{{
    {"set_embedder(model)", "Register the model (an object with embed(texts) returning vectors) used for texts."},
    {"embed_texts(node_type, text_column)", "Embed a text column with the registered model and store the vectors."},
    {"set_embeddings(node_type, column, vectors)", "Store given vectors, a dict from node id to vector."},
    {"add_embeddings(node_type, column, vectors)", "Add vectors to an existing store."},
    {"search_text(text_column, query, top_k=10)", "The top_k nodes whose text embedding is closest to the query."},
    {"vector_search(column, vector, top_k=10)", "The top_k nodes closest to a given vector."},
    {"build_vector_index(node_type, column)", "Build an approximate nearest-neighbour index for the store."},
    {"refresh_vector_index(...) / drop_vector_index(...) / has_vector_index(...)",
     "Rebuild, remove or test the index of a store."},
    {"embeddings(...) / embedding(...) / relationship_embeddings(...) / relationship_embedding(...)",
     "Read stored vectors of nodes or relationships."},
    {"remove_embeddings(...) / embedding_dim(...)", "Drop a store, or read its dimension."},
    {"set_relationship_embeddings(...) / add_relationship_embeddings(...) / embed_relationship_texts(...)",
     "The same stores for relationship types."},
}};
// The first three examples are in the order the work needs: register a model, embed the texts,
// then search with a text. The text search names the source column 'docstring', while the vector
// search and the index name the store as 'docstring_emb'.
constexpr std::array<FluentExample, 5> kVectorsTopicExamples{{
    {"register", "graph.set_embedder(my_model)"},
    {"embed", "graph.embed_texts('Function', 'docstring')"},
    {"semantic search", "graph.select('Function').search_text('docstring', 'parse a config file', top_k=5)"},
    {"vector search", "graph.select('Function').vector_search('docstring_emb', query_vector, top_k=5)"},
    {"index", "graph.build_vector_index('Function', 'docstring_emb')"},
}};

constexpr std::array<Names, 1> kTimeseriesTopicNames{"timeseries"};
// A type's time key and channels are declared once, and rows are then attached through a foreign
// key column that holds the id of the owning node. timeseries_config is the way to see what has
// been declared; its text gives None for a type without a declaration.
constexpr std::array<FluentMethod, 4> kTimeseriesTopicMethods{{
    {"set_timeseries(node_type, time_key, channels)", "Declare the time key and value channels of a type."},
    {"add_timeseries(node_type, df, fk, time_key, channels)", "Attach rows of a DataFrame to nodes by foreign key."},
    {"timeseries(channel, start=None, end=None)", "The series of each selected node, cut to the interval."},
    {"timeseries_config(node_type)", "The declared time key and channels of a type, or None."},
}};
// All four examples use one type, so they can be read as a sequence: declare, load, read, check.
// The read gives only a start, which leaves the end of the interval open.
constexpr std::array<FluentExample, 4> kTimeseriesTopicExamples{{
    {"declare", "graph.set_timeseries('Well', time_key='date', channels=['oil', 'gas'])"},
    {"load", "graph.add_timeseries('Well', production_df, fk='well_id', time_key='date', channels=['oil'])"},
    {"read", "graph.select('Well').where({'title': 'W-1'}).timeseries('oil', start='2023-01-01')"},
    {"config", "graph.timeseries_config('Well')"},
}};

// "update" is the method name and "mutation" the topic name; both are accepted.
constexpr std::array<Names, 2> kMutationTopicNames{"mutation", "update"};
constexpr std::array<FluentMethod, 1> kMutationTopicMethods{{
    {"update({prop: value})", "Set the properties on every selected node and return how many were updated."},
}};
// update() touches every node still selected, so the filter before it decides what changes. The
// second example runs the same kind of change on the transaction object, which ties it to the
// transaction instead of the graph.
constexpr std::array<FluentExample, 2> kMutationTopicExamples{{
    {"flag", "graph.select('Project').where({'status': 'done'}).update({'archived': True})"},
    {"in a transaction", "with graph.begin() as tx: tx.select('Person').where({'city': None}).update({'city': 'unknown'})"},
}};

constexpr std::array<Names, 2> kLoadingTopicNames{"loading", "data_loading"};
// Nodes have to be loaded before relationships, because add_relationships joins nodes that already
// exist. Loading a table again is an update for rows with a known id, whereas
// replace_relationships drops what the type held before.
constexpr std::array<FluentMethod, 7> kLoadingTopicMethods{{
    {"add_nodes(df, node_type, unique_id_field, node_title_field=None)",
     "Add nodes from a DataFrame; rows with an existing id update that node."},
    {"add_relationships(df, connection_type, source_type, source_id_field, target_type, target_id_field)",
     "Add relationships between existing nodes; other columns become relationship properties."},
    {"replace_relationships(df, connection_type, ...)", "Replace every relationship of the type by the given ones."},
    {"add_nodes_bulk(frames)", "Add several node types in one call."},
    {"add_relationships_bulk(frames)", "Add several relationship types in one call."},
    {"tessel.from_blueprint(path)", "Build a graph from a blueprint that maps CSV files to types."},
    {"tessel.from_records(records)", "Build a graph from node and relationship records."},
}};
// The argument order can be read off the relationship example: the connection type, then source
// type and source column, then target type and target column. Both columns come from the same
// DataFrame.
constexpr std::array<FluentExample, 5> kLoadingTopicExamples{{
    {"nodes", "graph.add_nodes(people_df, 'Person', 'person_id', 'name')"},
    {"relationships", "graph.add_relationships(knows_df, 'KNOWS', 'Person', 'from_id', 'Person', 'to_id')"},
    {"replace", "graph.replace_relationships(knows_df, 'KNOWS', 'Person', 'from_id', 'Person', 'to_id')"},
    {"blueprint", "graph = tessel.from_blueprint('blueprint.yaml')"},
    {"records", "graph = tessel.from_records(nodes=[{'type': 'Person', 'id': 1, 'title': 'Alice'}])"},
}};

// "persistence" covers readers looking for save() and load(), which share this block with the
// exports to other formats.
constexpr std::array<Names, 2> kExportTopicNames{"export", "persistence"};
// save() and tessel.load() are the pair for keeping a graph, and load() is called on the module
// because there is no graph object yet. The export methods write formats meant for other programs;
// the texts name no way to read them back.
constexpr std::array<FluentMethod, 7> kExportTopicMethods{{
    {"export(path, format='graphml')", "Write the graph or the selection as GraphML, GEXF, D3 JSON or CSV."},
    {"export_string(format='graphml')", "The same export as a string."},
    {"export_csv(directory)", "One CSV file per node type and relationship type."},
    {"export_rdf(path)", "The graph as RDF triples."},
    {"save(path)", "Save the whole graph to a .tsl file."},
    {"backup(path)", "Save a consistent copy while the graph stays in use."},
    {"tessel.load(path)", "Load a saved graph."},
}};
// The GraphML example passes no format because 'graphml' is the default in the signature. It is
// called on a selection, so what is written is the traversed people rather than the whole graph.
constexpr std::array<FluentExample, 3> kExportTopicExamples{{
    {"save and load", "graph.save('graph.tsl'); graph = tessel.load('graph.tsl')"},
    {"selection to GraphML", "graph.select('Person').traverse('KNOWS').export('people.graphml')"},
    {"csv", "graph.export_csv('out/')"},
}};

// This topic has one name; a singular "index" is not accepted and ends in the error.
constexpr std::array<Names, 1> kIndexesTopicNames{"indexes"};
// Which index helps depends on the condition: equality, comparison, several properties at once, or
// ranking by words. The text index belongs to the last kind and is what text_bm25() in the Cypher
// hints reads.
constexpr std::array<FluentMethod, 8> kIndexesTopicMethods{{
    {"create_index(node_type, property)", "Equality index used by where() and Cypher equality lookups."},
    {"create_range_index(node_type, property)", "Ordered index for &gt;, &lt; and range conditions."},
    {"create_composite_index(node_type, [properties])", "Index over several properties compared together."},
    {"drop_index(...) / drop_range_index(...) / drop_composite_index(...)", "Remove an index."},
    {"list_indexes() / list_composite_indexes()", "The indexes of the graph."},
    {"index_stats(node_type, property)", "Entry and distinct-value counts of an index."},
    {"build_text_index(node_type, column)", "BM25 text index for text_bm25() ranking."},
    {"drop_text_index(...) / has_text_index(...)", "Remove or test a text index."},
}};
constexpr std::array<FluentExample, 3> kIndexesTopicExamples{{
    {"equality", "graph.create_index('Person', 'email')"},
    {"range", "dir_graph::create_range_index(graph, 'Person', 'age')"},
    {"text", "graph.build_text_index('Function', 'docstring')"},
}};

constexpr std::array<Names, 1> kSetOpsTopicNames{"set_ops"};
// For selections {1, 2, 3} and {3, 4} the four calls give {1, 2, 3, 4}, {3}, {1, 2} and {1, 2, 4}.
// difference() is the one where swapping the two sides changes the answer.
constexpr std::array<FluentMethod, 4> kSetOpsTopicMethods{{
    {"union(other)", "Nodes in either selection."},
    {"intersection(other)", "Nodes in both selections."},
    {"difference(other)", "Nodes in this selection and not in the other."},
    {"symmetric_difference(other)", "Nodes in exactly one of the two selections."},
}};
// Both examples build the second selection from `graph` again rather than from the first one, so
// that its filter is applied to all nodes of the type.
constexpr std::array<FluentExample, 2> kSetOpsTopicExamples{{
    {"either", "graph.select('Person').where({'city': 'Oslo'}).union(graph.select('Person').where({'age': {'&lt;': 25}}))"},
    {"but not", "graph.select('Function').difference(graph.select('Function').where({'is_test': True}))"},
}};

constexpr std::array<Names, 1> kSubgraphTopicNames{"subgraph"};
// Relationships that lead from a selected node to one outside the selection are not carried over,
// since both ends have to be selected.
constexpr std::array<FluentMethod, 2> kSubgraphTopicMethods{{
    {"to_subgraph()", "A new graph holding the selected nodes and the relationships among them."},
    {"subgraph_stats()", "Node and relationship counts per type of the would-be subgraph."},
}};
// The second example asks for counts only. That shows how far expand(hops=2) reaches before a new
// graph is built from it.
constexpr std::array<FluentExample, 2> kSubgraphTopicExamples{{
    {"extract", "sub = graph.select('Person').traverse('KNOWS').to_subgraph()"},
    {"inspect first", "graph.select('Person').expand(hops=2).subgraph_stats()"},
}};

constexpr std::array<Names, 1> kSchemaTopicNames{"schema"};
// Reading and declaring share this block. define_schema() states what types should look like, and
// verify_unique_constraints() tests stored data against a declaration. The `fluent` argument of
// describe() is the same one that the hints show with a list of topics.
constexpr std::array<FluentMethod, 7> kSchemaTopicMethods{{
    {"schema()", "Node types, relationship types and their properties as a dict."},
    {"schema_text()", "The same as readable text."},
    {"properties(node_type)", "The properties of a type with their dtypes."},
    {"relationship_types()", "Every relationship type with its endpoint types."},
    {"describe(types=None, connections=None, cypher=None, fluent=None)", "The XML description agents read first."},
    {"define_schema(spec)", "Declare node and relationship types with required properties and dtypes."},
    {"verify_unique_constraints()", "Check declared unique properties against the data."},
}};
constexpr std::array<FluentExample, 3> kSchemaTopicExamples{{
    {"overview", "print(graph.describe())"},
    {"detail", "print(graph.describe(types=['Person'], connections=['KNOWS']))"},
    {"declare", "graph.define_schema({'nodes': {'Person': {'required': ['name']}}})"},
}};

// The name matches the overview's group, so a reader can go from that line to this block without
// an alias.
constexpr std::array<Names, 1> kTransactionsTopicNames{"transactions"};
constexpr std::array<FluentMethod, 3> kTransactionsTopicMethods{{
    {"begin()", "Read-write transaction. Use as context manager."},
    {"begin_read()", "Read-only transaction (O(1) cost, no copy). Use as context manager."},
    {"tx.cypher(query, git_sha=None, modified_by=None)",
     "Execute in a transaction; provenance applies to opted-in writes."},
}};
// The methods are called on the object bound by `with`, not on `graph`, so that they run inside
// the transaction.
constexpr std::array<FluentExample, 2> kTransactionsTopicExamples{{
    {"read-write", "with graph.begin() as tx: tx.select('Person').update({'verified': True})"},
    {"read-only", "with graph.begin_read() as ro: count = ro.select('Person').len()"},
}};

// An empty view shared by the blocks without rules; write_fluent_block leaves out the `rules`
// element when it finds no entry.
constexpr std::span<const std::string_view> kNoRules{};

// The fields are filled by position: element, names, description, methods, rules, examples.
// Methods, rules and examples have different record types, so mixing them up does not compile, but
// the element and the description are both string views and would swap silently. The table's order
// does not decide the order of the output. A new topic needs an entry here, a larger count and its
// name in kFluentAvailableTopics, which is kept by hand.
constexpr std::array<FluentBlock, 18> kFluentBlocks{{
    {"selection", kSelectionTopicNames, "Build a lazy selection of nodes and narrow it by properties and structure.",
     kSelectionTopicMethods, kNoRules, kSelectionTopicExamples},
    {"traversal", kTraversalTopicNames, "Move a selection along relationships, keeping track of where each node came from.",
     kTraversalTopicMethods, kNoRules, kTraversalTopicExamples},
    {"compare", kCompareTopicNames, "Pair nodes with nodes of another type by a computed test rather than a stored relationship.",
     kCompareTopicMethods, kNoRules, kCompareTopicExamples},
    {"spatial", kSpatialTopicNames, "Filter and summarise nodes by location and geometry.", kSpatialTopicMethods,
     kNoRules, kSpatialTopicExamples},
    {"temporal", kTemporalTopicNames, "Read the versions of types with declared valid time at an instant or over an interval.",
     kTemporalTopicMethods, kTemporalTopicRules, kTemporalTopicExamples},
    {"retrieval", kRetrievalTopicNames, "Materialise a selection: only these methods read node data.",
     kRetrievalTopicMethods, kNoRules, kRetrievalTopicExamples},
    {"statistics", kStatisticsTopicNames, "Summaries of property values and degrees, per selection or per parent group.",
     kStatisticsTopicMethods, kNoRules, kStatisticsTopicExamples},
    {"algorithms", kAlgorithmsTopicNames, "Paths, centralities and communities over the whole graph.",
     kAlgorithmsTopicMethods, kNoRules, kAlgorithmsTopicExamples},
    {"vectors", kVectorsTopicNames, "Store embeddings of nodes and relationships and search them by text or vector.",
     kVectorsTopicMethods, kNoRules, kVectorsTopicExamples},
    {"timeseries", kTimeseriesTopicNames, "Attach time series to nodes and read them back per node.",
     kTimeseriesTopicMethods, kNoRules, kTimeseriesTopicExamples},
    {"mutation", kMutationTopicNames, "Change the properties of the selected nodes.", kMutationTopicMethods, kNoRules,
     kMutationTopicExamples},
    {"loading", kLoadingTopicNames, "Add nodes and relationships from DataFrames, blueprints and records.",
     kLoadingTopicMethods, kNoRules, kLoadingTopicExamples},
    {"export", kExportTopicNames, "Save, load and export graphs and selections.", kExportTopicMethods, kNoRules,
     kExportTopicExamples},
    {"indexes", kIndexesTopicNames, "Indexes that speed up lookups, range conditions and text ranking.",
     kIndexesTopicMethods, kNoRules, kIndexesTopicExamples},
    {"set_ops", kSetOpsTopicNames, "Combine two selections of the same graph.", kSetOpsTopicMethods, kNoRules,
     kSetOpsTopicExamples},
    {"subgraph", kSubgraphTopicNames, "Cut a selection and its relationships out as a graph of its own.",
     kSubgraphTopicMethods, kNoRules, kSubgraphTopicExamples},
    {"schema", kSchemaTopicNames, "Inspect and declare the graph's types and properties.", kSchemaTopicMethods,
     kNoRules, kSchemaTopicExamples},
    {"transactions", kTransactionsTopicNames, "Transactional access with automatic rollback on error.",
     kTransactionsTopicMethods, kNoRules, kTransactionsTopicExamples},
}};

void write_fluent_block(std::string& out, const FluentBlock& block) {
  // The same string opens and closes the block, so the tags match. It is used as an element name
  // and therefore has to stay free of blanks and other characters that XML names do not allow.
  const std::string element(block.element);
  out += "  <" + element + ">\n";
  out += "    <desc>" + std::string(block.desc) + "</desc>\n";
  out += "    <methods>\n";
  for (const FluentMethod& method : block.methods) {
    // Signature and text go out without escaping, the first as an attribute and the second as
    // content. The short element name `m` differs from the `method` used in the overview.
    out += "      <m sig=\"" + std::string(method.sig) + "\">" + std::string(method.text) + "</m>\n";
  }
  out += "    </methods>\n";
  // Only the rules element is optional. Methods and examples are written with their opening and
  // closing tags even if a block had none.
  if (!block.rules.empty()) {
    out += "    <rules>\n";
    for (const std::string_view rule : block.rules) out += "      <rule>" + std::string(rule) + "</rule>\n";
    out += "    </rules>\n";
  }
  out += "    <examples>\n";
  for (const FluentExample& example : block.examples) {
    // The description is an attribute here, so the texts in the example tables may hold an
    // apostrophe, as in "today's versions", but no double quotation mark.
    out += "      <ex desc=\"" + std::string(example.desc) + "\">" + std::string(example.code) + "</ex>\n";
  }
  out += "    </examples>\n";
  out += "  </" + element + ">\n";
}

}  // namespace

std::expected<void, std::string> write_fluent_topics(std::string& out, const std::vector<std::string>& topics,
                                                     HintSyntax syntax) {
  // Has to come before the opening tag below, because the overview writes its own `fluent_api`
  // element. This is also the one path on which `syntax` is used; the topic blocks are the same
  // for every caller.
  if (topics.empty()) {
    write_fluent_overview(out, syntax);
    return {};
  }
  // Written before the first name is checked, so after an error the output holds this tag and the
  // blocks so far, without the closing tag.
  out += "<fluent_api>\n";
  // Names are handled one by one and repeats are not merged. ["select", "where"] prints the
  // selection block twice, because both names belong to it.
  for (const std::string& topic : topics) {
    const std::string lowered = unicode_lowered(topic);
    // Returns the first block whose list holds the lowered name. Since no name stands in two
    // blocks, the order of the table does not affect the result; a name added to a second block
    // would be found only in the earlier one.
    const auto found = std::find_if(kFluentBlocks.begin(), kFluentBlocks.end(), [&lowered](const FluentBlock& block) {
      return std::find(block.names.begin(), block.names.end(), lowered) != block.names.end();
    });
    if (found == kFluentBlocks.end()) {
      // The message quotes the name as the caller typed it, not the lowered form. Its list has 19
      // names for 18 blocks, as "select" and "where" share one, and leaves the other aliases out.
      return std::unexpected("Unknown fluent API topic '" + topic + "'. Available: " +
                             std::string(kFluentAvailableTopics));
    }
    // The search result is known to be valid here, because the unknown case has returned above.
    write_fluent_block(out, *found);
  }
  out += "</fluent_api>\n";
  return {};
}

}  // namespace tessel::graph::description
