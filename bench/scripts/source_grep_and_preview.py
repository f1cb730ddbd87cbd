#!/usr/bin/python3
"""`grep` over a large real tree and the budget preview of a 1,000,000-row result, through `tessel-mcp-server`.

Measured end to end on the client's side of the pipes:
- `grep` of a literal and of a regular expression over the whole tree (default: the C headers under /usr/include),
  with no cap on matches and the answer taken whole (`_response` mode full), p50 over --runs calls; against
  `grep -rn` (and `rg`, when the machine has it) on the same tree, run in the same session, output discarded;
- `cypher_query` of a 250,000-row result under the default budget: time to the preview answer and the server's
  peak resident memory (VmHWM) afterwards; against the same statement reduced to `count(*)` (the rows without
  the envelope and the preview), measured in the same server.

usage: source_grep_and_preview.py [--build-dir build] [--tree /usr/include] [--runs 5]
"""

import argparse
import json
import pathlib
import shutil
import subprocess
import tempfile
import time

PATTERNS = {"literal": "EINVAL", "regex": r"\bstruct\s+\w+_ops\b"}
# The engine refuses to hold 1,000,000 rows in one statement (its 192 MiB ceiling per row set); the million-row
# budget step is measured in process by bench_budget_preview, and here the largest result a statement may build.
ROWS = "UNWIND range(1, 250000) AS i RETURN i"
ROWS_COUNTED = "UNWIND range(1, 250000) AS i RETURN count(i) AS rows"


class Server:
    def __init__(self, program, arguments):
        self.process = subprocess.Popen([program, *arguments], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self.next_id = 0
        self.call("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                 "clientInfo": {"name": "bench", "version": "1"}})
        self.process.stdin.write(b'{"jsonrpc":"2.0","method":"notifications/initialized"}\n')
        self.process.stdin.flush()

    def call(self, method, params=None):
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if params is not None:
            message["params"] = params
        self.process.stdin.write((json.dumps(message) + "\n").encode())
        self.process.stdin.flush()
        answer = json.loads(self.process.stdout.readline())
        if answer.get("id") != self.next_id or "error" in answer:
            raise SystemExit(f"unexpected answer: {str(answer)[:300]}")
        return answer["result"]

    def tool(self, name, arguments):
        result = self.call("tools/call", {"name": name, "arguments": arguments})
        if result.get("isError"):
            raise SystemExit(result["content"][0]["text"][:300])
        return result

    def peak_memory_kib(self):
        for line in pathlib.Path(f"/proc/{self.process.pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
        return 0

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def median_ms(runs, action):
    samples = []
    for _ in range(runs):
        start = time.perf_counter()
        action()
        samples.append((time.perf_counter() - start) * 1000)
    return sorted(samples)[len(samples) // 2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--tree", default="/usr/include")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    bin_dir = pathlib.Path(args.build_dir) / "bin"
    server_program = str(bin_dir / "tessel-mcp-server")

    sources = Server(server_program, ["--source-root", args.tree])
    print(f"grep over {args.tree}, p50 of {args.runs} runs:")
    for kind, pattern in PATTERNS.items():
        lines = [0]

        def ours(pattern=pattern, lines=lines):
            result = sources.tool("grep", {"pattern": pattern, "max_results": None, "_response": {"mode": "full"}})
            lines[0] = result["content"][0]["text"].count("\n") + 1

        ours_ms = median_ms(args.runs, ours)
        baselines = [("grep -rnE", ["grep", "-rnE", pattern, args.tree])]
        if shutil.which("rg"):
            baselines.append(("rg -n", ["rg", "-n", pattern, args.tree]))
        figures = []
        for name, command in baselines:
            baseline_ms = median_ms(args.runs, lambda command=command: subprocess.run(
                command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            figures.append(f"{name} {baseline_ms:.1f} ms (ratio {ours_ms / baseline_ms:.2f}x)")
        print(f"  {kind} {pattern!r}: grep tool {ours_ms:.1f} ms, {lines[0]} lines; " + "; ".join(figures))
    sources.close()

    with tempfile.TemporaryDirectory() as scratch:
        tree = pathlib.Path(scratch) / "tree"
        tree.mkdir()
        (tree / "app.py").write_text("def main():\n    return 1\n")
        graph = pathlib.Path(scratch) / "tree.tsl"
        subprocess.run([str(bin_dir / "vantrel-cli"), "build", str(tree), "-o", str(graph)], check=True,
                       stdout=subprocess.DEVNULL)
        server = Server(server_program, ["--graph", str(graph)])
        before_kib = server.peak_memory_kib()
        counted_ms = median_ms(1, lambda: server.tool("cypher_query", {"query": ROWS_COUNTED}))
        answer = {}

        def preview():
            answer["result"] = server.tool("cypher_query", {"query": ROWS})

        preview_ms = median_ms(1, preview)
        peak_kib = server.peak_memory_kib()
        size = len(json.dumps(answer["result"], separators=(",", ":")))
        document = json.loads(answer["result"]["content"][0]["text"])["response_budget"]
        server.close()
    print(f"250,000-row cypher_query under the default budget: preview answer {preview_ms:.0f} ms "
          f"({size} bytes; retained result {document['original_bytes'] / 1e6:.1f} MB), the same rows counted "
          f"{counted_ms:.0f} ms (ratio {preview_ms / counted_ms:.1f}x); server peak memory {peak_kib / 1024:.0f} MiB "
          f"(after start-up {before_kib / 1024:.0f} MiB)")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
