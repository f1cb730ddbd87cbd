"""The graph-algorithm procedures against NetworkX, computed here on the same graphs.

Each graph is written into a fresh in-memory graph by CREATE statements through the test-only statement runner,
then every procedure runs through CALL and its rows are compared with what NetworkX computes for the same nodes
and relationships: scores within 1e-6, components, core numbers, triangles, clustering, eccentricity and
diameter exactly. Relationships are directed, may repeat and may be self-loops; each procedure reads the view
NetworkX is given (a multigraph for PageRank and degree, the simple directed graph for closeness, the simple
undirected graph without self-loops for the structural measures, the weighted undirected graph with parallel
relationships summed for the community procedures). Louvain and Leiden must reach a modularity no more than 2%
below NetworkX's Louvain on the same graph; they and label propagation are also checked by their own invariants.
"""

import json
import random
import statistics
import subprocess

import networkx as nx
import pytest

from conftest import BUILD_DIR

RUNNER = BUILD_DIR / "engine" / "cypher_statement_runner"


def run(script):
    if not RUNNER.exists():
        pytest.fail(f"{RUNNER} is missing: build first")
    done = subprocess.run([str(RUNNER)], input=script, capture_output=True, text=True, check=True)
    return [json.loads(line) for line in done.stdout.splitlines()]


class Graph:
    """Nodes 0..n-1 of type A or B; relationships (source, target, type) of type R or S, in order, each with a
    weight `w` (1 unless given)."""

    def __init__(self, types, edges, weights=None):
        self.types = types
        self.edges = edges
        self.weights = weights if weights is not None else [1] * len(edges)

    def script(self, queries):
        parts = []
        for label in ("A", "B"):
            ids = [i for i, t in enumerate(self.types) if t == label]
            parts.append(f':params {{"ids": {json.dumps(ids)}}}\nUNWIND $ids AS i CREATE (:{label} {{id: i}})\n')
        for rel in ("R", "S"):
            pairs = [[s, t, w] for (s, t, r), w in zip(self.edges, self.weights) if r == rel]
            parts.append(
                f':params {{"pairs": {json.dumps(pairs)}}}\n'
                f"UNWIND $pairs AS e MATCH (a {{id: e[0]}}), (b {{id: e[1]}}) CREATE (a)-[:{rel} {{w: e[2]}}]->(b)\n"
            )
        parts.extend(query + "\n" for query in queries)
        return ";\n".join(parts)

    def answers(self, queries):
        lines = run(self.script(queries))
        assert len(lines) == 4 + len(queries)
        for line in lines[:4]:
            assert "error" not in line, line
        out = []
        for line, query in zip(lines[4:], queries):
            assert "error" not in line, (query, line)
            out.append(line["rows"])
        return out

    def multi(self, nodes=None, rels=("R", "S")):
        """The directed multigraph of the relationships of `rels` between `nodes` (all by default)."""
        nodes = set(range(len(self.types))) if nodes is None else set(nodes)
        g = nx.MultiDiGraph()
        g.add_nodes_from(sorted(nodes))
        g.add_edges_from((s, t) for s, t, r in self.edges if r in rels and s in nodes and t in nodes)
        return g

    def weighted_undirected(self, nodes=None, weighted=True):
        """The undirected graph of every relationship between `nodes`, parallel ones in either direction merged
        with their weights summed; self-loops kept."""
        nodes = set(range(len(self.types))) if nodes is None else set(nodes)
        g = nx.Graph()
        g.add_nodes_from(sorted(nodes))
        for (s, t, _), w in zip(self.edges, self.weights):
            if s in nodes and t in nodes:
                weight = w if weighted else 1
                g.add_edge(s, t, weight=g.get_edge_data(s, t, {"weight": 0})["weight"] + weight)
        return g

    def simple_undirected(self, **kw):
        g = nx.Graph(self.multi(**kw))
        g.remove_edges_from(list(nx.selfloop_edges(g)))
        return g


