"""Checks that the description the graph MCP server gives of a saved graph is true of that graph and stays within
the bounds of its size tier: every count, endpoint list, value, sample, coverage and example query it states is
asked of the same graph again through Cypher, by one server session that holds the graph loaded.

Shared by the standard-library test of the suite and by the script that checks large projects outside it.
"""

import json
import re
import xml.etree.ElementTree as ElementTree

from test_graph_mcp_writes import Server

RECORD_TYPES = {"TesselRecipe", "TesselSkill"}
CUT_SUFFIX = "..."
SAMPLE_CHARS = 40
# A node type's detail counts its relationships exactly up to this many nodes, and above it from a sample of
# its first PROFILED_FROM nodes, when the graph has no per-pair connectivity to read.
PROFILED_EXACTLY = 50_000
PROFILED_FROM = 10_000
CUT_LIST = re.compile(r"^(.*),\.\.\. \((\d+) total\)$")
COMPACT_ITEM = re.compile(r"^(.+?)\[(vs|s|m|l|vl)(?:,[^\]]*)?\](?: \+(\d+))?$")


class GraphSession(Server):
    """One graph MCP server serving `graph`, spoken to a line at a time."""

    def __init__(self, server, graph):
        super().__init__(["--graph", str(graph)], command=[str(server)])

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=60)

    def describe(self, arguments):
        """The description document, without the active-graph line the tool puts before it."""
        result = self.request("tools/call", {"name": "graph_overview",
                                             "arguments": {**arguments, "_response": {"mode": "full"}}})
        text = result["content"][0]["text"]
        assert not result["isError"], text
        assert text.startswith("<active_graph "), text[:200]
        return text.split("\n", 1)[1]

    def rows(self, query, params=None):
        arguments = {"query": query, "_response": {"mode": "full"}}
        if params:
            arguments["params"] = params
        result = self.request("tools/call", {"name": "cypher_query", "arguments": arguments})
        assert not result["isError"], f"{query}: {result['content'][0]['text'][:400]}"
        return result["structuredContent"]["rows"]

    def value(self, query, params=None):
        return self.rows(query, params)[0][0]


def quoted(name):
    return "`" + name.replace("`", "``") + "`"


def value_text(value):
    """A value as the description writes it in a list or a sample, before any cut."""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return value
    return json.dumps(value) if isinstance(value, (list, dict)) else str(value)


def matches_shown(shown, value):
    """Whether a value written in the description, cut to 40 characters or not, stands for `value`."""
    text = value_text(value)
    if shown == text:
        return True
    return shown.endswith(CUT_SUFFIX) and len(text) > SAMPLE_CHARS and text.startswith(shown[:-len(CUT_SUFFIX)])


def lists_values(joined, values, count):
    """Whether `joined` is `count` of the values, each as the description writes it, joined by "|". A value may
    hold "|" itself, so every way of cutting the text at its bars is tried."""
    pieces = joined.split("|")
    # reachable[i]: the numbers of values the first i pieces can stand for.
    reachable = [set() for _ in range(len(pieces) + 1)]
    reachable[0].add(0)
    for start in range(len(pieces)):
        if not reachable[start]:
            continue
        for end in range(start + 1, len(pieces) + 1):
            shown = "|".join(pieces[start:end])
            if any(matches_shown(shown, value) for value in values):
                reachable[end].update(n + 1 for n in reachable[start])
    return count in reachable[len(pieces)]


def coverage_text(count, nodes):
    if count == 0:
        return "0%"
    return f"{count * 100 // nodes}%" if count * 100 >= nodes else "<1%"


def endpoint_names(text):
    """The names of an endpoint list and the length of the whole list (longer than the names when cut)."""
    if not text:
        return [], 0
    cut = CUT_LIST.match(text)
    if cut:
        names = cut.group(1).split(",")
        return names, int(cut.group(2))
    names = text.split(",")
    return names, len(names)


class Findings:
    """What a check found untrue, and how many statements it checked."""

    def __init__(self):
        self.untrue = []
        self.checked = 0
        # (statement, stated, true) of the relationship counts of a type the description profiles from a sample.
        self.estimates = []

    def expect(self, holds, statement):
        self.checked += 1
        if not holds:
            self.untrue.append(statement)


