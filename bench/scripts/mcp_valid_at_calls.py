#!/usr/bin/python3
"""`cypher_query` calls with `valid_at` through two `vantrel-mcp` builds, in alternating pairs.

Builds the graph of a small real tree (default: the system Python's `json` package) with the second build's
`vantrel-cli`, saves it, then serves it from each build in turn (A B, B A, ...) and times N `cypher_query` calls
with `valid_at: "all"` over standard input and output, after one warm-up call:
- `same`: one statement text every call (a stored recipe's road: the parse cache answers);
- `fresh`: a new text every call (an agent's road: every call parses).
Prints per pair the mean microseconds per call of each build and their ratio (second / first), with the load
average, then the medians.

usage: mcp_valid_at_calls.py BASE_BIN_DIR BRANCH_BIN_DIR [--pairs 8] [--calls 4000] [--tree DIR]
"""
import argparse, json, os, statistics, subprocess, tempfile, time


def timed_calls(binary, graph, mode, calls):
    server = subprocess.Popen([binary, "--graph", graph], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, bufsize=1)
    ident = 0

    def request(method, params, notify=False):
        nonlocal ident
        message = {"jsonrpc": "2.0", "method": method, "params": params}
        if not notify:
            ident += 1
            message["id"] = ident
        server.stdin.write(json.dumps(message) + "\n")
        server.stdin.flush()
        while not notify:
            line = server.stdout.readline()
            if not line:
                raise SystemExit(f"{binary} ended before answering")
            answer = json.loads(line)
            if answer.get("id") == ident:
                return answer

    def query(i):
        # The bound is always met, so every text answers the same rows.
        bound = (i if mode == "fresh" else 0) - 1_000_000
        return {"name": "cypher_query", "arguments": {"valid_at": "all", "query":
                "MATCH (f:Function) WHERE f.name STARTS WITH 'dec' AND size(f.name) > %d "
                "RETURN f.name AS name ORDER BY name LIMIT 5" % bound}}

    request("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                           "clientInfo": {"name": "bench", "version": "1"}})
    request("notifications/initialized", {}, notify=True)
    first = request("tools/call", query(0))
    if first["result"].get("isError"):
        raise SystemExit(f"{binary}: {first}")
    started = time.perf_counter()
    for i in range(1, calls + 1):
        if request("tools/call", query(i))["result"].get("isError"):
            raise SystemExit(f"{binary}: call {i} failed")
    elapsed = time.perf_counter() - started
    server.stdin.close()
    server.wait()
    return elapsed / calls * 1e6


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("base")
    parser.add_argument("branch")
    parser.add_argument("--pairs", type=int, default=8)
    parser.add_argument("--calls", type=int, default=4000)
    parser.add_argument("--tree", default="/usr/lib/python3.11/json")
    args = parser.parse_args()
    sides = {"base": os.path.join(args.base, "vantrel-mcp"), "branch": os.path.join(args.branch, "vantrel-mcp")}
    with tempfile.TemporaryDirectory() as scratch:
        graph = os.path.join(scratch, "tree.tsl")
        subprocess.run([os.path.join(args.branch, "vantrel-cli"), "build", args.tree, "-o", graph], check=True,
                       stdout=subprocess.DEVNULL)
        for mode in ("same", "fresh"):
            times = {"base": [], "branch": []}
            ratios = []
            for pair in range(args.pairs):
                order = ("base", "branch") if pair % 2 == 0 else ("branch", "base")
                for side in order:
                    times[side].append(timed_calls(sides[side], graph, mode, args.calls))
                ratios.append(times["branch"][-1] / times["base"][-1])
                load = open("/proc/loadavg").read().split()[0]
                print(f"{mode} pair {pair}: base {times['base'][-1]:.1f} us, branch {times['branch'][-1]:.1f} us, "
                      f"ratio {ratios[-1]:.3f}, load {load}", flush=True)
            print(f"{mode}: median base {statistics.median(times['base']):.1f} us/call, branch "
                  f"{statistics.median(times['branch']):.1f} us/call, median ratio {statistics.median(ratios):.3f}")


if __name__ == "__main__":
    main()
