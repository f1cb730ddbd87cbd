#!/usr/bin/python3
"""Times each graph-algorithm procedure on the call graph of the generated code graph, beside NetworkX and
igraph on the same relationships, and prints one table row per size and algorithm.

For each size (the VANTREL_BENCH_SCALE factors below; 1.0 is 1,000,000 functions and 4,000,000 calls),
`bench_graph_algorithms save` builds the code graph, saves it as a .tsl file and writes the CALLS relationships
as function-number pairs. Then every algorithm runs in a child process of its own, for this engine through
`bench_graph_algorithms run` (the graph opened from the .tsl file, one CALL statement scoped to Function and
CALLS) and for NetworkX and igraph through this script's `--child` mode (the edge list read into the library's
graph, then the library's algorithm). Each child's peak resident memory comes from its own rusage; the load-only
child of each ("none") gives the baseline that the algorithm adds to. A library that passes the wall limit on
an algorithm is not run on that algorithm at larger sizes.

The libraries run what matches the procedure: PageRank on the directed graph, everything else on the
undirected simple graph (self-loops removed where the library refuses them), betweenness from 64 sampled
sources by NetworkX only (Debian's igraph 0.10.2 cannot sample sources), Leiden by igraph only (NetworkX 2.8 has
none), eccentricity and diameter per connected component.

usage: bench/scripts/graph_algorithms_vs_networkx.py [build dir] [scales, comma-separated] [wall limit s]
The variable GRAPH_BENCH_LIBRARIES (default "networkx,igraph") names the libraries to run beside this engine;
an empty value runs this engine alone.
"""
import os
import subprocess
import sys
import tempfile
import time

from measured_child import address_space_limit, wait_measured

ALGORITHMS = ["pagerank", "degree", "betweenness", "closeness", "label_propagation", "louvain", "leiden",
              "connected_components", "k_core", "clustering_coefficient", "triangle_count", "eccentricity",
              "diameter"]
ADDRESS_SPACE_LIMIT = 16 << 30
SAMPLED_SOURCES = 64


def read_edges(path):
    edges = []
    nodes = 0
    with open(path) as f:
        for line in f:
            a, b = line.split()
            a, b = int(a), int(b)
            edges.append((a, b))
            nodes = max(nodes, a + 1, b + 1)
    return nodes, edges


def networkx_run(algorithm, nodes, edges):
    import networkx as nx
    if algorithm == "pagerank":
        g = nx.DiGraph()
        g.add_nodes_from(range(nodes))
        g.add_edges_from(edges)
        return lambda: nx.pagerank(g)
    g = nx.Graph()
    g.add_nodes_from(range(nodes))
    g.add_edges_from(edges)
    if algorithm in ("k_core", "clustering_coefficient", "triangle_count"):
        g.remove_edges_from(list(nx.selfloop_edges(g)))
    per_component = lambda measure: lambda: [measure(g.subgraph(c)) for c in nx.connected_components(g)]
    runs = {
        "none": lambda: None,
        "degree": lambda: nx.degree_centrality(g),
        "betweenness": lambda: nx.betweenness_centrality(g, k=min(SAMPLED_SOURCES, nodes), seed=1),
        "closeness": lambda: nx.closeness_centrality(g),
        "label_propagation": lambda: list(nx.community.label_propagation_communities(g)),
        "louvain": lambda: nx.community.louvain_communities(g, seed=1),
        "connected_components": lambda: list(nx.connected_components(g)),
        "k_core": lambda: nx.core_number(g),
        "clustering_coefficient": lambda: nx.clustering(g),
        "triangle_count": lambda: sum(nx.triangles(g).values()) // 3,
        "eccentricity": per_component(nx.eccentricity),
        "diameter": per_component(nx.diameter),
    }
    return runs.get(algorithm)


