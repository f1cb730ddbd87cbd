#!/usr/bin/python3
"""Runs hostile write statements and reports how each one ends.

Two roads: the test-only statement runner (`build/engine/cypher_statement_runner`, a fresh in-memory graph,
statement on standard input) and `tessel-mcp-server --graph G --writable` over standard input and output (a
few lines of JSON-RPC: initialize, notifications/initialized, tools/call cypher_query), serving the code graph
of a real source tree built once with `vantrel-cli build`. Every case runs as its own process under an
address-space limit, and prints how it ended (exit status or signal, and the head of its error or answer), its
peak resident memory (the child's own rusage: for the server this includes the loaded graph, whose share the
`RETURN 1` line shows) and its wall time, against its timeout when it has one. The goal: every case ends by
itself with an error, under 1 GB by default, and within 1.5x of its deadline.

Given a second build directory (from another revision), every case also runs under its programs in the same
session, so the figures before and after a change come from one machine state. Options that the older server
does not know are left out of its command line.

usage: bench/scripts/hostile_writes.py [build dir] [source tree] [baseline build dir]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from measured_child import address_space_limit, build_graph, initialize_request, wait_measured

ADDRESS_SPACE_LIMIT = 6 << 30  # bytes, per child
WALL_LIMIT = 150.0  # seconds, per child; a case still running then is killed and reported so
PADDED = "CREATE (:X {i: i, s: 'padding-padding-padding'})"


def runner_cases():
    # (name, statement)
    return [
        ("2,500,000 padded nodes", f"UNWIND range(1, 2500000) AS i {PADDED}"),
        ("1,000,000 nodes, last row fails",
         "UNWIND range(1, 1000000) AS i CREATE (:X {i: i, v: CASE WHEN i = 1000000 THEN 1 / 0 ELSE i END})"),
        ("SET 1 KB on 500,000 new nodes",
         "UNWIND range(1, 500000) AS i CREATE (:X {i: i}) WITH count(*) AS made "
         "MATCH (x:X) SET x.s = reduce(s = '', k IN range(1, 16) | s + 'padding-padding-padding-padding-padding-"
         "padding-paddin')"),
    ]


def server_cases():
    # (name, statement, timeout_ms or None, extra server options)
    return [
        ("2,500,000 padded nodes", f"UNWIND range(1, 2500000) AS i {PADDED}", None, []),
        ("8,000,000 nodes", "UNWIND range(1, 8000) AS a UNWIND range(1, 1000) AS b CREATE (:X {a: a, b: b})", None,
         []),
        ("1,000,000 nodes, last row fails",
         "UNWIND range(1, 1000000) AS i CREATE (:X {i: i, v: CASE WHEN i = 1000000 THEN 1 / 0 ELSE i END})", 5000,
         []),
        ("8,000,000 nodes, timeout_ms 5000, ceiling 4 GiB",
         "UNWIND range(1, 8000) AS a UNWIND range(1, 1000) AS b CREATE (:X {a: a, b: b})", 5000,
         ["--max-write-bytes", str(4 << 30)]),
    ]


def run_child(argv, requests, answer_id=None):
    """Runs one case: writes `requests` to the child's standard input and closes it, at once for the runner and
    once the answer with `answer_id` arrived for a server. Answers its ending, its answer line (or the last line
    of its standard error), its peak resident MB (wait4 on exactly this child) and its wall time in seconds."""
    err_file = tempfile.TemporaryFile()
    started = time.monotonic()
    child = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err_file,
                             preexec_fn=address_space_limit(ADDRESS_SPACE_LIMIT))
    answer = []

    def read_answers():
        for line in child.stdout:
            try:
                message = json.loads(line)
            except ValueError:
                continue
            if answer_id is None or message.get("id") == answer_id:
                answer.append(message)
                if answer_id is not None:
                    break
        try:
            child.stdin.close()
        except OSError:
            pass

    reader = threading.Thread(target=read_answers, daemon=True)
    reader.start()
    try:
        child.stdin.write(requests.encode())
        child.stdin.flush()
        if answer_id is None:
            child.stdin.close()
    except OSError:
        pass
    ending, peak, wall = wait_measured(child.pid, started, WALL_LIMIT)
    child.returncode = 0  # reaped above; keeps Popen from waiting again
    reader.join(timeout=5)
    err_file.seek(0)
    err = err_file.read().decode("utf-8", "replace")
    return ending, shown(answer[-1] if answer else None, err), peak, wall


def shown(answer, err):
    """The head of what the case answered: its error or its counters, else its last line of standard error."""
    text = ""
    if answer is not None and "result" in answer:
        result = answer["result"]
        text = ("error: " if result.get("isError") else "ok: ") + result["content"][0]["text"]
    elif answer is not None and "error" in answer:
        text = "error: " + answer["error"]["message"]
    elif answer is not None and "counters" in answer:
        text = "ok: " + json.dumps(answer["counters"])
    else:
        lines = [line for line in err.splitlines() if line.strip()]
        text = lines[-1] if lines else ""
    text = text.replace("\n", " ")
    return text if len(text) <= 110 else text[:107] + "..."


def server_requests(statement, timeout_ms):
    arguments = {"query": statement}
    if timeout_ms is not None:
        arguments["timeout_ms"] = timeout_ms
    messages = [
        initialize_request(1, "hostile-writes"),
        {"jsonrpc": "2.0", "method": "notifications/initialized"},
        {"jsonrpc": "2.0", "id": 2, "method": "tools/call", "params": {"name": "cypher_query", "arguments": arguments}},
    ]
    return "".join(json.dumps(m) + "\n" for m in messages)


def knows_option(program, option):
    done = subprocess.run([program, "--help"], capture_output=True, text=True)
    return option in done.stdout + done.stderr


def print_row(name, ending, answer, peak, wall, timeout_ms):
    timeout = timeout_ms / 1000 if timeout_ms else None
    ratio = f"{wall / timeout:.2f}" if timeout else "-"
    shown_timeout = f"{timeout:g}" if timeout else "-"
    print(f"{name:48} {ending:20} {peak:8.0f} {wall:7.2f} {shown_timeout:>7} {ratio:>5}  {answer}", flush=True)


def run_build(label, build_dir, graph, work):
    runner = os.path.join(build_dir, "engine", "cypher_statement_runner")
    server = os.path.join(build_dir, "bin", "tessel-mcp-server")
    print(f"\n== {label}: {build_dir}")
    header = f"{'case':48} {'ending':20} {'peak MB':>8} {'wall s':>7} {'timeout':>7} {'x':>5}  answer"
    print("-- statement runner (fresh in-memory graph)")
    print(header)
    for name, statement in runner_cases():
        ending, answer, peak, wall = run_child([runner], statement + "\n")
        print_row(name, ending, answer, peak, wall, None)
    if graph is None or not os.path.exists(server):
        print(f"-- tessel-mcp-server: not run ({server} or vantrel-cli is not built)")
        return
    print("-- tessel-mcp-server --writable over stdio (the built graph loaded)")
    print(header)
    served = os.path.join(work, label.replace(" ", "-") + ".tsl")
    shutil.copyfile(graph, served)
    idle = run_child([server, "--graph", served, "--writable"], server_requests("RETURN 1", None), 2)
    print_row("RETURN 1 (the loaded graph alone)", idle[0], idle[1], idle[2], idle[3], None)
    knows_ceiling = knows_option(server, "--max-write-bytes")
    for name, statement, timeout_ms, options in server_cases():
        if options and options[0] == "--max-write-bytes" and not knows_ceiling:
            options = []
        argv = [server, "--graph", served, "--writable"] + options
        ending, answer, peak, wall = run_child(argv, server_requests(statement, timeout_ms), 2)
        print_row(name, ending, answer, peak, wall, timeout_ms)


def main():
    build_dir = sys.argv[1] if len(sys.argv) > 1 else "build"
    source = sys.argv[2] if len(sys.argv) > 2 else "/usr/lib/python3.11"
    baseline = sys.argv[3] if len(sys.argv) > 3 else None
    work = tempfile.mkdtemp()
    try:
        graph = None
        cli = os.path.join(build_dir, "bin", "vantrel-cli")
        if os.path.exists(cli):
            graph = os.path.join(work, "graph.tsl")
            build_graph(cli, source, graph)
        run_build("this build", build_dir, graph, work)
        if baseline:
            run_build("baseline", baseline, graph, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
