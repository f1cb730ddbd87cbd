#!/usr/bin/python3
"""Peak and held memory of `tessel-mcp-server` writing into a disk-mode graph opened from its saved generation.

A disk root of NODES function nodes is made once (by the server under test, in slices, saved after each), then
every case runs in a fresh server process over a copy of it:
- `load_csv`: one LOAD CSV of EDGES calls between those nodes under `--max-write-bytes` (default the server's
  own), then `save_graph`, then a count; the answers, the peak resident memory (VmHWM) and the resident memory
  after each step.
- `refused`: idle resident memory, then REFUSED hostile statements that each end at a ceiling, and the resident
  memory after them.
Given a second server program, every case runs under it too in the same session (the baseline).

    bench/scripts/disk_write_peak.py build [NODES] [EDGES] [BASELINE_SERVER]
    e.g. bench/scripts/disk_write_peak.py build 1000000 300000 /tmp/old/tessel-mcp-server
DISK_WRITE_CEILING sets --max-write-bytes for the load (bytes); REFUSED the number of refused statements; RUNS
how many times the load runs (each on a fresh copy), with the median of its peak past idle + ceiling.
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# Each ends at a ceiling on a graph of any size: the write ceiling, the intermediate-bytes ceiling of a list.
HOSTILE = [
    "UNWIND range(1, 20000000) AS i CREATE (:Junk {i: i})",
    "UNWIND range(1, 10000000) AS i RETURN collect(toString(i) + '-padding-padding')",
    "UNWIND range(1, 4000) AS i UNWIND range(1, 4000) AS j RETURN collect(i * j)",
    "MATCH (a:F), (b:F) RETURN count(*)",
]


class Server:
    def __init__(self, program, arguments):
        self.process = subprocess.Popen([program] + arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.next_id = 0
        self.request("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                    "clientInfo": {"name": "bench", "version": "1"}})
        self.process.stdin.write(json.dumps({"jsonrpc": "2.0", "method": "notifications/initialized"}) + "\n")
        self.process.stdin.flush()

    def request(self, method, params):
        self.next_id += 1
        self.process.stdin.write(json.dumps({"jsonrpc": "2.0", "id": self.next_id, "method": method,
                                             "params": params}) + "\n")
        self.process.stdin.flush()
        while True:
            answer = json.loads(self.process.stdout.readline())
            if answer.get("id") == self.next_id:
                return answer

    def call(self, tool, arguments):
        answer = self.request("tools/call", {"name": tool, "arguments": arguments})
        if "error" in answer:
            return "protocol error: " + answer["error"]["message"]
        result = answer["result"]
        return ("error: " if result["isError"] else "ok: ") + result["content"][0]["text"].split("\n")[0][:160]

    def memory_mib(self):
        fields = {}
        for line in Path(f"/proc/{self.process.pid}/status").read_text().splitlines():
            key, _, value = line.partition(":")
            if key in ("VmHWM", "VmRSS"):
                fields[key] = int(value.split()[0]) // 1024
        return fields

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=600)


def make_root(program, root, nodes):
    server = Server(program, ["--graph", str(root), "--storage", "disk", "--writable", "--lease-label", "bench"])
    step = 500000
    for low in range(0, nodes, step):
        high = min(nodes, low + step) - 1
        answer = server.call("cypher_query", {"query": f"UNWIND range({low}, {high}) AS i "
                                                       "CREATE (:F {id: i, name: 'f' + toString(i)})"})
        assert answer.startswith("ok"), answer
        answer = server.call("save_graph", {})
        assert answer.startswith("ok"), answer
    server.close()


def write_csv(path, nodes, edges):
    with open(path, "w") as out:
        out.write("a,b\n")
        for i in range(edges):
            out.write(f"{i % nodes},{(i * 7919 + 1) % nodes}\n")


def load_csv_case(program, root, csv, ceiling):
    arguments = ["--graph", str(root), "--writable", "--lease-label", "bench", "--allow-csv-import", str(csv.parent)]
    if ceiling:
        arguments += ["--max-write-bytes", ceiling]
    server = Server(program, arguments)
    steps = [("open", None, server.memory_mib())]
    started = time.monotonic()
    answer = server.call("cypher_query", {"query": f"LOAD CSV WITH HEADERS FROM 'file://{csv}' AS r "
                                                   "MATCH (a:F {id: toInteger(r.a)}), (b:F {id: toInteger(r.b)}) "
                                                   "CREATE (a)-[:CALLS]->(b)"})
    steps.append(("load", answer, server.memory_mib()))
    steps.append(("save", server.call("save_graph", {}), server.memory_mib()))
    steps.append(("next", server.call("cypher_query", {"query": "MATCH (n:F) RETURN count(n)"}), server.memory_mib()))
    server.close()
    return steps, time.monotonic() - started


def refused_case(program, root, refused):
    server = Server(program, ["--graph", str(root), "--writable", "--lease-label", "bench"])
    idle = server.memory_mib()
    answers = []
    for i in range(refused):
        answers.append(server.call("cypher_query", {"query": HOSTILE[i % len(HOSTILE)]}))
    after = server.memory_mib()
    server.close()
    return idle, after, answers


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    nodes = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    edges = int(sys.argv[3]) if len(sys.argv) > 3 else 300000
    programs = [("branch", str(build / "bin" / "tessel-mcp-server"))]
    if len(sys.argv) > 4:
        programs.append(("baseline", sys.argv[4]))
    ceiling = os.environ.get("DISK_WRITE_CEILING", "")
    refused = int(os.environ.get("REFUSED", "14"))
    runs = int(os.environ.get("RUNS", "1"))
    work = Path(tempfile.mkdtemp(prefix="disk_write_peak_"))
    try:
        base = work / "base"
        make_root(programs[0][1], base, nodes)
        csv = work / "calls.csv"
        write_csv(csv, nodes, edges)
        print(f"disk root of {nodes} nodes (saved), LOAD CSV of {edges} calls, "
              f"--max-write-bytes {ceiling or 'default'}")
        for name, program in programs:
            ceiling_mib = int(ceiling) >> 20 if ceiling else 512
            past = []
            for run in range(runs):
                root = work / f"root-{name}"
                shutil.copytree(base, root, symlinks=True)
                steps, seconds = load_csv_case(program, root, csv, ceiling)
                print(f"[{name}] load_csv, run {run + 1} of {runs} ({seconds:.1f} s)")
                for step, answer, memory in steps:
                    print(f"  {step:5} peak {memory['VmHWM']:6} MiB  resident {memory['VmRSS']:6} MiB  {answer or ''}")
                # What the write grew the process by: its peak over what the idle server held before it (the
                # open's own peak is not the write's).
                growth = steps[1][2]['VmHWM'] - steps[0][2]['VmRSS']
                past.append(growth - ceiling_mib)
                print(f"  write growth {growth} MiB over the idle resident {steps[0][2]['VmRSS']} MiB, "
                      f"ceiling {ceiling_mib} MiB")
                shutil.rmtree(root)
            print(f"[{name}] peak past idle + ceiling, median of {runs}: {statistics.median(past)} MiB")
            root = work / f"root-{name}"
            shutil.copytree(base, root, symlinks=True)
            idle, after, answers = refused_case(program, root, refused)
            print(f"[{name}] refused: idle {idle['VmRSS']} MiB, after {refused} refused statements resident "
                  f"{after['VmRSS']} MiB (peak {after['VmHWM']} MiB); "
                  f"{sum(a.startswith('error') for a in answers)} answered an error")
            for statement, answer in sorted(set(zip([HOSTILE[i % len(HOSTILE)] for i in range(refused)], answers))):
                print(f"  {statement[:60]:60} {answer[:100]}")
            shutil.rmtree(root)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