def igraph_run(algorithm, nodes, edges):
    import igraph as ig
    directed = ig.Graph(n=nodes, edges=edges, directed=True)
    if algorithm == "pagerank":
        return lambda: directed.pagerank()
    g = directed.as_undirected(mode="collapse")
    g.simplify(multiple=True, loops=True)
    runs = {
        "none": lambda: None,
        "degree": lambda: g.degree(),
        "closeness": lambda: g.closeness(),
        "label_propagation": lambda: g.community_label_propagation(),
        "louvain": lambda: g.community_multilevel(),
        "leiden": lambda: g.community_leiden(objective_function="modularity"),
        "connected_components": lambda: g.connected_components(),
        "k_core": lambda: g.coreness(),
        "clustering_coefficient": lambda: g.transitivity_local_undirected(),
        "triangle_count": lambda: len(g.list_triangles()),
        "eccentricity": lambda: g.eccentricity(),
        "diameter": lambda: g.diameter(directed=False, unconn=True),
    }
    return runs.get(algorithm)


def child(library, algorithm, edges_path):
    """Loads the edge list into the library and runs the algorithm once; prints the seconds of both."""
    started = time.monotonic()
    nodes, edges = read_edges(edges_path)
    run = (networkx_run if library == "networkx" else igraph_run)(algorithm, nodes, edges)
    if run is None:
        print("unsupported")
        return
    loaded = time.monotonic()
    run()
    print(f"open_s={loaded - started:.6f} run_s={time.monotonic() - loaded:.6f}")


def measured(command, wall_limit):
    """Runs `command`; answers (run seconds or None, peak RSS MB, ending)."""
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               preexec_fn=address_space_limit(ADDRESS_SPACE_LIMIT))
    ending, peak_mb, _ = wait_measured(process.pid, started, wall_limit)
    out = process.stdout.read().decode()
    process.stdout.close()
    process.stderr.close()
    if ending != "exit 0" or "run_s=" not in out:
        return None, peak_mb, "unsupported" if "unsupported" in out else ending
    fields = dict(item.split("=") for item in out.split())
    return float(fields["run_s"]), peak_mb, ending


def cell(result):
    seconds, peak_mb, ending = result
    if seconds is None:
        return f"{ending:>22}"
    return f"{seconds:9.3f} s {peak_mb:7.0f} MB"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    scales = [float(s) for s in (sys.argv[2] if len(sys.argv) > 2 else "0.001,0.01,0.1,1").split(",")]
    wall_limit = float(sys.argv[3]) if len(sys.argv) > 3 else 600.0
    binary = os.path.join(build, "bench", "bench_graph_algorithms")
    here = os.path.abspath(__file__)
    libraries = [name for name in os.environ.get("GRAPH_BENCH_LIBRARIES", "networkx,igraph").split(",") if name]
    gave_up = {("networkx", a): False for a in ALGORITHMS} | {("igraph", a): False for a in ALGORITHMS}
    print(f"{'functions':>10} {'algorithm':<24} {'vantrel':>22} {'networkx':>22} {'igraph':>22} "
          f"{'nx/ours':>8} {'ig/ours':>8}")
    with tempfile.TemporaryDirectory() as scratch:
        for scale in scales:
            graph = os.path.join(scratch, "calls.tsl")
            edges = os.path.join(scratch, "calls.txt")
            saved = subprocess.run([binary, "save", graph, edges], check=True, capture_output=True, text=True,
                                   env=dict(os.environ, VANTREL_BENCH_SCALE=str(scale)))
            functions = saved.stdout.split()[0].split("=")[1]
            for algorithm in ["none"] + ALGORITHMS:
                ours = measured([binary, "run", graph, algorithm], wall_limit)
                theirs = {}
                for library in ("networkx", "igraph"):
                    if library not in libraries:
                        theirs[library] = (None, 0.0, "not run")
                        continue
                    if algorithm != "none" and gave_up[(library, algorithm)]:
                        theirs[library] = (None, 0.0, "skipped (slower before)")
                        continue
                    theirs[library] = measured([sys.executable, here, "--child", library, algorithm, edges],
                                               wall_limit)
                    if theirs[library][2] == "killed at wall limit":
                        gave_up[(library, algorithm)] = True
                ratios = []
                for library in ("networkx", "igraph"):
                    if ours[0] and theirs[library][0] is not None:
                        ratios.append(f"{theirs[library][0] / ours[0]:8.1f}")
                    else:
                        ratios.append(f"{'-':>8}")
                print(f"{functions:>10} {algorithm:<24} {cell(ours)} {cell(theirs['networkx'])} "
                      f"{cell(theirs['igraph'])} {ratios[0]} {ratios[1]}", flush=True)
            os.remove(graph)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--child":
        child(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        main()