def fixture_graphs():
    graphs = {}
    # The path a-b-c, a star, a triangle with a pendant and two components: the small cases of every measure.
    graphs["small"] = Graph(["A"] * 9, [(0, 1, "R"), (1, 2, "R"), (3, 4, "R"), (4, 5, "R"), (5, 3, "R"),
                                        (6, 3, "R"), (7, 8, "S"), (8, 7, "S"), (7, 7, "R")])
    karate = nx.karate_club_graph()
    graphs["karate"] = Graph(["A"] * karate.number_of_nodes(),
                             [(s, t, "R") for s, t in karate.edges()],
                             [karate.edges[s, t]["weight"] for s, t in karate.edges()])
    for seed in (3, 17, 2024):
        rng = random.Random(seed)
        n = 40
        base = nx.gnm_random_graph(n - 4, 80, seed=seed, directed=True)  # the last four nodes stay isolated
        edges = [(s, t, rng.choice("RS")) for s, t in base.edges()]
        edges += [rng.choice(edges) for _ in range(6)]  # parallel relationships
        edges += [(v, v, "R") for v in rng.sample(range(n), 3)]  # self-loops
        rng.shuffle(edges)
        graphs[f"random{seed}"] = Graph([rng.choice("AB") for _ in range(n)], edges,
                                        [rng.randint(1, 5) for _ in edges])
    # Shapes with communities to find: dense groups sparsely joined, a ring of cliques, and a sparse tree.
    for seed in (5, 11):
        rng = random.Random(seed)
        planted = nx.planted_partition_graph(5, 12, 0.5, 0.03, seed=seed, directed=True)
        edges = [(s, t, rng.choice("RS")) for s, t in planted.edges()]
        graphs[f"planted{seed}"] = Graph([rng.choice("AB") for _ in range(60)], edges,
                                         [rng.choice([1, 2, 0.5]) for _ in edges])
    ring = nx.ring_of_cliques(6, 5)
    graphs["ring_of_cliques"] = Graph(["A", "B"] * 15, [(s, t, "R") for s, t in ring.edges()])
    tree = nx.random_labeled_tree(50, seed=8) if hasattr(nx, "random_labeled_tree") else nx.random_tree(50, seed=8)
    graphs["tree"] = Graph(["A"] * 50, [(s, t, "S") for s, t in tree.edges()])
    return graphs


GRAPHS = fixture_graphs()


def scores(rows):
    return {node: score for node, score in rows}


def assert_close(got, expected):
    assert set(got) == set(expected)
    for node, value in expected.items():
        assert got[node] == pytest.approx(value, abs=1e-6), node


def assert_descending(rows):
    values = [row[1] for row in rows]
    assert values == sorted(values, reverse=True)


