#!/usr/bin/python3
"""`cypher_query` calls through two `vantrel-mcp` builds serving a graph whose manifest lists value codecs, in
alternating pairs.

Builds the graph of a small real tree (default: the system Python's `json` package) with the second build's
`vantrel-cli`, writes beside it a manifest whose codec shows function names behind "fn:", then serves it from
each build in turn (A B, B A, ...) and times N `cypher_query` calls after one warm-up call:
- `same`: one statement text every call, with no coded literal (the parse cache answers);
- `fresh`: a new text every call, with no coded literal (the codecs leave it as written);
- `fresh_read`: a new text every call comparing a name written "fn:..." (the codecs read it and the statement
  runs rewritten).
Prints per pair the mean microseconds per call of each build and their ratio (second / first), with the load
average, then the medians.

usage: mcp_codec_calls.py BASE_BIN_DIR BRANCH_BIN_DIR [--pairs 8] [--calls 4000] [--tree DIR]
"""
from mcp_call_pairs import run_modes

MANIFEST = """extensions:
  value_codecs:
    - {property: name, kind: prefix, prefix: "fn:", stored_type: str}
"""


def query_call(mode):
    def call(i):
        # The bound is always met, so every text answers the same rows.
        bound = (0 if mode == "same" else i) - 1_000_000
        other = "AND f.name <> 'fn:none' " if mode == "fresh_read" else ""
        return {"name": "cypher_query", "arguments": {"query":
                "MATCH (f:Function) WHERE f.name STARTS WITH 'dec' AND size(f.name) > %d %s"
                "RETURN f.name AS name ORDER BY name LIMIT 5" % (bound, other)}}
    return call


if __name__ == "__main__":
    run_modes(("same", "fresh", "fresh_read"), query_call, MANIFEST)
