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
from mcp_call_pairs import run_modes


def query_call(mode):
    def call(i):
        # The bound is always met, so every text answers the same rows.
        bound = (i if mode == "fresh" else 0) - 1_000_000
        return {"name": "cypher_query", "arguments": {"valid_at": "all", "query":
                "MATCH (f:Function) WHERE f.name STARTS WITH 'dec' AND size(f.name) > %d "
                "RETURN f.name AS name ORDER BY name LIMIT 5" % bound}}
    return call


if __name__ == "__main__":
    run_modes(("same", "fresh"), query_call)
