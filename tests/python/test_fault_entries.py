"""Faults that leave a command end it with an error at the process entries, never with a signal.

Memory is made to run out without exhausting anything: the test preloads a library (built beside the programs)
whose operator new refuses requests from a given size on, optionally only on threads other than the first. A
2 MiB source file then fails its read on a parser thread, and a tracked file with a long name fails its
fingerprint on a hashing thread; both used to end the process with SIGABRT (the hashing thread) or to drop the
file and report success (the parser thread). The library can also refuse the request made right after a given
thread start, or a given thread's first one: the cases below sweep every thread a run starts, so that each
start's error path is taken once.
"""

import json
import os
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

from conftest import BUILD_DIR, PYTHON_TREE, REPO_ROOT, SHOP
from test_cli_address_space_limit import SERVER, SERVER_REQUESTS
from test_graph_mcp_writes import write_and_save

CLI = BUILD_DIR / "bin" / "vantrel-cli"
PRELOAD = BUILD_DIR / "tests" / "throwing_new.so"
MIB = 1024 * 1024


@pytest.fixture(scope="module")
def preload():
    for path in (CLI, PRELOAD):
        if not path.exists():
            pytest.fail(f"{path} is missing: build first")
    return str(PRELOAD)


def tree_with_large_source(root):
    """A tree whose one Python file takes 2 MiB: reading it asks for one allocation of that size."""
    root.mkdir()
    (root / "small.py").write_text("def f():\n    return 1\n")
    line = "VALUE = 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'\n"
    (root / "large_data_module.py").write_text(line * (2 * MIB // len(line) + 1))
    return root


def refusing(preload, from_bytes, off_main_thread=False):
    env = dict(os.environ, LD_PRELOAD=preload, THROWING_NEW_FROM_BYTES=str(from_bytes), PYTHONPATH=str(PYTHON_TREE))
    if off_main_thread:
        env["THROWING_NEW_OFF_MAIN_THREAD"] = "1"
    return env


PYTHON_CALL = (
    "import sys, vantrel\n"
    "try:\n"
    "    {call}\n"
    "except MemoryError:\n"
    "    print('MemoryError', file=sys.stderr)\n"
    "    sys.exit(7)\n"
)


def run_entry(entry, arguments, env):
    if entry == "vantrel-cli":
        command = [str(CLI), *arguments]
    else:
        command = [sys.executable, "-c", PYTHON_CALL.format(call=f"vantrel._run_cli({arguments!r})")]
    return subprocess.run(command, capture_output=True, text=True, env=env, timeout=300, check=False)


def expect_memory_error(entry, run):
    assert run.returncode >= 0, f"ended by signal {-run.returncode}: {run.stderr}"
    if entry == "vantrel-cli":
        assert run.returncode == 1, run.stderr
        assert run.stderr.endswith("error: out of memory\n"), run.stderr
    else:
        assert run.returncode == 7, run.stderr
        assert run.stderr.endswith("MemoryError\n"), run.stderr


@pytest.mark.parametrize("entry", ["vantrel-cli", "_run_cli"])
def test_build_that_runs_out_of_memory_on_a_parser_thread_fails(tmp_path, preload, entry):
    tree = tree_with_large_source(tmp_path / "tree")
    run = run_entry(entry, ["build", str(tree), "--output", str(tmp_path / "g.tsl")], refusing(preload, MIB))
    expect_memory_error(entry, run)
    assert not (tmp_path / "g.tsl").exists()


@pytest.mark.parametrize("entry", ["vantrel-cli", "_run_cli"])
def test_status_that_runs_out_of_memory_on_a_hashing_thread_fails(tmp_path, preload, entry):
    tree = tmp_path / "tree"
    tree.mkdir()
    for index in range(3):
        (tree / f"module_with_a_long_name_{index}.py").write_text(f"x = {index}\n")
    artifact = tmp_path / "g.tsl"
    built = subprocess.run([str(CLI), "build", str(tree), "--output", str(artifact)], capture_output=True, text=True)
    assert built.returncode == 0, built.stderr
    # Every allocation off the first thread fails: the hashing threads' first path text does.
    run = run_entry(entry, ["status", "--output", str(artifact)], refusing(preload, 1, off_main_thread=True))
    expect_memory_error(entry, run)


def test_python_build_that_runs_out_of_memory_raises_memory_error(tmp_path, preload):
    tree = tree_with_large_source(tmp_path / "tree")
    call = f"vantrel.build({str(tree)!r}, save_to={str(tmp_path / 'g.tsl')!r})"
    run = subprocess.run(
        [sys.executable, "-c", PYTHON_CALL.format(call=call)],
        capture_output=True,
        text=True,
        env=refusing(preload, MIB),
        timeout=300,
        check=False,
    )
    expect_memory_error("build", run)


def test_preload_leaves_a_build_within_the_bound_alone(tmp_path, preload):
    # The same build with a bound above the file's size succeeds: the refusals above come from the bound alone.
    tree = tree_with_large_source(tmp_path / "tree")
    run = run_entry("vantrel-cli", ["build", str(tree), "--output", str(tmp_path / "g.tsl")], refusing(preload, 64 * MIB))
    assert run.returncode == 0, run.stderr


@pytest.mark.parametrize("entry", ["vantrel-cli", "_run_cli"])
def test_query_whose_load_runs_out_of_memory_on_a_worker_thread_fails(tmp_path, preload, entry):
    # The load decodes column sections and checks the topology's digest on threads of its own; a fault there
    # used to end the process from inside the thread.
    tree = tmp_path / "tree"
    tree.mkdir()
    (tree / "m.py").write_text("def f():\n    return g()\n\ndef g():\n    return 1\n")
    artifact = tmp_path / "g.tsl"
    built = subprocess.run([str(CLI), "build", str(tree), "--output", str(artifact)], capture_output=True, text=True)
    assert built.returncode == 0, built.stderr
    run = run_entry(
        entry, ["query", "--graph", str(artifact), "MATCH (f:Function) RETURN count(f)"], refusing(preload, 1, off_main_thread=True)
    )
    expect_memory_error(entry, run)


# Only turns a hang into a failure; nothing is asserted about time.
SERVER_HANG_GUARD_SECONDS = 60


OUT_OF_MEMORY_ANSWER = {"code": -32603, "message": "internal error: out of memory"}


def server_fault(graph, env):
    """What was wrong with a server run on SERVER_REQUESTS, or None (see served_fault)."""
    def query_fault(query):
        if "result" in query:
            return None if query["result"]["structuredContent"]["rows"] == [[1]] else f"wrong answer {query}"
        return None if query["error"]["message"].startswith("internal error: ") else f"wrong error {query}"

    return served_fault([str(SERVER), "--graph", str(graph)], SERVER_REQUESTS, env, query_fault)


def served_fault(command, requests, env, call_fault):
    """What was wrong with a server run on `requests` (an initialize, a notification and a call with id 2), or
    None: the server ended with its own error line and status 1 before it answered anything, or it answered every
    line and ended with status 0. A request is answered by its id; one whose line could not be read for want of
    memory, by the out-of-memory error with a null id (a notification's line may be answered so too). The call's
    answer, unless the initialize request was the one refused, is judged by `call_fault`."""
    try:
        run = subprocess.run(command, input=requests, capture_output=True, text=True, env=env,
                             timeout=SERVER_HANG_GUARD_SECONDS, check=False)
    except subprocess.TimeoutExpired:
        return "did not end"
    if run.returncode < 0:
        return f"ended by signal {-run.returncode}: {run.stderr[-500:]}"
    messages = [json.loads(line) for line in run.stdout.splitlines()]
    if not messages:
        if run.returncode == 1 and run.stderr.splitlines()[-1:] and run.stderr.splitlines()[-1].startswith("error: "):
            return None
        return f"no answer, status {run.returncode}: {run.stderr[-500:]}"
    messages = [message for message in messages if "method" not in message]  # the server's own notifications
    answers = {message["id"]: message for message in messages if message.get("id") is not None}
    unread = [message for message in messages if message.get("id") is None]
    if any(message.get("error") != OUT_OF_MEMORY_ANSWER for message in unread):
        return f"an answer without an id that is not the out-of-memory error: {unread}"
    if run.returncode != 0 or not set(answers) <= {1, 2} or len(unread) < 2 - len(answers):
        return f"answered {[m.get('id') for m in messages]} with status {run.returncode}: {run.stderr[-500:]}"
    call = answers.get(2)
    if call is None:
        return None
    if "result" not in answers.get(1, {}) and call.get("error", {}).get("message") == "initialize is required":
        return None  # the initialize request was the one refused
    return call_fault(call)


def test_server_answers_or_fails_cleanly_when_a_thread_it_started_cannot_be_listed(shop_graph, preload, tmp_path):
    # After each thread start of a run in turn, the starting thread's next allocation is refused, as an exhausted
    # address space refuses it. A worker pool that had started a thread and then could not note it left the
    # thread waiting unjoined, and the server hung at its end.
    if not SERVER.exists():
        pytest.fail(f"{SERVER} is missing: build first")
    counts = tmp_path / "counts"
    assert server_fault(shop_graph, dict(os.environ, LD_PRELOAD=preload, THROWING_NEW_COUNT_TO=str(counts))) is None
    thread_starts = int(counts.read_text().split()[1])
    assert thread_starts > 0
    faults = []
    for start in range(1, thread_starts + 1):
        fault = server_fault(shop_graph, dict(os.environ, LD_PRELOAD=preload, THROWING_NEW_AFTER_THREAD=str(start)))
        if fault is not None:
            faults.append(f"after thread start {start} of {thread_starts}: {fault}")
    assert not faults, "\n".join(faults)


# Rows enough for a column section of several frames (each frame holds 4 MiB of the section), which a load
# decompresses on a thread of its own while it reads the first columns.
LARGE_COLUMN_ROWS = 300_000


def test_query_of_a_large_graph_fails_cleanly_when_a_thread_of_its_load_is_refused_memory(shop_graph, preload, tmp_path):
    # Each thread a query starts in turn has its first allocation refused. The thread that decompresses a
    # column section of several frames let nothing leave it, so the refusal ended the process from there; a
    # refused growth of a hash table on a thread left the table broken for its destructor.
    graph = tmp_path / "large.tsl"
    graph.write_bytes(shop_graph.read_bytes())
    errors = write_and_save(graph, "faults", [
        f"UNWIND range(1, {LARGE_COLUMN_ROWS}) AS i CREATE (:Blob {{k: i, text: 'row ' + toString(i) + "
        "' of a column large enough to take several frames'})"])
    assert errors == []
    query = ["query", "--graph", str(graph), "--format", "json", "MATCH (b:Blob) RETURN count(b)"]
    counts = tmp_path / "counts"
    counted = run_entry("vantrel-cli", query, dict(os.environ, LD_PRELOAD=preload, THROWING_NEW_COUNT_TO=str(counts)))
    assert counted.returncode == 0, counted.stderr
    assert json.loads(counted.stdout)["rows"] == [[LARGE_COLUMN_ROWS]]
    thread_starts = int(counts.read_text().split()[1])
    assert thread_starts > 0
    faults = []
    for start in range(1, thread_starts + 1):
        run = run_entry("vantrel-cli", query, dict(os.environ, LD_PRELOAD=preload, THROWING_NEW_ON_THREAD=str(start)))
        if run.returncode == 0 and json.loads(run.stdout)["rows"] == [[LARGE_COLUMN_ROWS]]:
            continue
        if run.returncode == 1 and run.stderr.endswith("error: out of memory\n"):
            continue
        faults.append(f"thread {start} of {thread_starts}: status {run.returncode}: {run.stderr[-300:]}")
    assert not faults, "\n".join(faults)


# At most this many runs of the query below; a query that makes more allocations has them sampled evenly,
# besides the first and the last ALLOCATION_ENDS, which are all refused in turn: there the command line
# judges the graph's freshness and writes the answer, each through JSON trees whose destruction, left to
# the library, allocates (a refusal there used to end the process).
ALLOCATION_RUNS = 600
ALLOCATION_ENDS = 250


def evenly_sampled(count, most):
    """The numbers 1..count, or `most` of them spread evenly from the first to the last."""
    if count <= most:
        return list(range(1, count + 1))
    return sorted({1 + (index * (count - 1)) // (most - 1) for index in range(most)})


def sampled_with_ends(count):
    """An even sample of the allocations 1..count, with every one near the first and near the last."""
    ends = set(range(1, min(ALLOCATION_ENDS, count) + 1)) | set(range(max(1, count - ALLOCATION_ENDS), count + 1))
    return sorted(set(evenly_sampled(count, ALLOCATION_RUNS)) | ends)


def refusal_faults(fault, numbers):
    """What `fault` reports for each allocation number refused in turn, the runs a few side by side (they share
    nothing); None answers are left out."""
    with ThreadPoolExecutor(max_workers=4) as runs:
        return [text for text in runs.map(fault, numbers) if text is not None]


def command_refusal_faults(arguments, tmp_path):
    """The command's run from main on refusing nothing, and what went wrong in each run refusing one of its
    allocations in turn (a sample with both ends): each must answer as the first did, or fail out of memory."""
    counts = tmp_path / "counts"
    counted = run_entry("vantrel-cli", arguments, dict(os.environ, LD_PRELOAD=str(PRELOAD), THROWING_NEW_FROM_MAIN="1",
                                                       THROWING_NEW_COUNT_TO=str(counts)))
    assert counted.returncode == 0, counted.stderr
    requests = int(counts.read_text().split()[0])
    assert requests > 0

    def fault(number):
        env = dict(os.environ, LD_PRELOAD=str(PRELOAD), THROWING_NEW_FROM_MAIN="1", THROWING_NEW_AT=str(number))
        run = run_entry("vantrel-cli", arguments, env)
        if run.returncode == 0 and run.stdout == counted.stdout:
            return None
        if run.returncode == 1 and run.stderr.endswith("error: out of memory\n"):
            return None
        return f"allocation {number} of {requests}: status {run.returncode}: {run.stderr[-300:]}"

    return counted, refusal_faults(fault, sampled_with_ends(requests))


def test_query_answers_or_fails_cleanly_whichever_allocation_of_it_is_refused(shop_graph, preload, tmp_path):
    # The allocations a query makes from main on (its open of the graph among them) are refused in turn, one
    # per run. A refused growth of a hash table used to leave it broken ("free(): invalid pointer" when it was
    # destroyed), and a refusal inside the graph record's move, declared not to throw, ended the process.
    _, faults = command_refusal_faults(["query", "--graph", str(shop_graph), "--format", "json",
                                        "MATCH (n) RETURN count(n)"], tmp_path)
    assert not faults, "\n".join(faults[:20])


# The allocations at the end of a server run on SERVER_REQUESTS that are all refused in turn: reading the
# three lines, the initialize and cypher_query requests and their answers, and the end of input.
SERVER_REQUEST_ALLOCATIONS = 900
# The same for a writable server's call of one tool (a save, a creation, a load ...): the call and the end.
GRAPH_CALL_ALLOCATIONS = 250


def test_server_answers_each_request_whichever_allocation_of_it_is_refused(shop_graph, preload, tmp_path):
    # The allocations a server run makes from main on are refused in turn, one per run: all of those of the
    # requests, a sample of the start-up's. A tree left to the library's destructor (a call's parameters, a
    # notification's message, the decoded arguments of a query, a job dropped with its parameters) ended the
    # process, and a refusal while a line was read or handed on ended the server after its first answer
    # instead of answering that request with the fault and reading the next.
    if not SERVER.exists():
        pytest.fail(f"{SERVER} is missing: build first")
    counts = tmp_path / "counts"
    base = dict(os.environ, LD_PRELOAD=preload, THROWING_NEW_FROM_MAIN="1")
    assert server_fault(shop_graph, dict(base, THROWING_NEW_COUNT_TO=str(counts))) is None
    requests = int(counts.read_text().split()[0])
    assert requests > SERVER_REQUEST_ALLOCATIONS

    def fault(number):
        found = server_fault(shop_graph, dict(base, THROWING_NEW_AT=str(number)))
        return None if found is None else f"allocation {number} of {requests}: {found}"

    numbers = set(evenly_sampled(requests, ALLOCATION_RUNS // 3)) | set(
        range(requests - SERVER_REQUEST_ALLOCATIONS, requests + 1))
    faults = refusal_faults(fault, sorted(numbers))
    assert not faults, "\n".join(faults[:20])


def first_text(result):
    return result["content"][0]["text"]


def saved_as(saved, _):
    return "save_graph_as", {"path": str(saved)}, lambda result: (
        not result["isError"] and saved.exists() and first_text(result).startswith(f"Saved {saved} "))


def created(saved, _):
    return "create_graph", {"path": str(saved)}, lambda result: (
        not result["isError"] and first_text(result) == f"Created empty graph at {saved} (active).")


def loaded(_, other):
    return "load_graph", {"path": str(other)}, lambda result: (
        not result["isError"] and first_text(result).startswith(f"Loaded {other} ("))


def skill_read(*_):
    return "skill", {"name": "code_review"}, lambda result: (
        not result["isError"] and first_text(result).startswith("# Reviewing a vantrel code graph\n"))


def recipe_refused(*_):
    return "run_recipe_query", {"name": "x"}, lambda result: result["isError"] and result["structuredContent"] == {
        "code": "invalid_request", "details": {"reason": "unknown argument `name`"},
        "message": "Recipe tool request is invalid."}


def tool_refusal_faults(program, options, tmp_path, call):
    """What went wrong in each run of `program` serving the built samples (with `options`) that calls one tool
    and has one of its allocations refused, in turn: all of those of the call and the end, a sample of the
    start-up's. The call's answer is the one `call` accepts (without a judge, the answer of the run refusing
    nothing), or an out-of-memory error."""
    if not program.exists():
        pytest.fail(f"{program} is missing: build first")
    graph = built_samples(tmp_path)
    other = tmp_path / "other.tsl"
    shutil.copyfile(graph, other)
    shutil.copyfile(GRAMMAR_SAMPLES / "sample.py", tmp_path / "sample.py")  # in the source root: the graph's folder

    unrefused = []  # the call's result in the run refusing nothing

    def call_run(number, extra):
        saved = tmp_path / f"saved-{number}.tsl"
        name, arguments, done = call(saved, other)
        requests = MCP_START + tool_call(2, name, arguments)

        def call_fault(answer):
            if "error" in answer:
                return None if answer["error"]["message"].startswith("internal error: ") else f"wrong error {answer}"
            if not unrefused:
                if done is None and answer["result"]["isError"]:
                    return f"the call failed with nothing refused: {answer}"
                unrefused.append(answer["result"])
            if done(answer["result"]) if done else answer["result"] == unrefused[0]:
                return None
            refused = answer["result"]["isError"] and "out of memory" in first_text(answer["result"])
            return None if refused else f"wrong answer {answer}"

        env = dict(os.environ, LD_PRELOAD=str(PRELOAD), THROWING_NEW_FROM_MAIN="1", **extra)
        fault = served_fault([str(program), "--graph", str(graph), *options], requests, env, call_fault)
        for left in tmp_path.glob(f"saved-{number}.tsl*"):
            left.unlink()
        return fault

    counts = tmp_path / "counts"
    assert call_run(0, {"THROWING_NEW_COUNT_TO": str(counts)}) is None
    requests = int(counts.read_text().split()[0])
    assert requests > GRAPH_CALL_ALLOCATIONS

    def fault(number):
        found = call_run(number, {"THROWING_NEW_AT": str(number)})
        return None if found is None else f"allocation {number} of {requests}: {found}"

    numbers = set(evenly_sampled(requests, ALLOCATION_RUNS // 6)) | set(
        range(requests - GRAPH_CALL_ALLOCATIONS, requests + 1))
    return refusal_faults(fault, sorted(numbers))


@pytest.mark.parametrize("call", [saved_as, created, loaded, skill_read, recipe_refused],
                         ids=lambda call: call.__name__)
def test_writable_server_answers_its_tools_whichever_allocation_of_them_is_refused(preload, tmp_path, call):
    # Letting the graph's writer lock go wrote its release mark through allocated text in a destructor; the
    # saved record's JSON tree, the typed tools' arguments and answers, the notification that the tools changed,
    # an error answer, a recipe's error envelope and the prompt and recipe definitions the server holds were
    # left to the library's allocating destructor: each ended the process.
    faults = tool_refusal_faults(VANTREL_MCP, ["--writable"], tmp_path, call)
    assert not faults, "\n".join(faults[:20])


def source_read(*_):
    return "read_source", {"file_path": "sample.py", "start_line": 1, "end_line": 4}, None


def source_grep(*_):
    return "grep", {"pattern": "def "}, None


def code_source_read(*_):
    return "read_code_source", {"qualified_name": "grammars.sample.norm"}, None


@pytest.mark.parametrize("call", [source_read, source_grep, code_source_read], ids=lambda call: call.__name__)
def test_graph_server_answers_its_source_tools_whichever_allocation_of_them_is_refused(preload, tmp_path, call):
    # A source tool's answer was made through initializer lists and its decoded arguments and argument copies
    # were left to the library's allocating destructor: a refusal there ended the process.
    faults = tool_refusal_faults(SERVER, [], tmp_path, call)
    assert not faults, "\n".join(faults[:20])


def test_status_answers_or_fails_cleanly_whichever_allocation_of_it_is_refused(preload, tmp_path):
    # The verdict's JSON tree was left to the library's allocating destructor once printed.
    counted, faults = command_refusal_faults(["status", "--output", str(built_samples(tmp_path)), "--format", "json"],
                                             tmp_path)
    assert json.loads(counted.stdout)["fresh"] is True
    assert not faults, "\n".join(faults[:20])


def test_build_saves_or_fails_cleanly_whichever_allocation_of_it_is_refused(preload, tmp_path):
    # The allocations a build makes from main on are refused in turn, one per run. Listing a directory with the
    # library's iterator (the save's clean-up of temporary files left by dead processes, a Python package's
    # children) allocates inside functions declared not to throw, and freeing the parse records on their own
    # thread ran the JSON library's allocating destructor: each ended the process.
    tree = tmp_path / SHOP.name
    shutil.copytree(SHOP, tree)

    def build(number, env):
        output = tmp_path / f"built-{number}.tsl"
        run = run_entry("vantrel-cli", ["build", str(tree), "--output", str(output)], env)
        for left in tmp_path.glob(f"built-{number}.tsl*"):
            left.unlink()
        return run

    counts = tmp_path / "counts"
    counted = build(0, dict(os.environ, LD_PRELOAD=preload, THROWING_NEW_FROM_MAIN="1", THROWING_NEW_COUNT_TO=str(counts)))
    assert counted.returncode == 0, counted.stderr
    requests = int(counts.read_text().split()[0])
    assert requests > 0

    def fault(number):
        run = build(number, dict(os.environ, LD_PRELOAD=preload, THROWING_NEW_FROM_MAIN="1", THROWING_NEW_AT=str(number)))
        if run.returncode == 0:
            return None
        if run.returncode == 1 and "out of memory" in run.stderr:
            return None
        return f"allocation {number} of {requests}: status {run.returncode}: {run.stderr[-300:]}"

    faults = refusal_faults(fault, sampled_with_ends(requests))
    assert not faults, "\n".join(faults[:20])


RUNNER = BUILD_DIR / "engine" / "cypher_statement_runner"
# Writes of each kind the statement journal records (created nodes with list properties, an edge and a property
# set beside it, a property changed and one removed, a node deleted with its edge), then the listing that shows
# what the graph holds.
JOURNALLED_WRITES = [
    "CREATE (:Doc {name: 'a', emb: [1.0, 0.0]}), (:Doc {name: 'b', emb: [0.0, 1.0]})",
    "MATCH (a:Doc {name: 'a'}), (b:Doc {name: 'b'}) CREATE (a)-[:LINKS {w: 1}]->(b) SET a.seen = true",
    "MATCH (b:Doc {name: 'b'}) SET b.name = 'c', b.emb = null",
    "MATCH (n:Doc {name: 'a'}) DETACH DELETE n",
]
LISTING = "MATCH (n) OPTIONAL MATCH (n)-[r]->() RETURN n.name, n.seen, n.emb, count(r) ORDER BY n.name"


def runner_lines(statements, env=None, arguments=()):
    run = subprocess.run([str(RUNNER), *arguments], input="\n;\n".join(statements) + "\n", capture_output=True, text=True,
                         env=env, timeout=120, check=False)
    return run, run.stdout.splitlines()


ROLLED_BACK = "Cypher execution error: The write statement ran out of memory, so it was rolled back"


def refusal_of(line):
    """"rolled back" for a write the engine undid, "unanswered" for a statement whose answer could not be made
    (a write it made stands), None for an answer."""
    answer = json.loads(line)
    if set(answer) != {"error"}:
        return None
    message = answer["error"]["message"]
    if message.startswith(ROLLED_BACK):
        return "rolled back"
    return "unanswered" if message == "out of memory" else None


def refused_write_faults(statements, preload, tmp_path, runner_arguments=()):
    """Each allocation from main on refused in turn, one run each: what went wrong in each run (nothing, for a
    sound journal). A write refused memory answers an error line and leaves the graph as it was: every later
    line is what the run without the refused statements answers. Also the lines of the run refusing nothing."""
    if not RUNNER.exists():
        pytest.fail(f"{RUNNER} is missing: build first")
    counts = tmp_path / "counts"
    counted, unrefused = runner_lines(statements, dict(os.environ, LD_PRELOAD=preload, THROWING_NEW_FROM_MAIN="1",
                                                      THROWING_NEW_COUNT_TO=str(counts)), runner_arguments)
    assert counted.returncode == 0 and len(unrefused) == len(statements), counted.stderr
    requests = int(counts.read_text().split()[0])
    assert requests > 0
    expected_runs = {}  # filled from several runs at once: a repeated key only computes the same lines again

    def expected_without(refused):
        if refused not in expected_runs:
            kept = [statement for index, statement in enumerate(statements) if index not in refused]
            expected_runs[refused] = runner_lines(kept, None, runner_arguments)[1]
        return expected_runs[refused]

    def fault(number):
        env = dict(os.environ, LD_PRELOAD=preload, THROWING_NEW_FROM_MAIN="1", THROWING_NEW_AT=str(number))
        run, lines = runner_lines(statements, env, runner_arguments)
        if run.returncode < 0:
            return f"allocation {number} of {requests}: ended by signal {-run.returncode}: {run.stderr[-300:]}"
        if run.returncode != 0:
            if run.returncode == 1 and run.stderr.startswith("cypher_statement_runner: "):
                return None
            return f"allocation {number} of {requests}: status {run.returncode}: {run.stderr[-300:]}"
        if len(lines) != len(statements):
            return f"allocation {number} of {requests}: {len(lines)} lines: {run.stdout[-300:]}"
        refusals = {index: refusal_of(line) for index, line in enumerate(lines) if refusal_of(line)}
        rolled_back = tuple(index for index, kind in refusals.items() if kind == "rolled back")
        # A statement left unanswered may have written: the later lines are those of one of the two runs.
        left_out = [rolled_back]
        for index, kind in refusals.items():
            if kind == "unanswered":
                left_out += [tuple(sorted((*removed, index))) for removed in left_out]
        for removed in left_out:
            expected = iter(expected_without(removed))
            answered = [(line, next(expected)) for index, line in enumerate(lines) if index not in removed]
            if all(line == want or refusal_of(line) for line, want in answered):
                return None
        return f"allocation {number} of {requests}: after {refusals} the lines are no run's: {lines}"

    # Every allocation, not a sample: a change left without its undo record shows at one allocation only.
    return refusal_faults(fault, range(1, requests + 1)), unrefused


# The runs of the sweeps below: the writer alone, and a writer whose graph a reader holds while each statement
# runs (a served answer, say): its write then takes the graph over a copy-on-write fork.
HOLDERS = pytest.mark.parametrize("runner_arguments", [(), ("--reader",)], ids=["alone", "read"])


@HOLDERS
def test_a_write_refused_memory_at_any_allocation_is_rolled_back_whole_and_the_run_goes_on(preload, tmp_path,
                                                                                          runner_arguments):
    # A journal block whose room was refused used to stay in the journal empty, and the rollback's walk newest
    # first then read before the block's start (a segmentation fault). A node or edge added or removed before
    # its record was made stood through the rollback (an edge lost, or one kept that was reported undone), and
    # an answer's tree destroyed whole allocated in its destructor (the process ended).
    faults, unrefused = refused_write_faults([*JOURNALLED_WRITES, LISTING], preload, tmp_path, runner_arguments)
    assert json.loads(unrefused[-1])["rows"] == [["c", None, None, 0]]
    assert not faults, "\n".join(faults[:20])


# The other writes the journal records, over an indexed property: a label set and removed, a list property
# set and removed, a MERGE that creates a node and its self-loop, relationship properties set.
INDEXED_WRITES = [
    "CREATE INDEX FOR (d:Doc) ON (d.name)",
    "CREATE (:Doc {name: 'a', emb: [1.0, 0.0]}), (:Doc {name: 'b', emb: [0.0, 1.0]})",
    "MATCH (b:Doc {name: 'b'}) SET b:Seen, b.tags = ['x', 'y']",
    "MERGE (m:Doc {name: 'm'}) ON CREATE SET m.emb = [0.5, 0.5] MERGE (m)-[:LINKS]->(m)",
    "MATCH (:Doc {name: 'm'})-[r:LINKS]->() SET r.w = 2, r.note = 'n'",
    "MATCH (n:Seen) REMOVE n:Seen, n.tags SET n.name = 'c'",
    "MATCH (n:Doc {name: 'a'}) DETACH DELETE n",
]
INDEXED_LISTING = ("MATCH (n) OPTIONAL MATCH (n)-[r]->() RETURN n.name, labels(n), n.tags, n.emb, collect(r.w), "
                   "collect(r.note) ORDER BY n.name")


@HOLDERS
def test_label_merge_and_relationship_writes_refused_memory_are_rolled_back_whole(preload, tmp_path, runner_arguments):
    faults, unrefused = refused_write_faults([*INDEXED_WRITES, INDEXED_LISTING], preload, tmp_path, runner_arguments)
    assert json.loads(unrefused[-1])["rows"] == [["c", ["Doc"], None, [0.0, 1.0], [], []],
                                                 ["m", ["Doc"], None, [0.5, 0.5], [2], ["n"]]]
    assert not faults, "\n".join(faults[:20])


def faults_with_memory_refused_from_any_allocation_on(statements, preload, tmp_path, runner_arguments=()):
    """Every allocation from the Nth on refused, for an even sample of N (with every one near the ends): what
    went wrong in each run. A sound run ends by itself, each line an answer of the run refusing nothing or
    an error. Also the lines of the run refusing nothing."""
    counts = tmp_path / "counts"
    counted, unrefused = runner_lines(statements, dict(os.environ, LD_PRELOAD=preload, THROWING_NEW_FROM_MAIN="1",
                                                      THROWING_NEW_COUNT_TO=str(counts)), runner_arguments)
    assert counted.returncode == 0 and len(unrefused) == len(statements), counted.stderr
    requests = int(counts.read_text().split()[0])

    def fault(number):
        env = dict(os.environ, LD_PRELOAD=preload, THROWING_NEW_FROM_MAIN="1", THROWING_NEW_AT=str(number),
                   THROWING_NEW_AT_ON="1")
        run, lines = runner_lines(statements, env, runner_arguments)
        if run.returncode < 0:
            return f"allocations {number}.. of {requests}: ended by signal {-run.returncode}: {run.stderr[-300:]}"
        if run.returncode not in (0, 1) or (run.returncode == 1 and not run.stderr.startswith("cypher_statement_runner: ")):
            return f"allocations {number}.. of {requests}: status {run.returncode}: {run.stderr[-300:]}"
        for line, want in zip(lines, unrefused):
            if line != want and set(json.loads(line)) != {"error"}:
                return f"allocations {number}.. of {requests}: {line} where the run refusing nothing has {want}"
        return None

    return refusal_faults(fault, sampled_with_ends(requests)), unrefused


def test_writes_with_memory_refused_from_any_allocation_on_never_end_the_process(preload, tmp_path):
    # Every allocation from the Nth on is refused: a write then fails, its rollback may fail too, and the
    # answers cannot be made. A rollback refused memory while the statement unwound used to throw out of a
    # destructor, and a cell's tree destroyed whole while a push of it unwound allocated in its destructor
    # (both ended the process).
    faults, _ = faults_with_memory_refused_from_any_allocation_on([*INDEXED_WRITES, INDEXED_LISTING], preload, tmp_path)
    assert not faults, "\n".join(faults[:20])


# Answers whose cells are trees: nodes, a relationship, a path, a list and a map of them, a point and a duration.
ELEMENT_ANSWERS = [
    "CREATE (:Doc {name: 'a', tags: ['x']})-[:LINKS {w: 1}]->(:Doc:Seen {name: 'b'})",
    "MATCH p = (a:Doc)-[r:LINKS]->(b) RETURN a, r, p, [a, b], {start: a, via: r}, "
    "point({latitude: 1.0, longitude: 2.0}), duration('P1DT2.5S')",
]


def test_node_relationship_and_path_answers_refused_memory_answer_out_of_memory(preload, tmp_path):
    # A node, relationship, path, point or duration answer was built from an initializer list: a refusal
    # while the list became the tree left its members' trees to the library's destructor, which allocates,
    # and the process ended.
    faults, unrefused = faults_with_memory_refused_from_any_allocation_on(ELEMENT_ANSWERS, preload, tmp_path)
    assert [len(json.loads(line)["rows"]) for line in unrefused] == [0, 1]
    assert not faults, "\n".join(faults[:20])


FORK_RUNNER = BUILD_DIR / "engine" / "fork_write_runner"
# The storage writes a fork journals, each alone after the fixture is built (see fork_write_runner.cpp).
FORK_WRITES = ["remove-edge", "remove-node", "remove-column-node", "add-node", "add-column-node", "add-edge",
               "node-property", "column-property", "remove-property", "edge-record", "node-title", "grow", "reuse-slot"]


def fork_run(write, env=None):
    """The run, its verdict ("wrote" or "rolled back"), then the writer's and the reader's graph."""
    run = subprocess.run([str(FORK_RUNNER), write], capture_output=True, text=True, env=env, timeout=60, check=False)
    verdict, _, rest = run.stdout.partition("\n")
    blocks = rest.split("\n--\n")
    writer, reader = blocks[:2] if len(blocks) == 3 else (None, None)
    return run, verdict, writer, reader


@pytest.mark.parametrize("write", FORK_WRITES)
def test_a_write_on_a_fork_refused_memory_at_any_allocation_is_rolled_back_whole(preload, tmp_path, write):
    # A writer whose graph a reader still holds writes a copy-on-write fork. Its additions and removals changed
    # the overlay first and pushed their log entry and undo record after: a push refused memory left a node or
    # edge that the fold-back's log or the rollback did not know of (one that stood through the rollback, or
    # an edge lost), and a modified edge's copy refused left it reading as an empty record. After each refusal
    # the writer holds what it held before the write, the reader what it always held, and the writer goes on.
    if not FORK_RUNNER.exists():
        pytest.fail(f"{FORK_RUNNER} is missing: build first")
    _, _, untouched, reader = fork_run("none")
    counts = tmp_path / "counts"
    counted, verdict, written, _ = fork_run(write, dict(os.environ, LD_PRELOAD=preload, THROWING_NEW_FROM_MAIN="1",
                                                        THROWING_NEW_COUNT_TO=str(counts)))
    assert counted.returncode == 0 and verdict == "wrote", counted.stderr
    assert written != untouched
    requests = int(counts.read_text().split()[0])

    def fault(number):
        env = dict(os.environ, LD_PRELOAD=preload, THROWING_NEW_FROM_MAIN="1", THROWING_NEW_AT=str(number))
        run, verdict, writer, held = fork_run(write, env)
        if run.returncode == 1 and run.stderr == "fork_write_runner: out of memory\n":
            return None
        if run.returncode != 0:
            return f"allocation {number} of {requests}: status {run.returncode}: {run.stderr[-300:]}"
        want = untouched if verdict == "rolled back" else written
        if writer != want or held != reader:
            return f"allocation {number} of {requests}: {verdict}: writer\n{writer}\nreader\n{held}"
        return None

    faults = refusal_faults(fault, range(1, requests + 1))
    assert not faults, "\n".join(faults[:5])


GRAMMAR_SAMPLES = REPO_ROOT / "tests" / "fixtures" / "grammars"
VANTREL_MCP = BUILD_DIR / "bin" / "vantrel-mcp"
# Every thread_local object with a destructor that a run first touches after main has the C library register
# that destructor, allocating as it does; when the allocation is refused the library ends the process, which no
# program can answer. The preload ends the run at each such registration, so an entry passes only if none
# happens on its road.
TLS_REGISTRATION_REFUSED = {"THROWING_NEW_REFUSE_TLS_DESTRUCTORS": "1", "THROWING_NEW_TRACE_ABORT": "1"}


def mcp_line(identity, method, params=None):
    message = {"jsonrpc": "2.0", "method": method}
    if identity is not None:
        message["id"] = identity
    if params is not None:
        message["params"] = params
    return json.dumps(message) + "\n"


def tool_call(identity, name, arguments):
    return mcp_line(identity, "tools/call", {"name": name, "arguments": arguments})


MCP_START = mcp_line(1, "initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                       "clientInfo": {"name": "faults", "version": "1"}}) + mcp_line(
    None, "notifications/initialized")


def served_answers(program, arguments, requests, env):
    run = subprocess.run([str(program), *map(str, arguments)], input=requests, capture_output=True, text=True,
                         env=env, timeout=SERVER_HANG_GUARD_SECONDS, check=False)
    assert run.returncode == 0, f"status {run.returncode}: {run.stderr[-1500:]}"
    answers = {message.get("id"): message for message in map(json.loads, run.stdout.splitlines())}
    refused = {identity: answer for identity, answer in answers.items() if "result" not in answer
               or answer["result"].get("isError")}
    assert not refused, refused
    return answers


def build_entry(tmp_path, env):
    tree = tmp_path / "samples"
    shutil.copytree(GRAMMAR_SAMPLES, tree)
    run = run_entry("vantrel-cli", ["build", str(tree), "--output", str(tmp_path / "g.tsl")], env)
    assert run.returncode == 0, run.stderr[-1500:]
    return (tmp_path / "g.tsl").exists()


def query_entry(tmp_path, env):
    run = run_entry("vantrel-cli", ["query", "--graph", str(built_samples(tmp_path)), "--format", "json",
                                    "MATCH (f:File) RETURN count(f)"], env)
    assert run.returncode == 0, run.stderr[-1500:]
    return json.loads(run.stdout)["rows"]


def python_entry(tmp_path, env):
    tree = tmp_path / "samples"
    shutil.copytree(GRAMMAR_SAMPLES, tree)
    call = (f"vantrel.build({str(tree)!r}, save_to={str(tmp_path / 'g.tsl')!r}); "
            f"vantrel._run_cli(['query', '--graph', {str(tmp_path / 'g.tsl')!r}, '--format', 'json', "
            "'MATCH (f:File) RETURN count(f)'])")
    run = subprocess.run([sys.executable, "-c", PYTHON_CALL.format(call=call)], capture_output=True, text=True,
                         env=dict(env, PYTHONPATH=str(PYTHON_TREE)), timeout=300, check=False)
    assert run.returncode == 0, run.stderr[-1500:]
    return json.loads(run.stdout)["rows"]


def graph_server_entry(tmp_path, env):
    requests = MCP_START + tool_call(2, "cypher_query", {"query": "MATCH (f:File) RETURN count(f) AS files"})
    answers = served_answers(SERVER, ["--graph", built_samples(tmp_path)], requests, env)
    return answers[2]["result"]["structuredContent"]["rows"]


def writable_server_entry(tmp_path, env):
    # One tool call a run: the server answers calls on several workers at once, in no fixed order.
    saved = tmp_path / "saved.tsl"
    requests = MCP_START + tool_call(2, "save_graph_as", {"path": str(saved)})
    served_answers(VANTREL_MCP, ["--graph", built_samples(tmp_path), "--writable"], requests, env)
    return query_of(saved)


def query_of(graph):
    run = run_entry("vantrel-cli", ["query", "--graph", str(graph), "--format", "json", "MATCH (n) RETURN count(n)"],
                    dict(os.environ))
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)["rows"]


def built_samples(tmp_path):
    graph = tmp_path / "samples.tsl"
    if not graph.exists():
        built = subprocess.run([str(CLI), "build", str(GRAMMAR_SAMPLES), "--output", str(graph)], capture_output=True,
                               text=True)
        assert built.returncode == 0, built.stderr
    return graph


@pytest.mark.parametrize("entry", [build_entry, query_entry, python_entry, graph_server_entry, writable_server_entry],
                         ids=lambda entry: entry.__name__)
def test_entry_registers_no_thread_local_destructor_after_main(tmp_path, preload, entry):
    # A thread's state kept in a thread_local object with a destructor (the calling session of a tool call was
    # one) ended a server at its first tool call when the registration was refused.
    (tmp_path / "unrefused").mkdir()
    (tmp_path / "refused").mkdir()
    expected = entry(tmp_path / "unrefused", dict(os.environ))
    assert entry(tmp_path / "refused", dict(os.environ, LD_PRELOAD=preload, **TLS_REGISTRATION_REFUSED)) == expected