@pytest.fixture(scope="module", params=sorted(GRAPHS))
def answered(request):
    graph = GRAPHS[request.param]
    queries = {
        "pagerank": "CALL pagerank({tolerance: 1e-14, max_iterations: 1000}) YIELD node, score RETURN node.id, score",
        "degree": "CALL degree() YIELD node, score RETURN node.id, score",
        "betweenness": "CALL betweenness() YIELD node, score RETURN node.id, score",
        "betweenness_raw": "CALL betweenness({normalized: false}) YIELD node, score RETURN node.id, score",
        "closeness": "CALL closeness() YIELD node, score RETURN node.id, score",
        "components": "CALL connected_components() YIELD node, component RETURN node.id, component",
        "coreness": "CALL k_core() YIELD node, coreness RETURN node.id, coreness",
        "clustering": "CALL clustering_coefficient() YIELD node, coefficient RETURN node.id, coefficient",
        "triangles": "CALL triangle_count() YIELD triangles, transitivity RETURN triangles, transitivity",
        "eccentricity": "CALL eccentricity() YIELD node, eccentricity RETURN node.id, eccentricity",
        "diameter": "CALL diameter() YIELD diameter RETURN diameter",
        "pagerank_scoped": "CALL pagerank({node_type: 'A', connection_types: ['R'], tolerance: 1e-14, "
                           "max_iterations: 1000}) YIELD node, score RETURN node.id, score",
        "closeness_where": "CALL closeness({where: 'n.id % 3 <> 0', relationship: 'S'}) YIELD node, score "
                           "RETURN node.id, score",
        "components_scoped": "CALL weakly_connected_components({node_type: 'B', relationship: 'R'}) "
                             "YIELD node, component RETURN node.id, component",
        "louvain": "CALL louvain() YIELD node, community, level RETURN node.id, community, level",
        "leiden": "CALL leiden() YIELD node, community, level RETURN node.id, community, level",
        "louvain_weighted": "CALL louvain({weight_property: 'w'}) YIELD node, community, level "
                            "RETURN node.id, community, level",
        "leiden_weighted": "CALL leiden_communities({weight_property: 'w'}) YIELD node, community, level "
                           "RETURN node.id, community, level",
        "louvain_scoped": "CALL louvain({node_type: 'A', resolution: 0.5}) YIELD node, community "
                          "RETURN node.id, community",
        "leiden_scoped": "CALL leiden({where: 'n.id % 4 <> 1', resolution: 2.0}) YIELD node, community "
                         "RETURN node.id, community",
        "label_propagation": "CALL label_propagation({max_iterations: 1000}) YIELD node, community "
                             "RETURN node.id, community",
    }
    rows = graph.answers(list(queries.values()))
    return graph, dict(zip(queries, rows))


def test_pagerank(answered):
    graph, rows = answered
    assert_descending(rows["pagerank"])
    assert_close(scores(rows["pagerank"]), nx.pagerank(graph.multi(), alpha=0.85, tol=1e-14, max_iter=1000))


def test_pagerank_on_a_node_type_and_a_relationship_type(answered):
    graph, rows = answered
    a_nodes = [i for i, t in enumerate(graph.types) if t == "A"]
    expected = nx.pagerank(graph.multi(nodes=a_nodes, rels=("R",)), alpha=0.85, tol=1e-14, max_iter=1000)
    assert_close(scores(rows["pagerank_scoped"]), expected)


def test_degree(answered):
    graph, rows = answered
    assert_descending(rows["degree"])
    assert_close(scores(rows["degree"]), nx.degree_centrality(graph.multi()))


def test_betweenness(answered):
    graph, rows = answered
    assert_descending(rows["betweenness"])
    assert_close(scores(rows["betweenness"]), nx.betweenness_centrality(graph.simple_undirected()))
    assert_close(scores(rows["betweenness_raw"]),
                 nx.betweenness_centrality(graph.simple_undirected(), normalized=False))


def test_closeness(answered):
    graph, rows = answered
    assert_descending(rows["closeness"])
    assert_close(scores(rows["closeness"]), nx.closeness_centrality(nx.DiGraph(graph.multi())))


def test_closeness_on_a_where_scope_and_one_relationship_type(answered):
    graph, rows = answered
    kept = [i for i in range(len(graph.types)) if i % 3 != 0]
    expected = nx.closeness_centrality(nx.DiGraph(graph.multi(nodes=kept, rels=("S",))))
    assert_close(scores(rows["closeness_where"]), expected)


def assert_components(rows, expected):
    numbered = {}
    for node, component in rows:
        numbered.setdefault(component, set()).add(node)
    assert sorted(numbered) == list(range(len(numbered)))
    sizes = [len(numbered[c]) for c in sorted(numbered)]
    assert sizes == sorted(sizes, reverse=True), "largest component first"
    assert sorted(map(sorted, numbered.values())) == sorted(map(sorted, expected))


def test_connected_components(answered):
    graph, rows = answered
    assert_components(rows["components"], nx.weakly_connected_components(graph.multi()))
    b_nodes = [i for i, t in enumerate(graph.types) if t == "B"]
    assert_components(rows["components_scoped"], nx.weakly_connected_components(graph.multi(nodes=b_nodes, rels=("R",))))


