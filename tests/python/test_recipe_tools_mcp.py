"""The recipe tools of the graph MCP server spoken to over stdio, as an agent's client does: the code-review
catalogue the program serves, its variables checked field by field, every one of its queries run on a graph that
`vantrel-cli build` made from a real tree, and the skill and recipe records that `--embed-skills` writes into the
graph, which the server then serves from the graph itself.
"""

import json
import subprocess
import textwrap

import pytest

from conftest import BUILD_DIR, CLI

SERVER = BUILD_DIR / "bin" / "vantrel-mcp"
QUERIES = ["bounded_call_path", "caller_coverage", "callers_page", "direct_callees", "target_coverage",
           "trait_implementations", "type_consumers"]

# A small Rust crate with every shape the review queries ask about: a struct taken as a parameter, a trait
# and its implementation, a call chain of three functions, and a test that calls into it.
TREE = {
    "Cargo.toml": """
        [package]
        name = "ledger"
        version = "0.1.0"
        edition = "2021"
        """,
    "src/lib.rs": """
        pub mod account;
        pub mod audit;
        """,
    "src/account.rs": """
        pub struct Account {
            pub balance: i64,
        }

        pub trait Ledger {
            fn post(&mut self, amount: i64);
        }

        impl Ledger for Account {
            fn post(&mut self, amount: i64) {
                self.balance += amount;
            }
        }

        pub fn validate(amount: i64) -> bool {
            amount != 0
        }

        pub fn apply(account: &mut Account, amount: i64) {
            if validate(amount) {
                account.balance += amount;
            }
        }

        pub fn transfer(from: &mut Account, to: &mut Account, amount: i64) {
            apply(from, -amount);
            apply(to, amount);
        }

        #[cfg(test)]
        mod tests {
            use super::*;

            #[test]
            fn transfer_moves_money() {
                let mut a = Account { balance: 5 };
                let mut b = Account { balance: 0 };
                transfer(&mut a, &mut b, 5);
                assert_eq!(validate(5), true);
            }
        }
        """,
    "src/audit.rs": """
        use crate::account::{transfer, Account};

        pub fn settle(a: &mut Account, b: &mut Account) {
            transfer(a, b, 1);
        }
        """,
}


def write_tree(root):
    for relative, text in TREE.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(textwrap.dedent(text).lstrip())
    return root


