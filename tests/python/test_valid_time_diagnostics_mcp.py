"""A statement run under a valid-time context reports it with its rows: the graph MCP server's `cypher_query`
envelope carries `diagnostics.temporal` (axis, where the context came from, the instant, the declared targets,
the rows each hid, the relationships hidden only by an end node, and whether the rows were filtered). The graph
is written and declared through a writable server, saved, and queried by a read-only one; the expected counts are
computed here from the same interval table with the half-open rule written out.
"""

import datetime
import subprocess

import pytest

from test_graph_mcp_writes import SERVER, Server, write_and_save

# id: (valid from, valid to); None is an open end.
FUNCTIONS = {
    "a": ("2010-01-01", "2020-01-01"),
    "b": ("2010-01-01", "2013-01-01"),
    "c": ("2011-01-01", None),
    "d": (None, None),
}
CALLS = [("a", "b", "2010-01-01"), ("a", "c", "2010-01-01"), ("b", "d", "2012-01-01"), ("d", "c", None),
         ("a", "b", None)]


def valid(interval, at):
    start, end = interval
    return (start is None or start <= at) and (end is None or at < end)


def expected(at):
    nodes = {name for name, interval in FUNCTIONS.items() if valid(interval, at)}
    calls = [(s, t) for s, t, start in CALLS if valid((start, None), at)]
    hidden = {"(:Fn)": len(FUNCTIONS) - len(nodes), "[:CALLS]": len(CALLS) - len(calls)}
    endpoint = sum(1 for s, t in calls if s not in nodes or t not in nodes)
    return hidden, endpoint, sorted(nodes)


def date_literal(text):
    return f"date('{text}')" if text else "null"


@pytest.fixture(scope="module")
def declared_graph(shop_graph, tmp_path_factory):
    path = tmp_path_factory.mktemp("declared") / "served.tsl"
    path.write_bytes(shop_graph.read_bytes())
    rows = ", ".join(f"{{id: '{name}', vf: {date_literal(f)}, vt: {date_literal(t)}}}"
                     for name, (f, t) in FUNCTIONS.items())
    calls = ", ".join(f"{{s: '{s}', t: '{t}', vf: {date_literal(f)}}}" for s, t, f in CALLS)
    writes = [
        f"UNWIND [{rows}] AS row CREATE (:Fn {{id: row.id, vf: row.vf, vt: row.vt}})",
        f"UNWIND [{calls}] AS row MATCH (a:Fn {{id: row.s}}), (b:Fn {{id: row.t}}) "
        "CREATE (a)-[:CALLS {vf: row.vf}]->(b)",
        "CALL db.temporal.declare({node: 'Fn', from: 'vf', to: 'vt', convention: 'half_open'}) YIELD declared "
        "RETURN declared",
        "CALL db.temporal.declare({relationship: 'CALLS', from: 'vf', to: 'vt', convention: 'half_open'}) "
        "YIELD declared RETURN declared",
    ]
    assert write_and_save(path, "pytest-valid-time-diagnostics", writes) == []
    return path


@pytest.fixture(scope="module")
def reader(declared_graph):
    server = Server(["--graph", str(declared_graph)])
    yield server
    server.close()


def cypher_query(server, arguments):
    result = server.request("tools/call", {"name": "cypher_query", "arguments": arguments})
    assert not result["isError"], result["content"][0]["text"]
    return result["structuredContent"]


INSTANTS = ["2009-06-01", "2010-06-01", "2011-12-31", "2012-06-01", "2014-01-01", "2021-01-01"]