def test_core_numbers(answered):
    graph, rows = answered
    assert dict(rows["coreness"]) == nx.core_number(graph.simple_undirected())


def test_clustering_coefficient(answered):
    graph, rows = answered
    assert_close(dict(rows["clustering"]), nx.clustering(graph.simple_undirected()))


def test_triangles_and_transitivity(answered):
    graph, rows = answered
    simple = graph.simple_undirected()
    [[triangles, transitivity]] = rows["triangles"]
    assert triangles == sum(nx.triangles(simple).values()) // 3
    assert transitivity == pytest.approx(nx.transitivity(simple), abs=1e-12)


def test_eccentricity_and_diameter(answered):
    graph, rows = answered
    simple = graph.simple_undirected()
    expected = {}
    for component in nx.connected_components(simple):
        expected.update(nx.eccentricity(simple.subgraph(component)))
    assert dict(rows["eccentricity"]) == expected
    assert rows["diameter"] == [[max(expected.values())]]


def levels_of(rows):
    """{level: {node: community}} from (node, community, level) rows, checking that the levels come finest
    first, each with every node once, in node order."""
    levels = {}
    for node, community, level in rows:
        assert level == len(levels) - 1 or level == len(levels), "levels in order"
        levels.setdefault(level, {})[node] = community
    return [levels[level] for level in sorted(levels)]


def assert_dense_in_order_of_appearance(assignment):
    """Communities are numbered 0, 1, ... as they first appear along the rows (the storage's node order)."""
    seen = []
    for community in assignment.values():
        if community not in seen:
            seen.append(community)
    assert seen == list(range(len(seen)))


def grouped(assignment):
    groups = {}
    for node, community in assignment.items():
        groups.setdefault(community, set()).add(node)
    return list(groups.values())


def networkx_modularity(g, resolution=1.0):
    """The modularity NetworkX's Louvain typically reaches, at the resolution it ran with: its runs shuffle the
    nodes, so the median over ten seeds."""
    if g.size() == 0:
        return 0.0
    return statistics.median(
        nx.community.modularity(g, nx.community.louvain_communities(g, resolution=resolution, seed=seed),
                                resolution=resolution)
        for seed in range(10))


def assert_modularity_near_networkx(g, assignment, resolution=1.0):
    assert set(assignment) == set(g.nodes)
    ours = nx.community.modularity(g, grouped(assignment), resolution=resolution) if g.size() else 0.0
    theirs = networkx_modularity(g, resolution)
    assert ours >= theirs - 0.02 * abs(theirs), (ours, theirs)


@pytest.mark.parametrize("procedure", ["louvain", "leiden"])
@pytest.mark.parametrize("weighted", [False, True])
def test_community_detection_against_networkx_modularity(answered, procedure, weighted):
    graph, rows = answered
    levels = levels_of(rows[procedure + ("_weighted" if weighted else "")])
    g = graph.weighted_undirected(weighted=weighted)
    for level in levels:
        assert set(level) == set(g.nodes)
        assert_dense_in_order_of_appearance(level)
    for finer, coarser in zip(levels, levels[1:]):
        assert len(set(coarser.values())) < len(set(finer.values())), "every recorded level merges"
    assert_modularity_near_networkx(g, levels[-1])


def test_louvain_levels_nest(answered):
    graph, rows = answered
    for name in ("louvain", "louvain_weighted"):
        levels = levels_of(rows[name])
        for finer, coarser in zip(levels, levels[1:]):
            for group in grouped(finer):
                assert len({coarser[node] for node in group}) == 1, "a community stays whole at the next level"


