#!/usr/bin/python3
"""Byte comparison of two graph MCP servers' answers on the same graph, for changes that must not change a byte.

Asks both servers, call by call in the same order, for the callers of the `--functions` most-called functions
in three statement shapes (two text columns; whole nodes; one row with a collected list), each cut to a preview
by the response budget, and then ten expansions of each retained result (the preview's next page and the page
after it, the selected value whole, and bounded pages of the rows, one row, the navigation, the diagnostics,
the payload from an offset and the columns, under several budgets). Every answer line is compared whole.

Two servers cannot agree on the statement's `elapsed_ms` or on the footer's load time and age, so those digits
are masked before comparing (a statement time's decimal point with them). Where they have another number of
digits on the two sides (in the answer, or in the retained result it cuts, which each side is asked for whole and
apart from the compared calls), the result's size and the preview's cut points move with them, and the pair is
set aside rather than counted either way. Where the retained result whole is past the server's response limit,
that ask is refused on both sides and tells nothing of the digits: `--max-response-bytes N` raises the limit of
both servers (the callers of `fn:1` on the 1 M-function graph of `load_csv_code_graph.py` take 67108864).

usage: mcp_answers_compare.py GRAPH OLD_PROGRAM NEW_PROGRAM [--functions 30] [--ids fn:7,fn:1]
                              [--max-response-bytes N]
       (make GRAPH with `build/bin/vantrel-cli build . --output /tmp/front.tsl`)
Exits 1 when any pair differs, printing the first few differences.
"""

import argparse
import json
import re
import subprocess
import sys

HOTTEST = ("MATCH (c:Function)-[:CALLS]->(f:Function) WITH f.id AS id, count(c) AS callers "
           "RETURN id, callers ORDER BY callers DESC, id LIMIT $count")
SHAPES = (
    "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id}) RETURN c.id AS caller, c.name AS name",
    "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id}) RETURN c",
    "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id}) "
    "RETURN f.id AS callee, collect(c.qualified_name) AS callers, count(c) AS n",
)
# (path, offset, max_bytes or None for the default budget)
PAGES = (("/rows", 0, None), ("/rows", 7, 4096), ("/rows/0", 0, None), ("/navigation", 0, 4096),
         ("/diagnostics", 0, None), ("", 3, 6000), ("/rows", 100, 20000))
ELAPSED = re.compile(r'elapsed_ms(?:\\*")?:(-?[0-9][0-9.eE+-]*)')
BUILT = re.compile(r'(?:built|loaded) ([0-9]{4}-[0-9-]+[T ][0-9:.]+Z?)(?: \(([0-9a-z ]+?) ago\))?')


class Server:
    def __init__(self, program, graph, options=()):
        self.process = subprocess.Popen([program, "--graph", graph, *options], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.next_id = 0

    def line(self, method, params):
        """The answer line as the server wrote it."""
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params}
        self.process.stdin.write((json.dumps(message) + "\n").encode())
        self.process.stdin.flush()
        return self.process.stdout.readline().decode()

    def tool(self, name, arguments):
        return self.line("tools/call", {"name": name, "arguments": arguments})

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def masked(line):
    """The line with the digits of every statement time and footer time replaced, and the lengths they had."""
    lengths = []

    def mask(match, characters=r"[0-9]"):
        lengths.extend(len(group) for group in match.groups() if group is not None)
        return re.sub(characters, "0", match.group(0))

    # A statement time's decimal point moves with its magnitude (9.815 and 10.12 have as many characters), so it
    # is masked with the digits; the footer's times keep their separators where they are.
    return BUILT.sub(mask, ELAPSED.sub(lambda match: mask(match, r"[0-9.]"), line)), lengths


class Tally:
    def __init__(self):
        self.identical = self.different = self.set_aside = 0
        self.shown = []

    def compare(self, old, new, what, apart=False):
        if old == new:
            self.identical += 1
            return
        (old_text, old_lengths), (new_text, new_lengths) = masked(old), masked(new)
        if apart or old_lengths != new_lengths:
            self.set_aside += 1
        elif old_text == new_text:
            self.identical += 1
        else:
            self.different += 1
            at = next((k for k, (a, b) in enumerate(zip(old_text, new_text)) if a != b),
                      min(len(old_text), len(new_text)))
            if len(self.shown) < 3:
                self.shown.append(f"{what}: first difference at byte {at}\n  old: {old_text[max(0, at - 120):at + 120]}"
                                  f"\n  new: {new_text[max(0, at - 120):at + 120]}")


