#!/usr/bin/python3
"""Disk-mode writers killed with SIGKILL at random points, round after round.

Each round serves the disk root writable through the graph MCP server, writes pairs of nodes joined by one
relationship and saves after each pair; a timer kills the server at a random moment, so kills land in
statements, in saves and between them. A pair whose save was answered is acknowledged. After every round the
root is read back with `vantrel-cli query` and checked: every acknowledged pair is there, no pair is there
in part (a node without its twin or its relationship), and once the next round has written, no working
directory of a writer that is gone is left in the root.

Not part of `make test`: run it by hand, e.g.
    /usr/bin/python3 bench/disk_kill_loop.py --build build --rounds 300
It prints the figures and exits non-zero when a check failed.

With --compact, each pair also replaces the seed node's one TOUCH relationship by a new one to the pair, so
every save removes an edge saved before and adds edges to saved nodes: each save is then a whole save that
renumbers the edges densely, instead of a seal of the new nodes.
"""

import argparse
import json
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "python"))
from test_graph_mcp_writes import Server  # noqa: E402

WORKING = re.compile(r"^\.working-(\d+)-\d+$")


def pid_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def gone_working_dirs(root):
    return sorted(e.name for e in os.scandir(root) if (m := WORKING.match(e.name)) and not pid_alive(int(m.group(1))))


def rows(cli, root, query):
    run = subprocess.run([str(cli), "query", "--graph", str(root), "--format", "json", query],
                         capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(f"query failed: {run.stderr.strip()}")
    return json.loads(run.stdout)["rows"]


def check(cli, root, acknowledged):
    """The lost and the half-applied pairs of the root as it reads now."""
    nodes = {}
    for r, i, part in rows(cli, root, "MATCH (n:W) RETURN n.r, n.i, n.part"):
        nodes.setdefault((r, i), []).append(part)
    edges = {}
    for r, i in rows(cli, root, "MATCH (a:W {part: 0})-[:PAIR]->(b:W {part: 1}) WHERE a.r = b.r AND a.i = b.i "
                                "RETURN a.r, a.i"):
        edges[(r, i)] = edges.get((r, i), 0) + 1
    lost = [k for k in acknowledged if sorted(nodes.get(k, [])) != [0, 1] or edges.get(k) != 1]
    half = [k for k, parts in nodes.items() if sorted(parts) != [0, 1] or edges.get(k) != 1]
    return lost, half


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=300)
    parser.add_argument("--pairs", type=int, default=6, help="pairs written per round at most")
    parser.add_argument("--kill-ms", type=float, default=400.0, help="latest kill after a round starts")
    parser.add_argument("--seed", type=int, default=140)
    parser.add_argument("--compact", action="store_true", help="make every save renumber the edges")
    options = parser.parse_args()
    build = Path(options.build).resolve()
    server_bin, cli = build / "bin" / "tessel-mcp-server", build / "bin" / "vantrel-cli"
    rng = random.Random(options.seed)
    work = Path(tempfile.mkdtemp(prefix="disk_kill_loop_"))
    anchor, root = work / "anchor.tsl", work / "root"

    first = Server(["--graph", str(anchor), "--storage", "memory", "--writable", "--lease-label", "bench"],
                   command=[str(server_bin)])
    assert first.cypher("CREATE (:Anchor)")[0] is False
    assert first.call("save_graph", {})[0] is False
    assert first.call("create_graph", {"path": str(root), "storage": "disk"})[0] is False
    assert first.cypher("CREATE (:Seed)")[0] is False
    assert first.call("save_graph", {})[0] is False
    first.close()

    acknowledged, kills, failures = [], 0, []
    most_left = 0
    for round_number in range(options.rounds):
        server = Server(["--graph", str(root), "--writable", "--lease-label", "bench"], command=[str(server_bin)])
        wrote_once = False
        timer = threading.Timer(rng.uniform(0, options.kill_ms) / 1000.0,
                                lambda p=server.process.pid: os.kill(p, signal.SIGKILL))
        timer.start()
        try:
            for i in range(options.pairs):
                pair = f"(:W {{r: {round_number}, i: {i}, part: 0}})-[:PAIR]->(:W {{r: {round_number}, i: {i}, part: 1}})"
                if options.compact:
                    pair = (f"MATCH (s:Seed) OPTIONAL MATCH (s)-[t:TOUCH]->() WITH s, collect(t) AS old "
                            f"FOREACH (x IN old | DELETE x) "
                            f"CREATE (s)-[:TOUCH]->(a:W {{r: {round_number}, i: {i}, part: 0}})-[:PAIR]->"
                            f"(:W {{r: {round_number}, i: {i}, part: 1}})")
                is_error, text = server.cypher(pair if options.compact else f"CREATE {pair}")
                if is_error:
                    failures.append(f"round {round_number}: write refused: {text}")
                    break
                is_error, text = server.call("save_graph", {})
                if is_error:
                    failures.append(f"round {round_number}: save refused: {text}")
                    break
                acknowledged.append((round_number, i))
                if not wrote_once:
                    wrote_once = True
                    # This writer's first save took the lock: the dead owners' leftovers must be gone.
                    left = gone_working_dirs(root)
                    most_left = max(most_left, len(left))
                    if left:
                        failures.append(f"round {round_number}: working directories of gone writers: {left}")
        except (json.JSONDecodeError, BrokenPipeError, OSError, KeyError):
            pass  # killed mid-call
        timer.cancel()
        if server.process.poll() is None:
            server.process.kill()
        else:
            kills += 1
        server.process.wait()
        try:
            lost, half = check(cli, root, acknowledged)
        except RuntimeError as error:
            failures.append(f"round {round_number}: {error}")
            break
        if lost:
            failures.append(f"round {round_number}: acknowledged pairs lost: {lost[:5]} ({len(lost)})")
        if half:
            failures.append(f"round {round_number}: pairs half applied: {half[:5]} ({len(half)})")
        if failures and len(failures) > 20:
            break

    print(f"rounds {round_number + 1}, kills {kills}, acknowledged pairs {len(acknowledged)}, "
          f"most working directories of gone writers seen after a writer's first save {most_left}, "
          f"left now {len(gone_working_dirs(root))}, failures {len(failures)}")
    for failure in failures[:20]:
        print("  " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