def test_community_detection_on_a_scope(answered):
    graph, rows = answered
    a_nodes = [i for i, t in enumerate(graph.types) if t == "A"]
    louvain = dict(rows["louvain_scoped"])
    assert_dense_in_order_of_appearance(louvain)
    assert_modularity_near_networkx(graph.weighted_undirected(nodes=a_nodes, weighted=False), louvain, 0.5)
    kept = [i for i in range(len(graph.types)) if i % 4 != 1]
    leiden = dict(rows["leiden_scoped"])
    assert set(leiden) == set(kept)
    assert_dense_in_order_of_appearance(leiden)


def test_label_propagation_settles_on_a_most_frequent_neighbour_label(answered):
    graph, rows = answered
    labels = dict(rows["label_propagation"])
    g = graph.weighted_undirected(weighted=False)
    assert set(labels) == set(g.nodes)
    assert_dense_in_order_of_appearance(labels)
    for node in g.nodes:
        # A self-loop makes a node its own neighbour.
        counts = {}
        for other in g.neighbors(node):
            counts[labels[other]] = counts.get(labels[other], 0) + 1
        if counts:
            assert counts.get(labels[node], 0) == max(counts.values()), node
    for group in grouped(labels):
        assert nx.is_connected(g.subgraph(group)), "a community is one connected piece"


def path_graphs():
    """The algorithm fixtures, plus shapes where the two ends of a search meet far from both: a grid (many
    shortest walks per pair), a long ring with chords, a larger sparse random graph, and a clustered graph with
    hubs (many triangles)."""
    graphs = dict(GRAPHS)
    grid = nx.convert_node_labels_to_integers(nx.grid_2d_graph(6, 6))
    rng = random.Random(12)
    graphs["grid"] = Graph(["A"] * 36, [(s, t, rng.choice("RS")) if rng.random() < 0.2 else (s, t, "R")
                                        for s, t in grid.edges()])
    n = 120
    ring = [(i, (i + 1) % n, "R") for i in range(n)] + [(rng.randrange(n), rng.randrange(n), "S") for _ in range(8)]
    graphs["ring_with_chords"] = Graph(["A"] * n, ring)
    sparse = nx.gnm_random_graph(300, 420, seed=77, directed=True)
    graphs["sparse300"] = Graph(["A"] * 300, [(s, t, rng.choice("RS")) for s, t in sparse.edges()])
    clustered = nx.powerlaw_cluster_graph(200, 3, 0.6, seed=21)
    graphs["clustered200"] = Graph(["A"] * 200, [(s, t, rng.choice("RS")) if rng.random() < 0.5 else (t, s, "R")
                                                 for s, t in clustered.edges()])
    return graphs


PATH_GRAPHS = path_graphs()


def path_pairs(graph, count=6):
    """Seeded pairs of different nodes, some joined and some not."""
    rng = random.Random(len(graph.types) * 7 + len(graph.edges))
    n = len(graph.types)
    return [tuple(rng.sample(range(n), 2)) for _ in range(count)]


# Each statement form, with the view of the relationships NetworkX searches for it: which types, which way
# (out: as written, in: reversed, both: either way), and the bound on hops (none: unbounded).
PATH_FORMS = {
    "shortest_both": ("shortestPath", "-[*]-", ("R", "S"), "both", None),
    "shortest_out": ("shortestPath", "-[*]->", ("R", "S"), "out", None),
    "shortest_in": ("shortestPath", "<-[*]-", ("R", "S"), "in", None),
    "shortest_typed": ("shortestPath", "-[:R*]-", ("R",), "both", None),
    "shortest_bounded": ("shortestPath", "-[*..3]-", ("R", "S"), "both", 3),
    "all_both": ("allShortestPaths", "-[*]-", ("R", "S"), "both", None),
    "all_out": ("allShortestPaths", "-[*]->", ("R", "S"), "out", None),
    "all_typed_in": ("allShortestPaths", "<-[:S*]-", ("S",), "in", None),
    "all_bounded": ("allShortestPaths", "-[:R|S*..4]->", ("R", "S"), "out", 4),
}


