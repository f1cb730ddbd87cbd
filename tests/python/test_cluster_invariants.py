"""cluster() checked by the invariants of its two methods, on seeded point sets of several shapes.

The points are nodes with numeric x and y, written by CREATE through the test-only statement runner; the
neighbourhoods, core points and cluster means are computed here from the same coordinates. DBSCAN's clusters
must be exactly the connected groups of core points (two core points within eps together) with each border point
beside a core point of its cluster and noise only where no core point is within eps, numbered in order of their
first core point. K-means, run to convergence, must leave every point nearest to the mean of its own cluster.
"""

import json
import math
import random
import subprocess

import pytest

from conftest import BUILD_DIR

RUNNER = BUILD_DIR / "engine" / "cypher_statement_runner"


def blobs(rng, n):
    centres = [(0, 0), (5, 5), (10, 0), (0, 10)]
    return [(c[0] + rng.gauss(0, 0.8), c[1] + rng.gauss(0, 0.8)) for c in (rng.choice(centres) for _ in range(n))]


def uniform(rng, n):
    return [(rng.uniform(0, 10), rng.uniform(0, 10)) for _ in range(n)]


def grid(rng, n):
    # Equal distances everywhere: ties at exactly eps and between centres.
    side = int(math.sqrt(n))
    return [(float(i % side), float(i // side)) for i in range(side * side)]


SHAPES = {"blobs": blobs, "uniform": uniform, "grid": grid}


def clustered(points, call):
    rows = [{"id": i, "x": x, "y": y} for i, (x, y) in enumerate(points)]
    script = (f':params {{"rows": {json.dumps(rows)}}}\nUNWIND $rows AS r CREATE (:P {{id: r.id, x: r.x, y: r.y}})\n;\n'
              f"MATCH (n:P) CALL cluster({call}) YIELD node, cluster RETURN node.id, cluster\n")
    if not RUNNER.exists():
        pytest.fail(f"{RUNNER} is missing: build first")
    done = subprocess.run([str(RUNNER)], input=script, capture_output=True, text=True, check=True)
    lines = [json.loads(line) for line in done.stdout.splitlines()]
    assert len(lines) == 2 and "error" not in lines[1], lines[-1]
    labels = dict(lines[1]["rows"])
    assert sorted(labels) == list(range(len(points)))
    return labels


def neighbours(points, eps):
    return [[j for j, q in enumerate(points) if j != i and math.dist(p, q) <= eps] for i, p in enumerate(points)]


@pytest.mark.parametrize("shape", sorted(SHAPES))
@pytest.mark.parametrize("eps,min_points", [(0.6, 3), (1.0, 4), (1.0, 0), (2.5, 8)])
def test_dbscan_clusters_are_the_connected_groups_of_core_points(shape, eps, min_points):
    rng = random.Random(f"{shape}-{eps}-{min_points}")
    points = SHAPES[shape](rng, 150)
    labels = clustered(points, f"{{properties: ['x', 'y'], eps: {eps}, min_points: {min_points}}}")
    close = neighbours(points, eps)
    core = [len(close[i]) >= min_points for i in range(len(points))]
    # The expected groups: a search over core points joined within eps, started from each core point in order.
    group = {}
    for start in range(len(points)):
        if not core[start] or start in group:
            continue
        number = len(set(group.values()))
        stack = [start]
        group[start] = number
        while stack:
            p = stack.pop()
            for q in close[p]:
                if core[q] and q not in group:
                    group[q] = number
                    stack.append(q)
    for p in range(len(points)):
        if core[p]:
            assert labels[p] == group[p], p
        elif labels[p] == -1:
            assert not any(core[q] for q in close[p]), f"noise point {p} lies beside a core point"
        else:
            assert any(core[q] and labels[q] == labels[p] for q in close[p]), f"border point {p} has no core point"
    assert set(labels.values()) - {-1} == set(group.values())


@pytest.mark.parametrize("shape", sorted(SHAPES))
@pytest.mark.parametrize("k", [1, 3, 4, 7])
def test_kmeans_leaves_every_point_nearest_its_own_cluster_mean(shape, k):
    rng = random.Random(f"{shape}-{k}")
    points = SHAPES[shape](rng, 120)
    labels = clustered(points, f"{{properties: ['x', 'y'], method: 'kmeans', k: {k}, max_iterations: 10000}}")
    assert set(labels.values()) <= set(range(k))
    members = {}
    for p, label in labels.items():
        members.setdefault(label, []).append(points[p])
    means = {label: (sum(x for x, _ in ps) / len(ps), sum(y for _, y in ps) / len(ps)) for label, ps in members.items()}
    for p, label in labels.items():
        own = math.dist(points[p], means[label])
        for other, mean in means.items():
            assert own <= math.dist(points[p], mean) + 1e-9, (p, label, other)