@pytest.mark.parametrize("instant", INSTANTS)
@pytest.mark.parametrize("form", ["prefix", "valid_at"])
def test_an_instant_reports_what_it_hid(reader, instant, form):
    body = "MATCH (n:Fn) OPTIONAL MATCH (n)-[:CALLS]->(:Fn) RETURN DISTINCT n.id AS id ORDER BY id"
    arguments = ({"query": f"FOR VALID_TIME AS OF date('{instant}') {body}"} if form == "prefix"
                 else {"query": body, "valid_at": instant})
    answer = cypher_query(reader, arguments)
    hidden, endpoint, nodes = expected(instant)
    temporal = answer["diagnostics"]["temporal"]
    assert isinstance(temporal.pop("session_version"), int)
    assert temporal == {
        "axis": "VALID_TIME", "source": "explicit", "instant": instant, "targets": ["(:Fn)", "[:CALLS]"],
        "hidden": hidden, "endpoint_invalid": endpoint,
        "route": "guarded" if any(hidden.values()) else "plain", "retrieval": None, "slice": False,
    }
    assert [row[0] for row in answer["rows"]] == nodes


def test_every_version_reports_no_instant(reader):
    answer = cypher_query(reader, {"query": "MATCH (n:Fn) RETURN count(n) AS n", "valid_at": " All "})
    temporal = answer["diagnostics"]["temporal"]
    temporal.pop("session_version")
    assert temporal == {"axis": "VALID_TIME", "source": "all", "instant": "all", "targets": [], "hidden": {},
                        "endpoint_invalid": None, "route": "plain", "retrieval": None, "slice": False}
    assert answer["rows"] == [[len(FUNCTIONS)]]


def test_a_date_time_instant_is_written_with_its_time(reader):
    answer = cypher_query(reader, {"query": "MATCH (n:Fn) RETURN n.id AS id", "valid_at": "2010-06-01T12:30:00"})
    assert answer["diagnostics"]["temporal"]["instant"] == "2010-06-01T12:30:00"
    assert answer["diagnostics"]["temporal"]["hidden"] == {"(:Fn)": expected("2010-06-01")[0]["(:Fn)"]}


def utc_today():
    return datetime.datetime.now(datetime.timezone.utc).date().isoformat()


# Without an instant of its own a read takes the graph's default, today (UTC): the same rows and counts as the
# same read with today's date passed, which a and b, ended in 2020 and 2013, never reach.
# Its targets are the declarations it reaches: the functions alone, or their calls too.
@pytest.mark.parametrize("body, targets", [
    ("MATCH (n:Fn) RETURN n.id AS id ORDER BY id", ["(:Fn)"]),
    ("MATCH (n:Fn) OPTIONAL MATCH (n)-[:CALLS]->(m) RETURN n.id AS id ORDER BY id", ["(:Fn)", "[:CALLS]"]),
])
def test_an_undated_read_reads_as_of_today(reader, body, targets):
    before = utc_today()
    answer = cypher_query(reader, {"query": body})
    after = utc_today()
    temporal = answer["diagnostics"]["temporal"]
    assert temporal["instant"] in (before, after)
    hidden, endpoint, nodes = expected(temporal["instant"])
    assert nodes == ["c", "d"]
    dated = cypher_query(reader, {"query": body, "valid_at": temporal["instant"]})
    assert answer["rows"] == dated["rows"]
    assert [row[0] for row in answer["rows"]] == nodes
    assert isinstance(temporal.pop("session_version"), int)
    reached = {target: count for target, count in hidden.items() if target in targets}
    assert temporal == {
        "axis": "VALID_TIME", "source": "default", "instant": temporal["instant"],
        "targets": targets, "hidden": reached, "endpoint_invalid": endpoint if len(targets) > 1 else 0,
        "route": "guarded", "retrieval": None, "slice": False,
    }


@pytest.mark.parametrize("query, source, rows", [
    ("MATCH (n:Fn) WHERE valid_at(n, date('2012-06-01')) RETURN n.id AS id ORDER BY id", "skipped:valid_at",
     expected("2012-06-01")[2]),
    ("CALL orphan_node({type: 'Fn'}) YIELD node RETURN node.id AS id ORDER BY id", "skipped:procedure", []),
])
def test_an_undated_read_that_skips_the_default_reads_every_version(reader, query, source, rows):
    answer = cypher_query(reader, {"query": query})
    temporal = answer["diagnostics"]["temporal"]
    temporal.pop("session_version")
    assert temporal == {"axis": "VALID_TIME", "source": source, "instant": "all", "targets": [], "hidden": {},
                        "endpoint_invalid": None, "route": "plain", "retrieval": None, "slice": False}
    assert [row[0] for row in answer["rows"]] == rows
    assert answer["rows"] == cypher_query(reader, {"query": query, "valid_at": "all"})["rows"]