def path_view(graph, rels, way):
    if way == "both":
        return nx.Graph(graph.multi(rels=rels))
    directed = nx.DiGraph(graph.multi(rels=rels))
    return directed if way == "out" else directed.reverse(copy=True)


@pytest.fixture(scope="module", params=sorted(PATH_GRAPHS))
def paths(request):
    graph = PATH_GRAPHS[request.param]
    pairs = path_pairs(graph)
    queries = []
    for s, t in pairs:
        for function, relationship, _, _, _ in PATH_FORMS.values():
            queries.append(f"MATCH p = {function}((a {{id: {s}}}){relationship}(b {{id: {t}}})) "
                           "RETURN [n IN nodes(p) | n.id]")
        queries.append(f"MATCH (a {{id: {s}}}), (b {{id: {t}}}) RETURN shortest_path_length(a, b)")
    rows = graph.answers(queries)
    per_pair = len(PATH_FORMS) + 1
    return graph, [(pair, rows[per_pair * i:per_pair * (i + 1)]) for i, pair in enumerate(pairs)]


def assert_walk(g, walk, source, target):
    assert walk[0] == source and walk[-1] == target
    for u, v in zip(walk, walk[1:]):
        assert g.has_edge(u, v), (u, v)


def test_shortest_paths_against_networkx(paths):
    graph, answered_pairs = paths
    views = {(rels, way): path_view(graph, rels, way) for _, _, rels, way, _ in PATH_FORMS.values()}
    for (s, t), answered in answered_pairs:
        for (form, (function, _, rels, way, bound)), rows in zip(PATH_FORMS.items(), answered):
            g = views[(rels, way)]
            hops = nx.shortest_path_length(g, s, t) if nx.has_path(g, s, t) else None
            if hops is None or (bound is not None and hops > bound):
                assert rows == [], (form, s, t)
                continue
            walks = [row[0] for row in rows]
            for walk in walks:
                assert len(walk) == hops + 1, (form, s, t)
                assert_walk(g, walk, s, t)
            if function == "shortestPath":
                assert len(walks) == 1, (form, s, t)
            else:
                assert {tuple(w) for w in walks} == {tuple(p) for p in nx.all_shortest_paths(g, s, t)}, (form, s, t)
        undirected = views[(("R", "S"), "both")]
        expected = nx.shortest_path_length(undirected, s, t) if nx.has_path(undirected, s, t) else None
        assert answered[-1] == [[expected]], (s, t)


@pytest.mark.parametrize("name", ["grid", "ring_with_chords", "sparse300", "clustered200"])
def test_structural_measures_on_graphs_wider_than_one_batch_of_searches(name):
    """Eccentricity runs its searches 64 sources at a time and triangles are found from their lowest-ranked
    corner; these graphs hold more nodes than one batch, hubs and long cycles."""
    graph = PATH_GRAPHS[name]
    rows = graph.answers([
        "CALL eccentricity() YIELD node, eccentricity RETURN node.id, eccentricity",
        "CALL diameter({relationship: 'R'}) YIELD diameter RETURN diameter",
        "CALL clustering_coefficient() YIELD node, coefficient RETURN node.id, coefficient",
        "CALL triangle_count() YIELD triangles, transitivity RETURN triangles, transitivity",
    ])
    simple = graph.simple_undirected()
    expected = {}
    for component in nx.connected_components(simple):
        expected.update(nx.eccentricity(simple.subgraph(component)))
    assert dict(rows[0]) == expected
    typed = graph.simple_undirected(rels=("R",))
    typed.remove_nodes_from([v for v in list(typed) if typed.degree(v) == 0])
    assert rows[1] == [[max(max(nx.eccentricity(typed.subgraph(c)).values()) for c in nx.connected_components(typed))]]
    assert_close(dict(rows[2]), nx.clustering(simple))
    [[triangles, transitivity]] = rows[3]
    assert triangles == sum(nx.triangles(simple).values()) // 3
    assert transitivity == pytest.approx(nx.transitivity(simple), abs=1e-12)
