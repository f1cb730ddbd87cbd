"""Timing of `tools/call` requests through two `vantrel-mcp` builds in alternating pairs, shared by the scripts
that compare a base build with a branch on one kind of call.

A side is a server program started on a saved graph; each run sends one warm-up call, then N timed calls, each
answered before the next is sent, over standard input and output.
"""
import argparse, json, os, statistics, subprocess, tempfile, time


def timed_calls(binary, graph, call, calls):
    """Mean microseconds per call of `call(i)` (the `tools/call` params of call i) for i in 1..calls."""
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

    request("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                           "clientInfo": {"name": "bench", "version": "1"}})
    request("notifications/initialized", {}, notify=True)
    first = request("tools/call", call(0))
    if first["result"].get("isError"):
        raise SystemExit(f"{binary}: {first}")
    started = time.perf_counter()
    for i in range(1, calls + 1):
        if request("tools/call", call(i))["result"].get("isError"):
            raise SystemExit(f"{binary}: call {i} failed")
    elapsed = time.perf_counter() - started
    server.stdin.close()
    server.wait()
    return elapsed / calls * 1e6


def compare_in_pairs(base_dir, branch_dir, graph, mode, call, calls, pairs):
    """Runs base and branch in turn (A B, B A, ...) and prints each pair, the load average, and the medians."""
    sides = {"base": os.path.join(base_dir, "vantrel-mcp"), "branch": os.path.join(branch_dir, "vantrel-mcp")}
    times = {"base": [], "branch": []}
    ratios = []
    for pair in range(pairs):
        order = ("base", "branch") if pair % 2 == 0 else ("branch", "base")
        for side in order:
            times[side].append(timed_calls(sides[side], graph, call, calls))
        ratios.append(times["branch"][-1] / times["base"][-1])
        load = open("/proc/loadavg").read().split()[0]
        print(f"{mode} pair {pair}: base {times['base'][-1]:.1f} us, branch {times['branch'][-1]:.1f} us, "
              f"ratio {ratios[-1]:.3f}, load {load}", flush=True)
    print(f"{mode}: median base {statistics.median(times['base']):.1f} us/call, branch "
          f"{statistics.median(times['branch']):.1f} us/call, median ratio {statistics.median(ratios):.3f}")


def run_modes(modes, query_call, manifest=None):
    """The scripts' command line: BASE_BIN_DIR BRANCH_BIN_DIR [--pairs 8] [--calls 4000] [--tree DIR]. Builds the
    tree's graph with the branch's `vantrel-cli`, writes `manifest` beside it when given, and compares the two
    builds on each mode, whose calls `query_call(mode)` makes."""
    parser = argparse.ArgumentParser()
    parser.add_argument("base")
    parser.add_argument("branch")
    parser.add_argument("--pairs", type=int, default=8)
    parser.add_argument("--calls", type=int, default=4000)
    parser.add_argument("--tree", default="/usr/lib/python3.11/json")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        graph = os.path.join(scratch, "tree.tsl")
        subprocess.run([os.path.join(args.branch, "vantrel-cli"), "build", args.tree, "-o", graph], check=True,
                       stdout=subprocess.DEVNULL)
        if manifest is not None:
            with open(os.path.join(scratch, "tree_mcp.yaml"), "w") as written:
                written.write(manifest)
        for mode in modes:
            compare_in_pairs(args.base, args.branch, graph, mode, query_call(mode), args.calls, args.pairs)