def preview_document(line):
    """The response-budget document of a preview answer; None for an answer that is not one."""
    try:
        return json.loads(json.loads(line)["result"]["content"][0]["text"])["response_budget"]
    except (KeyError, IndexError, TypeError, ValueError):
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("graph")
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--functions", type=int, default=30)
    parser.add_argument("--ids", help="comma-separated functions to ask for instead of the most-called ones (where the "
                                      "graph is too large for the server to rank every function under its memory ceiling)")
    parser.add_argument("--max-response-bytes", type=int,
                        help="the response limit of both servers (a large retained result asked for whole is past "
                             "the default limit)")
    args = parser.parse_args()
    if args.max_response_bytes is not None and args.max_response_bytes < 1:
        raise SystemExit("--max-response-bytes must be at least 1")
    options = () if args.max_response_bytes is None else ("--max-response-bytes", str(args.max_response_bytes))
    init = {"protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "compare", "version": "1"}}
    old, new = Server(args.old, args.graph, options), Server(args.new, args.graph, options)
    tally = Tally()
    try:
        old.line("initialize", init)
        new.line("initialize", init)
        # Both are asked, so that the two sides number their requests and retained results alike.
        if args.ids:
            functions = args.ids.split(",")
        else:
            ranking = {"query": HOTTEST, "params": {"count": args.functions}}
            hottest = json.loads(old.tool("cypher_query", ranking))
            new.tool("cypher_query", ranking)
            answer = hottest.get("result", {})
            if "structuredContent" not in answer:
                raise SystemExit("the query for the hottest functions gave no rows: " + json.dumps(hottest)[:2000])
            functions = [function for function, _ in answer["structuredContent"]["rows"]]
        for function in functions:
            for shape, query in enumerate(SHAPES):
                arguments = {"query": query, "params": {"id": function}}
                first = old.tool("cypher_query", arguments)
                second = new.tool("cypher_query", arguments)
                document = preview_document(first)
                if document is None:
                    tally.compare(first, second, f"{function} shape {shape}")
                    continue
                result_id = document["result_id"]
                inspect = document["next"]["full_result"]["name"]
                whole = {"result_id": result_id, "path": "", "offset": 0, "_response": {"mode": "full"}}
                apart = masked(old.tool(inspect, whole))[1] != masked(new.tool(inspect, whole))[1]
                tally.compare(first, second, f"{function} shape {shape}", apart)
                expansions = []
                if "page" in document["next"]:
                    expansions.append(document["next"]["page"]["arguments"])
                    expansions.append(None)  # the page after it, read from the answer before
                expansions.append(document["next"]["selected_value"]["arguments"])
                for path, offset, max_bytes in PAGES:
                    expansion = {"result_id": result_id, "path": path, "offset": offset}
                    if max_bytes is not None:
                        expansion["_response"] = {"max_bytes": max_bytes}
                    expansions.append(expansion)
                expansions.append({"result_id": result_id, "path": "/columns", "offset": 0})
                previous = first
                for expansion in expansions[:10]:
                    if expansion is None:
                        page = preview_document(previous)
                        expansion = (page["next"]["page"]["arguments"] if page and "page" in page["next"]
                                     else {"result_id": result_id, "path": "/rows", "offset": 30})
                    previous = old.tool(inspect, expansion)
                    tally.compare(previous, new.tool(inspect, expansion), f"{function} shape {shape} {expansion}",
                                  apart)
    finally:
        old.close()
        new.close()
    for shown in tally.shown:
        print(shown, file=sys.stderr)
    print(f"identical {tally.identical}, different {tally.different}, set aside {tally.set_aside}")
    return 1 if tally.different else 0


if __name__ == "__main__":
    sys.exit(main())
