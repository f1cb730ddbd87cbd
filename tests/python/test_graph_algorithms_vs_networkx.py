"""The graph-algorithm procedures against NetworkX, computed here on the same graphs.

Each graph is written into a fresh in-memory graph by CREATE statements through the test-only statement runner,
then every procedure runs through CALL and its rows are compared with what NetworkX computes for the same nodes
and relationships: scores within 1e-6, components, core numbers, triangles, clustering, eccentricity and
diameter exactly. Relationships are directed, may repeat and may be self-loops; each procedure reads the view
NetworkX is given (a multigraph for PageRank and degree, the simple directed graph for closeness, the simple
undirected graph without self-loops for the structural measures).
"""

import json
import random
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
    """Nodes 0..n-1 of type A or B; relationships (source, target, type) of type R or S, in order."""

    def __init__(self, types, edges):
        self.types = types
        self.edges = edges

    def script(self, queries):
        parts = []
        for label in ("A", "B"):
            ids = [i for i, t in enumerate(self.types) if t == label]
            parts.append(f':params {{"ids": {json.dumps(ids)}}}\nUNWIND $ids AS i CREATE (:{label} {{id: i}})\n')
        for rel in ("R", "S"):
            pairs = [[s, t] for s, t, r in self.edges if r == rel]
            parts.append(
                f':params {{"pairs": {json.dumps(pairs)}}}\n'
                f"UNWIND $pairs AS e MATCH (a {{id: e[0]}}), (b {{id: e[1]}}) CREATE (a)-[:{rel}]->(b)\n"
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
                             [(s, t, "R") for s, t in karate.edges()])
    for seed in (3, 17, 2024):
        rng = random.Random(seed)
        n = 40
        base = nx.gnm_random_graph(n - 4, 80, seed=seed, directed=True)  # the last four nodes stay isolated
        edges = [(s, t, rng.choice("RS")) for s, t in base.edges()]
        edges += [rng.choice(edges) for _ in range(6)]  # parallel relationships
        edges += [(v, v, "R") for v in rng.sample(range(n), 3)]  # self-loops
        rng.shuffle(edges)
        graphs[f"random{seed}"] = Graph([rng.choice("AB") for _ in range(n)], edges)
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
