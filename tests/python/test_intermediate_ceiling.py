"""The ceiling on a statement's intermediate results through every front end that runs statements: `vantrel-cli
query`, the same command run in-process by the Python module's `_run_cli`, and the two MCP servers
(`tessel-mcp-server` and the code-review composition `vantrel-mcp`, which the Python module's `_run_mcp_server`
runs). Each takes `--max-intermediate-bytes BYTES`, the statement is held to the value given, and the refusal names
that option.
"""

import json
import subprocess

import pytest

import test_graph_mcp_writes
from conftest import BUILD_DIR, CLI
from test_graph_mcp_writes import Server

import vantrel

# 20,000 unwound rows, all held before ORDER BY keeps one (or max() reads them): a few MiB, over LOW and far
# under HIGH.
STATEMENT = "UNWIND range(1, 20000) AS x RETURN x ORDER BY x DESC LIMIT 1"
UNLIMITED = "UNWIND range(1, 20000) AS x RETURN max(x) AS x"
LOW = 1_000_000
HIGH = 64_000_000
HELD = (f"Query held more than {LOW} bytes of intermediate results while executing UNWIND, the memory ceiling of "
        "each row set, list or string a statement builds. ")
ANCHOR = ("anchor the pattern on fewer start nodes, bound variable-length relationships (e.g. [*1..3]) or aggregate "
          "before expanding further, or raise the ceiling with --max-intermediate-bytes BYTES.")
# A statement that has its LIMIT already is not told to add one.
REFUSAL = HELD + "Narrow the query (its LIMIT bounds only the rows it returns): " + ANCHOR
UNLIMITED_REFUSAL = HELD + "Narrow the query: add a LIMIT clause, " + ANCHOR
# Statements, the options that bind their parameters, and their refusal under LOW.
REFUSALS = [(STATEMENT, [], REFUSAL), (UNLIMITED, [], UNLIMITED_REFUSAL),
            (STATEMENT.replace("LIMIT 1", "LIMIT $n"), ["--param", "n=1"], REFUSAL)]
REFUSAL_IDS = ["with_limit", "without_limit", "with_parameter_limit"]
MCP_SERVERS = ["tessel-mcp-server", "vantrel-mcp"]


def query(graph, *options, statement=STATEMENT):
    return subprocess.run([str(CLI), "query", statement, "-g", str(graph), *options], capture_output=True, text=True,
                          timeout=120)


@pytest.mark.parametrize("help_argv", [[str(CLI), "query", "--help"]] +
                         [[str(BUILD_DIR / "bin" / name), "--help"] for name in MCP_SERVERS],
                         ids=["query_command"] + MCP_SERVERS)
def test_every_front_end_offers_the_option_its_refusal_names(help_argv):
    shown = subprocess.run(help_argv, capture_output=True, text=True, timeout=60)
    assert shown.returncode == 0, shown.stderr
    assert "--max-intermediate-bytes <BYTES>" in shown.stdout
    assert "(default 201326592, 192 MiB)" in shown.stdout


@pytest.mark.parametrize("statement, bound, refusal", REFUSALS, ids=REFUSAL_IDS)
def test_query_command_holds_the_statement_to_the_given_ceiling(shop_graph, statement, bound, refusal):
    refused = query(shop_graph, "--max-intermediate-bytes", str(LOW), *bound, statement=statement)
    assert refused.returncode == 1
    assert refused.stderr == "error: Cypher execution error: " + refusal + "\n"
    assert refused.stdout == ""
    answered = query(shop_graph, "--max-intermediate-bytes", str(HIGH), *bound, statement=statement)
    assert answered.returncode == 0, answered.stderr
    assert answered.stdout == "x\n20000\n"


@pytest.mark.parametrize("value, message", [("0", "the ceiling must be at least 1 byte"),
                                            ("12x", "invalid digit found in string"),
                                            ("-5", "invalid digit found in string")],
                         ids=["zero", "not_a_number", "negative"])
def test_query_command_refuses_a_ceiling_that_is_no_byte_count(shop_graph, value, message):
    refused = query(shop_graph, f"--max-intermediate-bytes={value}")
    assert refused.returncode == 2
    assert f"invalid value '{value}' for '--max-intermediate-bytes <BYTES>': {message}" in refused.stderr


@pytest.mark.parametrize("statement, bound, refusal", REFUSALS, ids=REFUSAL_IDS)
def test_python_module_runs_the_query_command_with_the_ceiling(shop_graph, capfd, statement, bound, refusal):
    with pytest.raises(RuntimeError) as raised:
        vantrel._run_cli(["query", statement, "-g", str(shop_graph), "--max-intermediate-bytes", str(LOW), *bound])
    assert str(raised.value) == "Cypher execution error: " + refusal
    capfd.readouterr()
    assert vantrel._run_cli(["query", statement, "-g", str(shop_graph), "--max-intermediate-bytes", str(HIGH),
                             *bound]) is None
    assert capfd.readouterr().out == "x\n20000\n"


@pytest.mark.parametrize("statement, refusal", [(statement, refusal) for statement, bound, refusal in REFUSALS
                                                 if not bound], ids=REFUSAL_IDS[:2])