def check_property(session, findings, type_name, nodes, prop):
    name = prop.get("name")
    where = f"{type_name}.{name}"
    present = session.value(f"MATCH (n:{quoted(type_name)}) WHERE n.{quoted(name)} IS NOT NULL RETURN count(n)")
    findings.expect(present > 0, f"{where}: listed but no node holds it")
    coverage = prop.get("coverage")
    findings.expect(coverage == (None if present == nodes else coverage_text(present, nodes)),
                    f"{where}: coverage {coverage} for {present} of {nodes} nodes")
    distinct = session.value(f"MATCH (n:{quoted(type_name)}) RETURN count(DISTINCT n.{quoted(name)})")
    unique = prop.get("unique")
    if unique.endswith("+"):
        findings.expect(distinct >= int(unique[:-1]), f"{where}: unique {unique} but {distinct} distinct values")
    else:
        findings.expect(distinct == int(unique), f"{where}: unique {unique} but {distinct} distinct values")
    if prop.get("vals") is not None:
        values = [row[0] for row in session.rows(
            f"MATCH (n:{quoted(type_name)}) WHERE n.{quoted(name)} IS NOT NULL RETURN DISTINCT n.{quoted(name)}")]
        findings.expect(lists_values(prop.get("vals"), values, int(unique)),
                        f"{where}: vals {prop.get('vals')!r} are not {unique} of its values")
    if prop.get("sample") is not None:
        shown = prop.get("sample")
        prefix = shown[:-len(CUT_SUFFIX)] if shown.endswith(CUT_SUFFIX) else shown
        candidates = [row[0] for row in session.rows(
            f"MATCH (n:{quoted(type_name)}) WHERE toString(n.{quoted(name)}) STARTS WITH $prefix "
            f"RETURN DISTINCT n.{quoted(name)} LIMIT 50", {"prefix": prefix})]
        findings.expect(any(matches_shown(shown, value) for value in candidates), f"{where}: sample {shown!r} absent")


def check_type_element(session, findings, element, sampled_relationships):
    """`sampled_relationships`: whether the element's relationship counts may be scaled from a sample of the
    type's nodes (the detail of a type of more than PROFILED_EXACTLY nodes); the overview's come from a pass over
    every relationship. Scaled counts must say so: an estimate written as a count is untrue of the graph."""
    type_name = element.get("name")
    nodes = session.value(f"MATCH (n:{quoted(type_name)}) RETURN count(n)")
    marked = [c.get("estimated") for c in element.iter("connections") if c.get("estimated") is not None]
    sampled = bool(marked)
    findings.expect(not sampled or (sampled_relationships and nodes > PROFILED_EXACTLY),
                    f"{type_name}: counts marked estimated for a type of {nodes} nodes")
    findings.expect(not sampled or marked[0] == f"counts scaled from the first {PROFILED_FROM} of {nodes} nodes",
                    f"{type_name}: estimate {marked[:1]}")
    findings.expect(int(element.get("count")) == nodes, f"{type_name}: count {element.get('count')}, graph {nodes}")
    for prop in element.iter("prop"):
        check_property(session, findings, type_name, nodes, prop)
    for direction, other, pattern in (("out", "target", "(a:{t})-[r:{c}]->(b:{o})"),
                                      ("in", "source", "(b:{o})-[r:{c}]->(a:{t})")):
        for line in element.iter(direction):
            match = pattern.format(t=quoted(type_name), c=quoted(line.get("type")), o=quoted(line.get(other)))
            edges = session.value(f"MATCH {match} RETURN count(r)")
            statement = f"{type_name} {direction} {line.get('type')} {line.get(other)}"
            if sampled and int(line.get("count")) != edges:
                # Without a connectivity list to read, a type this large is profiled from the first
                # PROFILED_FROM of its nodes and the counts scaled up: an estimate, kept apart.
                findings.estimates.append((statement, int(line.get("count")), edges))
                findings.expect(edges > 0, f"{statement}: estimated {line.get('count')}, no such relationship")
                continue
            findings.expect(int(line.get("count")) == edges, f"{statement}: count {line.get('count')}, graph {edges}")


def check_connection_line(session, findings, line):
    connection = line.get("type")
    edges = session.value(f"MATCH ()-[r:{quoted(connection)}]->() RETURN count(r)")
    findings.expect(int(line.get("count")) == edges, f"{connection}: count {line.get('count')}, graph {edges}")
    for attribute, end in (("from", "a"), ("to", "b")):
        names, total = endpoint_names(line.get(attribute))
        labels = sorted({row[0] for row in session.rows(
            f"MATCH (a)-[r:{quoted(connection)}]->(b) RETURN DISTINCT labels({end})[0]")})
        findings.expect(len(names) <= 10, f"{connection}: {len(names)} {attribute} names listed")
        findings.expect(total == len(labels) and set(names) <= set(labels) and names == sorted(names),
                        f"{connection}: {attribute} {line.get(attribute)}, graph {','.join(labels)}")
    for entry in filter(None, (line.get("properties") or "").split(",")):
        prop = entry.split(":", 1)[0]
        held = session.value(f"MATCH ()-[r:{quoted(connection)}]->() WHERE r.{quoted(prop)} IS NOT NULL "
                             "RETURN count(r)")
        findings.expect(held > 0, f"{connection}: property {prop} held by no relationship")


