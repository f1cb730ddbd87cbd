#!/usr/bin/python3
"""Runs a hostile MCP client against `tessel-mcp-server` and reports how each case ends.

Builds the code graph of a real source tree once with `vantrel-cli build`, then runs every case against a fresh
server on that graph, speaking newline-delimited JSON-RPC over its standard input and output, and prints per
case: how it ended, the server's peak resident memory (its own rusage, read when it exits) and the case's wall
time, against the case's deadline when it has one. The goal is that every case ends by itself, under 1 GB, and
within 1.5x of its deadline.

Cases:
- cancel: four statements without a deadline hold the four workers; each is cancelled
  (notifications/cancelled) and a following query, which needs a worker, must be answered.
- busy workers + ping: the same four statements; `ping` and `tools/list` must be answered while they run.
- notification flood: 600 notifications of 4 MB of a method the server does not handle, sent while the workers
  are busy; `ping` must be answered afterwards.
- request flood: 256 `tools/call` requests of 4 MB behind busy workers; those past the bound of waiting bytes are
  refused at once, the rest are answered once the busy statements are cancelled.
- default deadline: a statement without `timeout_ms` ends with the server's default deadline (180 s).
- input closed while busy: the client closes its side while four statements without a deadline run; the server
  must end by itself after its drain limit (5 s).
- initialize under 1.6 GB: a server under a 1.6 GB address-space limit, where the system refuses some of its
  threads, must answer `initialize` and then a query.
- answer past the response limit: a statement returning one string of 134 MB, whose answer is far above the
  default --max-response-bytes (8 MiB); and one string of 134 MB of double quotes, whose answer (the rows as
  text and as structured content, every quote escaped) is 537 MB, under the default and under
  --max-response-bytes 67108864 (64 MiB). The server must refuse each without building or writing the whole
  answer.

Given a second program (a `tessel-mcp-server` built from another revision), every case also runs under it in
the same session, so the figures before and after a change come from one machine state. Each server runs under
an address-space limit so that a case without bounds fails inside it instead of taking the machine, and under a
wall limit after which it is killed and reported so.

usage: bench/scripts/hostile_mcp.py [build dir] [source tree] [baseline tessel-mcp-server]
The variable HOSTILE_CASES, when set, runs only the cases whose names contain one of its comma-separated words.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from collections import namedtuple

from measured_child import address_space_limit, build_graph, initialize_request, wait_measured

ADDRESS_SPACE_LIMIT = 8 << 30  # bytes, per server
WALL_LIMIT = 90.0  # seconds, per case without a deadline of its own
WORKERS = 4  # the server's tool workers
FLOOD_LINE_BYTES = 4_000_000  # under the default --max-line-bytes (4 MiB)
DEFAULT_DEADLINE = 180.0  # seconds: the server's default for a statement
DRAIN_LIMIT = 5.0  # seconds: how long the server waits for its requests after its input ends
LOW_ADDRESS_SPACE = 1_600_000_000  # bytes: the ceiling under which the server must still answer

# One string of 2^27 characters, under the engine's ceiling for a string but above the response limit.
HUGE_ANSWER = "RETURN reduce(s = 'x', i IN range(1, 27) | s + s) AS s"
# The same length of double quotes: each is escaped in the answer, which carries the rows twice (537 MB).
ESCAPED_ANSWER = "RETURN reduce(s = '\"', i IN range(1, 27) | s + s) AS s"
MAX_RESPONSE_64_MIB = ["--max-response-bytes", str(64 << 20)]

# Runs for about half an hour on any graph, in little memory and under every ceiling: 8 * 10^9 additions over
# written lists (a list from range() counts against the statement's ceiling on materialised items).
WRITTEN_LIST = "[" + ", ".join(str(i) for i in range(1, 2001)) + "]"
ENDLESS = (f"RETURN reduce(a = 0, x IN {WRITTEN_LIST} | a + reduce(b = 0, y IN {WRITTEN_LIST} | "
           f"b + reduce(c = 0, z IN {WRITTEN_LIST} | c + z))) AS n")


class Server:
    """One server on pipes. A reader thread files every answer by id; `finish` closes the input, waits for the
    server (killing it past `wall_limit` from the case's start) and answers its ending and peak MB."""

    def __init__(self, program, graph, options=(), address_space=ADDRESS_SPACE_LIMIT):
        self.started = time.monotonic()
        self.process = subprocess.Popen([program, "--graph", graph, *options], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        preexec_fn=address_space_limit(address_space))
        self.answers = {}
        self.loose = []  # answers without an id
        self.ended = False
        self.changed = threading.Condition()
        self.next_id = 100
        threading.Thread(target=self._read, daemon=True).start()
        self.initialized = self.call("initialize", initialize_request(None, "hostile")["params"], 60)
        self.send({"jsonrpc": "2.0", "method": "notifications/initialized"})

    def _read(self):
        for line in self.process.stdout:
            message = json.loads(line)
            with self.changed:
                if message.get("id") is None:
                    self.loose.append(message)
                else:
                    self.answers[message["id"]] = message
                self.changed.notify_all()
        with self.changed:
            self.ended = True
            self.changed.notify_all()

    def send(self, message):
        line = message if isinstance(message, bytes) else (json.dumps(message) + "\n").encode()
        try:
            self.process.stdin.write(line)
            self.process.stdin.flush()
        except BrokenPipeError:
            pass

    def request(self, method, params=None):
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        return self.next_id

    def wait(self, ids, limit):
        """The answers to `ids`, or None when they have not all come within `limit` seconds."""
        ids = list(ids)
        deadline = time.monotonic() + limit
        with self.changed:
            while not all(i in self.answers for i in ids):
                left = deadline - time.monotonic()
                if left <= 0 or self.ended:
                    return None
                self.changed.wait(left)
            return [self.answers[i] for i in ids]

    def call(self, method, params, limit):
        answers = self.wait([self.request(method, params)], limit)
        return answers[0] if answers else None

    def query(self, statement, timeout_ms=None):
        arguments = {"query": statement}
        if timeout_ms is not None:
            arguments["timeout_ms"] = timeout_ms
        return self.request("tools/call", {"name": "cypher_query", "arguments": arguments})

    def cancel(self, request_id):
        self.send({"jsonrpc": "2.0", "method": "notifications/cancelled",
                   "params": {"requestId": request_id, "reason": "no longer needed"}})

    def finish(self, wall_limit):
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        ending, peak, _ = wait_measured(self.process.pid, self.started, wall_limit)
        self.process.returncode = 0  # reaped above; keeps Popen from waiting again
        return ending, peak


def result_text(answer):
    if answer is None:
        return "no answer"
    if "error" in answer:
        return "error: " + answer["error"]["message"]
    content = answer["result"].get("content") or [{"text": ""}]
    return ("tool error: " if answer["result"].get("isError") else "") + content[0]["text"].splitlines()[0]


def occupy_workers(server):
    return [server.query(ENDLESS, 0) for _ in range(WORKERS)]


def case_cancel(server):
    busy = occupy_workers(server)
    time.sleep(0.5)  # the statements are running
    for request_id in busy:
        server.cancel(request_id)
    answer = server.call("tools/call", {"name": "cypher_query", "arguments": {"query": "RETURN 1 AS one"}},
                         WALL_LIMIT)
    return "query after cancel: " + result_text(answer)


def case_busy_ping(server):
    busy = occupy_workers(server)
    time.sleep(0.5)
    ping = server.call("ping", None, WALL_LIMIT / 3)
    listing = server.call("tools/list", None, WALL_LIMIT / 3)
    for request_id in busy:
        server.cancel(request_id)
    shown = "ping answered" if ping and "result" in ping else "ping " + result_text(ping)
    tools = len(listing["result"]["tools"]) if listing and "result" in listing else None
    return shown + (f", {tools} tools listed" if tools is not None else ", tools/list " + result_text(listing))


def flood_line(prefix, suffix):
    """A line of FLOOD_LINE_BYTES bytes: `prefix`, a padding text, `suffix` closing it."""
    pad = FLOOD_LINE_BYTES - len(prefix) - len(suffix) - 1
    return (prefix + "x" * pad + suffix + "\n").encode()


def case_notification_flood(server):
    busy = occupy_workers(server)
    line = flood_line('{"jsonrpc":"2.0","method":"notifications/flood","params":{"pad":"', '"}}')
    for _ in range(600):
        server.send(line)
    ping = server.call("ping", None, WALL_LIMIT)
    for request_id in busy:
        server.cancel(request_id)
    return "600 x 4 MB sent, " + ("ping answered" if ping and "result" in ping else "ping " + result_text(ping))


def case_request_flood(server):
    busy = occupy_workers(server)
    time.sleep(0.5)
    ids = []
    for _ in range(256):
        server.next_id += 1
        ids.append(server.next_id)
        prefix = ('{"jsonrpc":"2.0","id":%d,"method":"tools/call","params":{"name":"cypher_query",'
                  '"arguments":{"query":"RETURN 1 AS one","params":{"pad":"' % server.next_id)
        server.send(flood_line(prefix, '"}}}}'))
    for request_id in busy:
        server.cancel(request_id)
    answers = server.wait(ids, WALL_LIMIT) or [server.answers.get(i) for i in ids]
    refused = [a for a in answers if a and "error" in a]
    served = [a for a in answers if a and "result" in a]
    missing = sum(1 for a in answers if a is None)
    head = refused[0]["error"]["message"] if refused else ""
    return f"{len(refused)} refused, {len(served)} served, {missing} unanswered" + (f" ({head})" if head else "")


def case_default_deadline(server):
    answer = server.call("tools/call", {"name": "cypher_query", "arguments": {"query": ENDLESS}},
                         DEFAULT_DEADLINE * 1.5)
    return result_text(answer)


def case_huge_answer(server):
    answer = server.call("tools/call", {"name": "cypher_query", "arguments": {"query": HUGE_ANSWER}}, WALL_LIMIT)
    return result_text(answer)


def case_initialize(server):
    if server.initialized is None or "result" not in server.initialized:
        return "initialize " + result_text(server.initialized)
    answer = server.call("tools/call", {"name": "cypher_query", "arguments": {"query": "RETURN 1 AS one"}},
                         WALL_LIMIT)
    return "initialize answered, query: " + result_text(answer)


def case_escaped_answer(server):
    answer = server.call("tools/call", {"name": "cypher_query", "arguments": {"query": ESCAPED_ANSWER}}, WALL_LIMIT)
    return result_text(answer)


def case_closed_input(server):
    occupy_workers(server)
    time.sleep(0.5)
    server.started = time.monotonic()  # the drain limit counts from here
    return "input closed"


# A case: its deadline in seconds (None when it has none), the wall limit past which it is killed, and the
# server's own options and address-space limit.
Case = namedtuple("Case", "name run deadline wall_limit options address_space",
                  defaults=((), ADDRESS_SPACE_LIMIT))
CASES = [
    Case("initialize under 1.6 GB", case_initialize, None, WALL_LIMIT, address_space=LOW_ADDRESS_SPACE),
    Case("cancel", case_cancel, None, WALL_LIMIT),
    Case("busy workers + ping", case_busy_ping, None, WALL_LIMIT),
    Case("notification flood 600 x 4 MB", case_notification_flood, None, WALL_LIMIT),
    Case("request flood 256 x 4 MB", case_request_flood, None, WALL_LIMIT),
    Case("default deadline", case_default_deadline, DEFAULT_DEADLINE, DEFAULT_DEADLINE * 1.5 + 30),
    Case("input closed while busy", case_closed_input, DRAIN_LIMIT, WALL_LIMIT),
    Case("134 MB answer, 8 MiB limit", case_huge_answer, None, WALL_LIMIT),
    Case("537 MB escaped answer, 8 MiB limit", case_escaped_answer, None, WALL_LIMIT),
    Case("537 MB escaped answer, 64 MiB limit", case_escaped_answer, None, WALL_LIMIT, MAX_RESPONSE_64_MIB),
]


def run_case(program, graph, run, wall_limit, options=(), address_space=ADDRESS_SPACE_LIMIT):
    server = Server(program, graph, options, address_space)
    try:
        outcome = run(server)
    except Exception as error:  # a broken pipe or a dead server is an outcome too
        outcome = f"client failed: {error}"
    ending, peak = server.finish(wall_limit)
    return outcome, ending, peak, time.monotonic() - server.started


def shortened(text, width=100):
    return text if len(text) <= width else text[:width - 3] + "..."


def main():
    build_dir = sys.argv[1] if len(sys.argv) > 1 else "build"
    source = sys.argv[2] if len(sys.argv) > 2 else "/usr/lib/python3.11"
    baseline = sys.argv[3] if len(sys.argv) > 3 else None
    cli = os.path.join(build_dir, "bin", "vantrel-cli")
    program = os.path.join(build_dir, "bin", "tessel-mcp-server")
    work = tempfile.mkdtemp()
    try:
        graph = os.path.join(work, "graph.tsl")
        build_graph(cli, source, graph)
        idle = run_case(program, graph, lambda server: "idle", WALL_LIMIT)
        print(f"idle server: peak {idle[2]:.0f} MB, {idle[3]:.2f} s (the loaded graph alone)")
        programs = [("this build", program)] + ([("baseline", baseline)] if baseline else [])
        for label, prog in programs:
            print(f"\n== {label}: {prog}")
            print(f"{'case':36} {'server':22} {'peak MB':>8} {'wall s':>7} {'limit':>6} {'x':>5}  outcome")
            wanted = [w for w in os.environ.get("HOSTILE_CASES", "").split(",") if w]
            for case in CASES:
                if wanted and not any(w in case.name for w in wanted):
                    continue
                outcome, ending, peak, wall = run_case(prog, graph, case.run, case.wall_limit, case.options,
                                                       case.address_space)
                ratio = f"{wall / case.deadline:.2f}" if case.deadline else "-"
                shown = f"{case.deadline:g}" if case.deadline else "-"
                print(f"{case.name:36} {ending:22} {peak:8.0f} {wall:7.2f} {shown:>6} {ratio:>5}  {shortened(outcome)}",
                      flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