@pytest.mark.parametrize("server_name", MCP_SERVERS)
def test_mcp_server_holds_cypher_query_to_its_ceiling(shop_graph, monkeypatch, server_name, statement, refusal):
    monkeypatch.setattr(test_graph_mcp_writes, "SERVER", BUILD_DIR / "bin" / server_name)
    for bound, refused in ((LOW, True), (HIGH, False)):
        server = Server(["--graph", str(shop_graph), "--max-intermediate-bytes", str(bound)])
        try:
            is_error, text = server.cypher(statement)
            assert is_error is refused, text
            if refused:
                assert text.startswith("Cypher execution error: " + refusal), text
            else:
                assert "20000" in text
        finally:
            server.close()


RUNNER = BUILD_DIR / "engine" / "cypher_statement_runner"
# A chain of 41 nodes from one start: the unbounded walk reports its 10 paths, which become 10 rows (their
# lengths are read, so each path is made; a count alone walks them without making a row).
CHAIN_SCRIPT = ("UNWIND range(0, 40) AS i CREATE (:N {id: i})\n;\n"
                "MATCH (a:N), (b:N) WHERE b.id = a.id + 1 CREATE (a)-[:R]->(b)\n;\n"
                "MATCH (a:N {id: 0}) SET a:S\n")
PATHS = "MATCH p = (a:S)-[*]->(b) RETURN sum(length(p)) AS c"
COUNTED_PATHS = "MATCH p = (a:S)-[*]->(b) RETURN count(*) AS c"
# The rows of the paths alone fit in it; the rows beside the matches they are made from, which live on until
# the last row is made, do not.
ROWS_AND_MATCHES_OVER = 14000


def saved_graph(tmp_path_factory, name, script):
    path = tmp_path_factory.mktemp(name) / f"{name}.tsl"
    made = subprocess.run([str(RUNNER), "--save", str(path)], input=script, capture_output=True, text=True,
                          timeout=120)
    assert made.returncode == 0, made.stderr
    return path


@pytest.fixture(scope="module")
def chain_graph(tmp_path_factory):
    return saved_graph(tmp_path_factory, "chain", CHAIN_SCRIPT)


def test_rows_of_a_match_count_beside_the_matches_they_are_made_from(chain_graph):
    def run(*options):
        return subprocess.run([str(CLI), "query", PATHS, "-g", str(chain_graph), *options], capture_output=True,
                              text=True, timeout=120)

    refused = run("--max-intermediate-bytes", str(ROWS_AND_MATCHES_OVER))
    assert refused.returncode == 1
    assert refused.stderr.splitlines()[-1] == (
        f"error: Cypher execution error: Query held more than {ROWS_AND_MATCHES_OVER} bytes of intermediate results "
        "while executing MATCH join, the memory ceiling of each row set, list or string a statement builds. Narrow "
        "the query: add a LIMIT clause, anchor the pattern on fewer start nodes, bound variable-length "
        "relationships (e.g. [*1..3]) or aggregate before expanding further, or raise the ceiling with "
        "--max-intermediate-bytes BYTES.")
    answered = run()
    assert answered.returncode == 0, answered.stderr
    assert answered.stdout == "c\n55\n"


def test_a_count_of_paths_makes_no_row_of_them(chain_graph):
    counted = subprocess.run([str(CLI), "query", COUNTED_PATHS, "-g", str(chain_graph), "--max-intermediate-bytes",
                              str(ROWS_AND_MATCHES_OVER)], capture_output=True, text=True, timeout=120)
    assert counted.returncode == 0, counted.stderr
    assert counted.stdout == "c\n10\n"


# One file that defines 300 functions: the pairs of two of them (through two relationships) are 89,700 matches, far
# over FAN_CEILING when held at once, while a page of them fits under it with room to spare.
FAN_SCRIPT = ("CREATE (:File {name: 'f'})\n;\n"
              "UNWIND range(1, 300) AS i CREATE (:Function {name: 'fn' + toString(i)})\n;\n"
              "MATCH (f:File), (g:Function) CREATE (f)-[:DEFINES]->(g)\n")
FAN_PAIRS = "MATCH (a:Function)<-[:DEFINES]-(f:File)-[:DEFINES]->(b:Function) RETURN a.name, b.name"
FAN_CEILING = 1_000_000


@pytest.fixture(scope="module")
def fan_graph(tmp_path_factory):
    return saved_graph(tmp_path_factory, "fan", FAN_SCRIPT)


@pytest.mark.parametrize("skip, limit, rows", [(89_000, 2, 2), (89_698, 5, 2), (1_000_000, 2, 0)],
                         ids=["inside", "at_the_end", "past_the_end"])
def test_a_page_far_into_a_fan_out_holds_only_the_page(fan_graph, skip, limit, rows):
    def page(*options):
        ran = subprocess.run([str(CLI), "query", f"{FAN_PAIRS} SKIP {skip} LIMIT {limit}", "-g", str(fan_graph),
                              "--format", "json", *options], capture_output=True, text=True, timeout=120)
        assert ran.returncode == 0, ran.stderr
        return json.loads(ran.stdout)["rows"]

    # The page under the default ceiling, which holds all 89,700 matches with ease, is the oracle.
    roomy = page()
    assert len(roomy) == rows
    assert page("--max-intermediate-bytes", str(FAN_CEILING)) == roomy