def test_an_undated_counting_function_is_refused_in_its_own_words(reader):
    result = reader.request("tools/call", {"name": "cypher_query",
                                           "arguments": {"query": "MATCH (n:Fn) RETURN degree(n) AS d"}})
    assert result["isError"]
    assert ("degree() counts or walks a node's relationships outside the pattern matcher, so it cannot run under "
            "the default valid-time context (valid today); count relationships with COUNT { (n)--() }, which "
            "respects the context, or prefix the statement with FOR VALID_TIME ALL to count every version"
            ) in result["content"][0]["text"]
    assert cypher_query(reader, {"query": "MATCH (n:Fn) RETURN degree(n) AS d", "valid_at": "all"})["rows"]


def test_a_type_without_declarations_is_read_whole(reader):
    # The shop graph's own types declare no validity: the default hides none of their rows.
    answer = cypher_query(reader, {"query": "MATCH (n) WHERE NOT n:Fn RETURN count(n) AS n"})
    assert answer["rows"] == cypher_query(reader, {"query": "MATCH (n) WHERE NOT n:Fn RETURN count(n) AS n",
                                                   "valid_at": "all"})["rows"]



# The server's own default replaces the one the graph was saved with (today) for every undated read it serves,
# in any letter case and with blanks around it, as the option parser takes it; the manifest's
# `extensions.valid_time.default` does the same, and the command line's option wins over it.
@pytest.mark.parametrize("option, manifest, instant", [
    ("2012-06-01", None, "2012-06-01"), (" 2010-06-01", None, "2010-06-01"), ("ALL", None, "all"),
    ("today", None, None), (None, "2012-06-01", "2012-06-01"), (None, "all", "all"),
    ("2010-06-01", "all", "2010-06-01"),
])
def test_the_servers_valid_time_default_is_what_undated_reads_use(declared_graph, tmp_path, option, manifest,
                                                                   instant):
    argv = ["--graph", str(declared_graph)]
    if option is not None:
        argv += ["--valid-time-default", option]
    if manifest is not None:
        config = tmp_path / "workspace_mcp.yaml"
        config.write_text(f"name: dated\nextensions:\n  valid_time:\n    default: '{manifest}'\n")
        argv += ["--mcp-config", str(config)]
    server = Server(argv)
    try:
        body = "MATCH (n:Fn) RETURN n.id AS id ORDER BY id"
        answer = cypher_query(server, {"query": body})
        temporal = answer["diagnostics"]["temporal"]
        if instant is None:
            assert temporal["instant"] <= utc_today()
            instant = temporal["instant"]
        assert (temporal["source"], temporal["instant"]) == ("default", instant)
        assert answer["rows"] == cypher_query(server, {"query": body, "valid_at": instant})["rows"]
        nodes = sorted(FUNCTIONS) if instant == "all" else expected(instant)[2]
        assert [row[0] for row in answer["rows"]] == nodes
    finally:
        server.close()


def test_a_bad_manifest_valid_time_block_stops_the_server_naming_the_key(declared_graph, tmp_path):
    config = tmp_path / "workspace_mcp.yaml"
    config.write_text("name: dated\nextensions:\n  valid_time:\n    default: all\n    axis: valid\n")
    run = subprocess.run([str(SERVER), "--graph", str(declared_graph), "--mcp-config", str(config)],
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
    assert run.returncode != 0
    assert "extensions.valid_time: unknown key 'axis'; the only key is 'default'" in run.stderr