def build(tree, artifact, *extra):
    run = subprocess.run([str(CLI), "build", str(tree), "--output", str(artifact), "--format", "json", *extra],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return run


class Server:
    """One server process spoken to a line at a time."""

    def __init__(self, arguments):
        self.process = subprocess.Popen([str(SERVER)] + arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.next_id = 0
        self.request("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                    "clientInfo": {"name": "pytest", "version": "1"}})
        self.process.stdin.write(json.dumps({"jsonrpc": "2.0", "method": "notifications/initialized"}) + "\n")
        self.process.stdin.flush()

    def request(self, method, params):
        self.next_id += 1
        line = {"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params}
        self.process.stdin.write(json.dumps(line) + "\n")
        self.process.stdin.flush()
        answer = json.loads(self.process.stdout.readline())
        assert answer["id"] == self.next_id, answer
        return answer["result"]

    def call(self, tool, arguments):
        result = self.request("tools/call", {"name": tool, "arguments": arguments})
        body = result["structuredContent"]
        if tool != "cypher_query":
            # A recipe tool's text is its body as compact JSON, so a client without structured content reads the same.
            assert json.loads(result["content"][0]["text"]) == body
        return result["isError"], body

    def rows(self, query):
        is_error, body = self.call("cypher_query", {"query": query})
        assert not is_error, body
        return body["rows"]

    def close(self):
        self.process.stdin.close()
        stderr = self.process.stderr.read()
        self.process.wait(timeout=60)
        return stderr


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    return write_tree(tmp_path_factory.mktemp("ledger") / "ledger")


@pytest.fixture(scope="module")
def graph(tree, tmp_path_factory):
    artifact = tmp_path_factory.mktemp("plain") / "graph.tsl"
    build(tree, artifact)
    return artifact


@pytest.fixture
def server(graph):
    served = Server(["--graph", str(graph)])
    yield served
    served.close()


def test_the_catalogue_is_published_in_the_tool_list(server):
    tools = {tool["name"]: tool for tool in server.request("tools/list", {})["tools"]}
    run = tools["run_recipe_query"]
    assert run["description"].startswith("Run one exact, boot-validated, read-only Cypher recipe query")
    assert "\n\nCatalogue \u2014 call with `recipe` and `query` from this list:\n" in run["description"]
    assert ("code_review.callers_page \u2014 One page (25 rows) of direct callers of a Function"
            in run["description"])
    assert "; params: is_test: boolean (required), qualified_name: string (required)" in run["description"]
    properties = run["inputSchema"]["properties"]
    assert properties["recipe"]["enum"] == ["code_review"]
    assert properties["query"]["enum"] == QUERIES
    assert tools["list_recipe_queries"]["description"].startswith(
        "List the boot-validated Cypher recipe catalog. Omit `recipe` for compact recipe summaries; provide it to "
        "inspect that recipe's named queries and parameter schemas. The routing is already in run_recipe_query's "
        "description; call this only for a recipe not listed there.")


def test_list_recipe_queries_summarises_then_details_one_recipe(server):
    is_error, body = server.call("list_recipe_queries", {})
    assert not is_error
    assert [sorted(recipe) for recipe in body["recipes"]] == [["description", "name", "query_count"]]
    assert body["recipes"][0]["name"] == "code_review"
    assert body["recipes"][0]["query_count"] == 7

    is_error, body = server.call("list_recipe_queries", {"recipe": "code_review"})
    assert not is_error
    queries = body["recipes"][0]["queries"]
    assert [query["name"] for query in queries] == QUERIES
    page = next(query for query in queries if query["name"] == "callers_page")
    assert page["parameters"]["required"] == ["is_test", "qualified_name"]
    assert page["parameters"]["additionalProperties"] is False

    is_error, body = server.call("list_recipe_queries", {"recipe": "Code_Review"})
    assert is_error
    assert body["code"] == "unknown_recipe"
    assert body["message"] == 'Unknown recipe "Code_Review".'


# Each call names what is wrong with its variables, field by field, in the order the schema check finds it.
INVALID_VARIABLES = [
    pytest.param("callers_page", {"qualified_name": "x"},
                 [("$.is_test", "missing", "$.is_test is required")], id="missing-field"),
    pytest.param("callers_page", {"qualified_name": "x", "is_test": "yes"},
                 [("$.is_test", "wrong_type", "$.is_test must have type boolean")], id="wrong-type"),
    pytest.param("direct_callees", {"qualified_name": "x", "depth": 2},
                 [("$.depth", "unknown", "$.depth is not an allowed property")], id="undeclared-field"),
    pytest.param("bounded_call_path", {"start": 1},
                 [("$.finish", "missing", "$.finish is required"),
                  ("$.start", "wrong_type", "$.start must have type string")], id="two-fields"),
]


@pytest.mark.parametrize("query, variables, issues", INVALID_VARIABLES)
def test_invalid_variables_are_refused_per_field(server, query, variables, issues):
    is_error, body = server.call("run_recipe_query",
                                 {"recipe": "code_review", "query": query, "variables": variables})
    assert is_error
    assert body["code"] == "invalid_variables"
    assert body["message"] == "Recipe query variables do not match the declared schema."
    found = sorted((issue["path"], issue["category"], issue["message"]) for issue in body["details"]["issues"])
    assert found == sorted(issues)
    assert body["details"]["recipe"] == "code_review"
    assert body["details"]["query"] == query


def test_unknown_query_and_malformed_requests_are_refused(server):
    is_error, body = server.call("run_recipe_query", {"recipe": "code_review", "query": "callers", "variables": {}})
    assert is_error
    assert (body["code"], body["message"]) == ("unknown_query", 'Unknown query "callers" in recipe "code_review".')
    is_error, body = server.call("run_recipe_query", {"recipe": "code_review", "query": "callers_page",
                                                      "variables": []})
    assert is_error
    assert body["code"] == "invalid_request"


def one(server, query):
    rows = server.rows(query)
    assert rows, f"the ledger graph has no answer to {query}"
    return rows[0][0]


def test_every_code_review_recipe_runs_on_a_built_tree(server):
    # The variables are read from the graph itself, so each query is asked about something that is there.
    callee = one(server, "MATCH (c:Function)-[:CALLS]->(f:Function) RETURN f.qualified_name ORDER BY f.qualified_name "
                         "LIMIT 1")
    caller = one(server, "MATCH (c:Function)-[:CALLS]->(f:Function) RETURN c.qualified_name ORDER BY c.qualified_name "
                         "LIMIT 1")
    start, finish = server.rows("MATCH (a:Function)-[:CALLS]->(:Function)-[:CALLS]->(b:Function) "
                                "RETURN a.qualified_name, b.qualified_name ORDER BY a.qualified_name LIMIT 1")[0]
    struct = one(server, "MATCH (:Function)-[u:USES_TYPE]->(s:Struct) WHERE u.position IN ['parameter', 'both'] "
                         "RETURN s.qualified_name LIMIT 1")
    trait = one(server, "MATCH (:Struct)-[:IMPLEMENTS]->(t:Trait) RETURN t.qualified_name LIMIT 1")
    production = server.rows("MATCH (c:Function)-[:CALLS]->(f:Function {qualified_name: '%s'}) "
                             "RETURN count(c) AS n" % callee)[0][0]
    calls = {
        "target_coverage": {"requested": [callee, "ledger::no_such_function"]},
        "caller_coverage": {"qualified_name": callee},
        "callers_page": {"qualified_name": callee, "is_test": False},
        "direct_callees": {"qualified_name": caller},
        "bounded_call_path": {"start": start, "finish": finish},
        "type_consumers": {"qualified_name": struct},
        "trait_implementations": {"qualified_name": trait},
    }
    assert sorted(calls) == QUERIES
    answers = {}
    for query, variables in calls.items():
        is_error, body = server.call("run_recipe_query", {"recipe": "code_review", "query": query,
                                                          "variables": variables, "include_cypher": True})
        assert not is_error, (query, body)
        assert (body["recipe"], body["query"]) == ("code_review", query)
        assert body["parameters"] == variables
        answers[query] = body["result"]

    coverage = answers["target_coverage"]
    assert coverage["columns"] == ["requested", "target", "callers", "candidates"]
    by_name = {row[0]: row[1:] for row in coverage["rows"]}
    assert by_name["ledger::no_such_function"] == [None, 0, []]
    assert by_name[callee] == [callee, production, []]
    assert sum(row[2] for row in answers["caller_coverage"]["rows"]) == production
    assert answers["direct_callees"]["rows"], "the caller calls something"
    assert all(row[0] == caller for row in answers["direct_callees"]["rows"])
    functions, hops = answers["bounded_call_path"]["rows"][0]
    assert (functions[0], functions[-1]) == (start, finish)
    assert hops == len(functions) - 1 <= 2
    assert answers["type_consumers"]["rows"], "a function takes the struct as a parameter"
    assert all(row[0] == struct and row[4] in ("parameter", "both") for row in answers["type_consumers"]["rows"])
    assert answers["trait_implementations"]["rows"], "the trait has an implementation"
    assert all(row[0] == trait for row in answers["trait_implementations"]["rows"])
    for query in QUERIES:
        assert answers[query]["row_count"] == len(answers[query]["rows"])


# Two modules each define `helper`; `run` is defined once and calls the helper beside it.
PLAIN_NAMES_TREE = {
    "pkg/__init__.py": "",
    "pkg/first.py": "def helper():\n    return 1\n\n\ndef run():\n    return helper()\n",
    "pkg/second.py": "def helper():\n    return 2\n",
}


def test_target_coverage_resolves_plain_names_and_lists_the_candidates_of_shared_ones(tmp_path):
    root = tmp_path / "plain"
    for relative, text in PLAIN_NAMES_TREE.items():
        (root / relative).parent.mkdir(parents=True, exist_ok=True)
        (root / relative).write_text(text)
    artifact = tmp_path / "plain.tsl"
    build(root, artifact)
    server = Server(["--graph", str(artifact)])
    try:
        # The expected answers come from the graph itself.
        qualified = {}
        for name, full in server.rows("MATCH (f:Function) RETURN f.name, f.qualified_name"):
            qualified.setdefault(name, []).append(full)
        assert len(qualified["helper"]) == 2 and len(qualified["run"]) == 1, qualified
        run = qualified["run"][0]
        first_helper = next(full for full in qualified["helper"] if ".first." in full)
        helper_callers = server.rows("MATCH (c:Function)-[:CALLS]->(f:Function {qualified_name: '%s'}) "
                                     "RETURN count(c)" % first_helper)[0][0]
        assert helper_callers == 1
        is_error, body = server.call("run_recipe_query", {
            "recipe": "code_review", "query": "target_coverage",
            "variables": {"requested": ["helper", "run", first_helper, "no_such_function"]}})
        assert not is_error, body
        answer = {row[0]: row[1:] for row in body["result"]["rows"]}
        assert answer["run"] == [run, 0, []]
        assert answer[first_helper] == [first_helper, 1, []], "a qualified name is matched exactly"
        target, callers, candidates = answer["helper"]
        assert (target, callers) == (None, 0)
        assert sorted(candidates) == sorted(qualified["helper"])
        assert answer["no_such_function"] == [None, 0, []]
    finally:
        server.close()


def test_embedded_skills_are_graph_records_and_the_graph_serves_its_recipes(tree, tmp_path):
    artifact = tmp_path / "embedded.tsl"
    built = build(tree, artifact, "--embed-skills")
    assert json.loads(built.stdout)["embed_skills"] is True

    query = subprocess.run([str(CLI), "query", "-g", str(artifact), "--format", "json",
                            "MATCH (s:TesselSkill) RETURN s.name, s.delivery, s.references_tools, size(s.body) > 0, "
                            "s.description STARTS WITH 'TRIGGER when reviewing'"],
                           capture_output=True, text=True)
    assert query.returncode == 0, query.stderr
    assert json.loads(query.stdout)["rows"] == [
        ["code_review", "lazy", ["cypher_query", "run_recipe_query", "read_code_source"], True, True]]
    query = subprocess.run([str(CLI), "query", "-g", str(artifact), "--format", "json",
                            "MATCH (r:TesselRecipe) RETURN r.recipe, r.name, r.tool ORDER BY r.name"],
                           capture_output=True, text=True)
    assert query.returncode == 0, query.stderr
    assert json.loads(query.stdout)["rows"] == [["code_review", name, ""] for name in QUERIES]

    # Served, the graph's own records replace the program's copy of the same queries.
    served = Server(["--graph", str(artifact)])
    is_error, body = served.call("list_recipe_queries", {"recipe": "code_review"})
    assert not is_error
    assert [q["name"] for q in body["recipes"][0]["queries"]] == QUERIES
    stderr = served.close()
    assert "producer recipes: 0 served, 7 overridden by the graph or the manifest\n" in stderr
    assert "graph recipes: 7 served\n" in stderr


def test_a_plain_build_carries_no_records_and_serves_the_program_catalogue(graph):
    served = Server(["--graph", str(graph)])
    assert served.rows("MATCH (n) WHERE n:TesselSkill OR n:TesselRecipe RETURN count(n)") == [[0]]
    stderr = served.close()
    assert "producer recipes: 7 served\ngraph recipes: 0 served\n" in stderr


# The manifest's own catalogue: a recipe of its own, and one code-review query replaced.
MANIFEST_RECIPES = """\
extensions:
  cypher_recipes:
    ledger:
      description: Ledger lookups
      queries:
        function_named:
          description: The function of one name
          cypher: "MATCH (f:Function) WHERE f.name = $name RETURN f.qualified_name AS qualified_name"
          parameters:
            type: object
            additionalProperties: false
            properties: {name: {type: string}}
            required: [name]
    code_review:
      description: Review, as this workspace runs it
      queries:
        callers_page:
          description: Replaced by the workspace
          cypher: "RETURN 'workspace' AS source"
          parameters: {type: object, properties: {}, additionalProperties: false}
"""


def served_with_manifest(graph, tmp_path, content):
    served = tmp_path / "served.tsl"
    served.write_bytes(graph.read_bytes())
    manifest = tmp_path / "served_mcp.yaml"
    manifest.write_text(content)
    manifest.chmod(0o644)  # a found manifest is used only when no one else may write it
    return served


def test_the_manifest_catalogue_joins_and_overrides_the_program_catalogue(graph, tmp_path):
    served = Server(["--graph", str(served_with_manifest(graph, tmp_path, MANIFEST_RECIPES))])
    is_error, body = served.call("list_recipe_queries", {"recipe": "ledger"})
    assert not is_error and [q["name"] for q in body["recipes"][0]["queries"]] == ["function_named"]
    is_error, body = served.call("run_recipe_query", {"recipe": "ledger", "query": "function_named",
                                                      "variables": {"name": "validate"}})
    assert not is_error, body
    assert body["result"]["rows"] == served.rows("MATCH (f:Function) WHERE f.name = 'validate' RETURN f.qualified_name")
    assert body["result"]["rows"], "the ledger crate defines validate"
    is_error, body = served.call("run_recipe_query", {"recipe": "ledger", "query": "function_named",
                                                      "variables": {}})
    assert is_error and body["code"] == "invalid_variables"
    # The manifest's form of a query replaces the program's; the program's other queries stay.
    is_error, body = served.call("run_recipe_query", {"recipe": "code_review", "query": "callers_page",
                                                      "variables": {}})
    assert not is_error and body["result"]["rows"] == [["workspace"]]
    is_error, body = served.call("list_recipe_queries", {"recipe": "code_review"})
    assert not is_error and [q["name"] for q in body["recipes"][0]["queries"]] == QUERIES
    stderr = served.close()
    assert "Cypher recipe catalog validated recipes=2 queries=2" in stderr
    assert "producer recipes: 6 served, 1 overridden by the graph or the manifest\n" in stderr


@pytest.mark.parametrize("content, message", [
    (MANIFEST_RECIPES.replace("RETURN 'workspace' AS source", "MATCH (n) RETURN n LIMIT 200"),
     "extensions.cypher_recipes parse failed: recipe \"code_review\": query \"callers_page\": literal LIMIT 200 is "
     "reserved for the recipe result payload cap; stored queries must not hide overflow from the server\n"),
    (MANIFEST_RECIPES.replace("RETURN 'workspace' AS source", "CREATE (n:Note) RETURN n"),
     "extensions.cypher_recipes parse failed: recipe \"code_review\": query \"callers_page\": cypher must be "
     "read-only; mutation clauses are not allowed\n"),
    # A limit next to the reserved one is an ordinary limit.
    (MANIFEST_RECIPES.replace("RETURN 'workspace' AS source", "MATCH (n) RETURN n LIMIT 201")
     + "  tools_allow: [list_recipe_queries]\n",
     "extensions.tools_allow could not be applied: extensions.tools_allow omits fixed Cypher recipe route "
     "run_recipe_query"),
    (MANIFEST_RECIPES + "  tools_allow: [cypher_query, list_recipe_queries]\n",
     "extensions.tools_allow could not be applied: extensions.tools_allow omits fixed Cypher recipe route "
     "run_recipe_query: a configured recipe catalog cannot be hidden — add it to the list, or drop "
     "extensions.cypher_recipes"),
], ids=["reserved_limit", "writing_query", "limit_201_passes_the_catalogue", "allow_list_hides_the_runner"])
def test_a_bad_manifest_catalogue_stops_start_up(graph, tmp_path, content, message):
    served = served_with_manifest(graph, tmp_path, content)
    run = subprocess.run([str(SERVER), "--graph", str(served)], input="", capture_output=True, text=True, timeout=60)
    assert run.returncode != 0
    assert "start-up failed: " + message in run.stderr
    assert run.stdout == ""