def check_join_candidate(session, findings, candidate):
    texts = []
    for side in ("left", "right"):
        type_name, prop = candidate.get(side).split(".", 1)
        distinct = {row[0] for row in session.rows(
            f"MATCH (n:{quoted(type_name)}) WHERE n.{quoted(prop)} IS NOT NULL RETURN DISTINCT toString(n.{quoted(prop)})")}
        findings.expect(int(candidate.get(f"{side}_unique")) == min(100, len(distinct)),
                        f"join {candidate.get(side)}: unique {candidate.get(f'{side}_unique')}, graph {len(distinct)}")
        texts.append(distinct)
    common = len(texts[0] & texts[1])
    overlap = int(candidate.get("overlap"))
    findings.expect(0 < overlap <= common, f"join {candidate.get('left')}~{candidate.get('right')}: "
                                           f"overlap {overlap}, {common} shared values")


def check_examples(session, findings, document):
    for query in re.findall(r' query="([^"]*)"', document):
        query = ElementTree.fromstring(f'<q v="{query}"/>').get("v")
        findings.expect(len(session.rows(query)) > 0, f"example returns no row: {query}")


def core_type_counts(session):
    return {row[0]: row[1] for row in session.rows("MATCH (n) RETURN labels(n)[0], count(n)")
            if row[0] not in RECORD_TYPES}


def check_overview(session, findings):
    """The overview, by the tier its core type count picks; returns the document and what it was checked on."""
    document = session.describe({})
    root = ElementTree.fromstring(document)
    counts = core_type_counts(session)
    findings.expect(int(root.get("nodes")) == sum(counts.values()), f"nodes {root.get('nodes')}")
    edges = session.value("MATCH ()-[r]->() RETURN count(r)")
    findings.expect(int(root.get("edges")) == edges, f"edges {root.get('edges')}, graph {edges}")
    tier = 0 if len(counts) < 16 else 1 if len(counts) <= 200 else 2 if len(counts) <= 5000 else 3
    types = root.find("types")
    if tier == 0:
        listed = types.findall("type")
        findings.expect(sorted(t.get("name") for t in listed) == sorted(counts),
                        f"types listed {[t.get('name') for t in listed]}, graph {sorted(counts)}")
        for element in listed:
            check_type_element(session, findings, element, False)
    elif tier in (1, 2):
        items = [item for item in (types.text or "").strip().split(", ") if item]
        findings.expect(len(items) == min(len(counts), 50 if tier == 2 else len(counts)), f"{len(items)} types shown")
        classes = {"vs": range(0, 10), "s": range(10, 100), "m": range(100, 1000), "l": range(1000, 10000)}
        for item in items:
            name, size, _ = COMPACT_ITEM.match(item).groups()
            count = counts.get(name, -1)
            findings.expect(count in classes[size] if size in classes else count >= 10000, f"{item}: {count} nodes")
    connections = root.find("connections")
    if connections is not None:
        lines = connections.findall("conn")
        findings.expect(len(lines) <= 50, f"{len(lines)} relationship types listed")
        for line in lines:
            check_connection_line(session, findings, line)
    for candidate in root.iter("candidate"):
        check_join_candidate(session, findings, candidate)
    check_examples(session, findings, document)
    return document, {"tier": tier, "core_types": len(counts), "nodes": sum(counts.values()), "edges": edges}


def check_largest_type_detail(session, findings):
    counts = core_type_counts(session)
    largest = max(sorted(counts), key=lambda name: counts[name])
    document = session.describe({"types": [largest]})
    root = ElementTree.fromstring(document)
    for element in root.findall("type"):
        check_type_element(session, findings, element, True)
    check_examples(session, findings, document)
    return document, largest


def check_relationship_listing(session, findings):
    document = session.describe({"connections": True})
    root = ElementTree.fromstring(document)
    for line in root.iter("conn"):
        check_connection_line(session, findings, line)
    return document


def check_graph(server, graph):
    """Every check on one saved graph; returns the findings and the sizes of the documents."""
    findings = Findings()
    session = GraphSession(server, graph)
    try:
        overview, shape = check_overview(session, findings)
        detail, largest = check_largest_type_detail(session, findings)
        listing = check_relationship_listing(session, findings)
    finally:
        session.close()
    sizes = {**shape, "overview_bytes": len(overview.encode()), "largest_type": largest,
             "largest_type_bytes": len(detail.encode()), "listing_bytes": len(listing.encode())}
    return findings, sizes
