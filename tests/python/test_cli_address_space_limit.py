"""`vantrel-cli query` and `tessel-mcp-server` under a ceiling on their address space (`prlimit --as`).

Every thread the command starts takes its stack from the address space, so a low ceiling refuses threads
while the process itself still fits. A command run under such a ceiling must answer (doing the work on the
threads it got, the calling thread at the least) or fail with its own error line and exit status 1; it must
never die of a signal or hang.

The ceilings are computed on the machine under test: the least one under which `vantrel-cli --version`
answers is what the program needs before it starts any thread, and the cases add a little to it, from less
than one thread's stack upward. The server's ceilings start from the least one under which its own
`--version` answers, a mebibyte apart through the span where its request is answered: every request it reads is answered (a result, or an error such as a refused worker
thread), or it ends with its own error line and exit status 1 before answering anything.
"""

import json
import os
import shutil
import subprocess

import pytest

from conftest import BUILD_DIR, CLI, REPO_ROOT

SERVER = BUILD_DIR / "bin" / "tessel-mcp-server"

# Only turns a hang into a failure; no case asserts anything about time.
HANG_GUARD_SECONDS = 120
MIB = 1 << 20
# What the cases add to the least ceiling of `--version`: below one 8 MiB thread stack, then a few stacks.
MARGINS_MIB = [2, 6, 12, 24, 48, 96]
# The server's margins go a mebibyte at a time through the span where its request trees are built: a refused
# allocation there unwinding through a JSON tree (whose destructor, left to the library, allocates) used to end
# it with SIGABRT, at a few margins of that span that differ from machine to machine; then a few stacks more.
SERVER_MARGINS_MIB = list(range(1, 49)) + [64, 96]
# `vantrel-cli build` of a small tree of every language needs its parse workers' stacks: its margins go a mebibyte at a time from
# below the least ceiling under which it builds to above it, through its start-up, the tree's walk and the save.
BUILD_MARGINS_MIB = list(range(-24, 25))
# The ceiling under which a query of a small graph must answer on any machine of this kind.
ANSWER_CEILING = 1_200_000_000


def prlimit_or_skip():
    path = shutil.which("prlimit")
    if path is None:
        pytest.skip("prlimit (util-linux) is not on this machine")
    return path


def on_one_cpu():
    """Confines the calling process to the first CPU it may run on, so that its pools size themselves to one."""
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})


def run_limited(limit, *argv, program=CLI, stdin=None, before=None):
    try:
        return subprocess.run([prlimit_or_skip(), f"--as={limit}", "--", str(program), *map(str, argv)],
                              input=stdin, capture_output=True, text=True, timeout=HANG_GUARD_SECONDS,
                              preexec_fn=before)
    except subprocess.TimeoutExpired:
        pytest.fail(f"{program.name} {' '.join(map(str, argv))} under --as={limit} did not end")


def least_version_ceiling(program):
    """The least address-space ceiling, to a mebibyte, under which `program --version` answers."""
    low, high = 1, 4096  # in MiB: nothing answers under 1 MiB; 4 GiB is far above what it needs
    if run_limited(high * MIB, "--version", program=program).returncode != 0:
        pytest.fail(f"{program.name} --version does not answer even under a 4 GiB ceiling")
    while low < high:
        middle = (low + high) // 2
        if run_limited(middle * MIB, "--version", program=program).returncode == 0:
            high = middle
        else:
            low = middle + 1
    return high * MIB


@pytest.fixture(scope="module")
def least_ceiling():
    return least_version_ceiling(CLI)


@pytest.fixture(scope="module")
def least_server_ceiling():
    return least_version_ceiling(SERVER)


def check_answer_or_clean_error(run, limit):
    assert run.returncode >= 0, f"killed by signal {-run.returncode} under --as={limit}: {run.stderr}"
    assert run.returncode in (0, 1), f"exit status {run.returncode} under --as={limit}: {run.stderr}"
    if run.returncode == 0:
        assert json.loads(run.stdout)["rows"] == [[1]], run.stdout
    else:
        assert run.stderr.startswith("error: "), run.stderr
        assert run.stderr.count("\n") == 1, run.stderr


@pytest.mark.parametrize("margin_mib", MARGINS_MIB)
def test_query_answers_or_fails_cleanly_when_threads_are_refused(shop_graph, least_ceiling, margin_mib):
    limit = least_ceiling + margin_mib * MIB
    run = run_limited(limit, "query", "-g", shop_graph, "--format", "json", "RETURN 1")
    check_answer_or_clean_error(run, limit)


def small_tree(root):
    """A file of each language the builder reads, with the files that take its other roads: a C file whose
    preprocessor branches make the reader read copies of it, a file the grammar rejects and a file of a
    mebibyte."""
    shutil.copytree(REPO_ROOT / "tests" / "fixtures" / "grammars", root)
    (root / "m.py").write_text("def f():\n    return g()\n\ndef g():\n    return 1\n")
    (root / "n.py").write_text("import m\n\nclass C:\n    def h(self):\n        return m.f()\n")
    (root / "branches.c").write_text("#ifdef WIDE\nint f(long x) {\n#else\nint f(int x) {\n#endif\n  return (int)x;\n}\n")
    (root / "broken.py").write_text("def (:\n  ))) class\n")
    line = "VALUE = '" + "x" * 60 + "'\n"
    (root / "large_data.py").write_text(line * (MIB // len(line) + 1))
    return root


def least_build_ceiling(tree, output, before=None):
    """The least address-space ceiling, to a mebibyte, under which `vantrel-cli build` of `tree` succeeds."""
    low, high = 1, 4096
    if run_limited(high * MIB, "build", tree, "--output", output, before=before).returncode != 0:
        pytest.fail("vantrel-cli build does not succeed even under a 4 GiB ceiling")
    while low < high:
        middle = (low + high) // 2
        if run_limited(middle * MIB, "build", tree, "--output", output, before=before).returncode == 0:
            high = middle
        else:
            low = middle + 1
    return high * MIB


@pytest.fixture(scope="module")
def build_ceiling(tmp_path_factory):
    scratch = tmp_path_factory.mktemp("build_ceiling")
    tree = small_tree(scratch / "tree")
    return tree, least_build_ceiling(tree, scratch / "probe.tsl")


@pytest.fixture(scope="module")
def one_cpu_build_ceiling(build_ceiling, tmp_path_factory):
    tree, _ = build_ceiling
    return tree, least_build_ceiling(tree, tmp_path_factory.mktemp("one_cpu") / "probe.tsl", before=on_one_cpu)


def check_build_under_ceiling(tree, limit, output, before=None):
    # Where the ceiling lands decides which allocation or thread start is refused, so only this holds on every
    # run: no signal, and the build either saved its graph or ended with its own error line, out of memory or
    # a worker thread it could not start.
    run = run_limited(limit, "build", tree, "--output", output, before=before)
    assert run.returncode >= 0, f"killed by signal {-run.returncode} under --as={limit}: {run.stderr}"
    assert run.returncode in (0, 1), f"exit status {run.returncode} under --as={limit}: {run.stderr}"
    if run.returncode == 0:
        assert output.exists(), run.stderr
    else:
        assert run.stderr.startswith("error: ") and run.stderr.count("\n") == 1, run.stderr
        assert "out of memory" in run.stderr or "thread" in run.stderr, run.stderr


@pytest.mark.parametrize("margin_mib", BUILD_MARGINS_MIB)
def test_build_succeeds_or_fails_cleanly_under_a_ceiling_near_its_least(tmp_path, build_ceiling, margin_mib):
    tree, least = build_ceiling
    check_build_under_ceiling(tree, least + margin_mib * MIB, tmp_path / "g.tsl")


@pytest.mark.parametrize("margin_mib", BUILD_MARGINS_MIB)
def test_build_on_one_cpu_succeeds_or_fails_cleanly_under_a_ceiling_near_its_least(tmp_path, one_cpu_build_ceiling,
                                                                                     margin_mib):
    # Confined to one CPU the pools size themselves to it, so the least ceiling and the refusals near it differ.
    tree, least = one_cpu_build_ceiling
    check_build_under_ceiling(tree, least + margin_mib * MIB, tmp_path / "g.tsl", before=on_one_cpu)


def test_query_answers_under_a_ceiling_of_1_2_gb(shop_graph):
    run = run_limited(ANSWER_CEILING, "query", "-g", shop_graph, "--format", "json", "RETURN 1")
    assert run.returncode == 0, run.stderr
    assert json.loads(run.stdout)["rows"] == [[1]]


# initialize, then a query; the input closes after them, which ends the server once it has answered.
SERVER_REQUESTS = "".join(json.dumps(message) + "\n" for message in [
    {"jsonrpc": "2.0", "id": 1, "method": "initialize",
     "params": {"protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "limits", "version": "1"}}},
    {"jsonrpc": "2.0", "method": "notifications/initialized"},
    {"jsonrpc": "2.0", "id": 2, "method": "tools/call",
     "params": {"name": "cypher_query", "arguments": {"query": "RETURN 1 AS one"}}},
])


@pytest.mark.parametrize("margin_mib", SERVER_MARGINS_MIB)
def test_server_answers_or_fails_cleanly_when_threads_are_refused(shop_graph, least_server_ceiling, margin_mib):
    limit = least_server_ceiling + margin_mib * MIB
    run = run_limited(limit, "--graph", shop_graph, program=SERVER, stdin=SERVER_REQUESTS)
    assert run.returncode >= 0, f"killed by signal {-run.returncode} under --as={limit}: {run.stderr}"
    answers = {message.get("id"): message for message in map(json.loads, run.stdout.splitlines())}
    if answers:
        assert run.returncode == 0, run.stderr
        assert set(answers) == {1, 2}, f"a request went unanswered under --as={limit}: {answers}"
        assert "result" in answers[1], answers[1]
        query = answers[2]
        if "result" in query:
            assert query["result"]["structuredContent"]["rows"] == [[1]], query
        else:
            assert query["error"]["message"].startswith("internal error: "), query
    else:
        assert run.returncode == 1, f"exit status {run.returncode} under --as={limit}: {run.stderr}"
        assert run.stderr.splitlines()[-1].startswith("error: "), run.stderr


def test_server_answers_under_a_ceiling_of_1_6_gb(shop_graph):
    run = run_limited(1_600_000_000, "--graph", shop_graph, program=SERVER, stdin=SERVER_REQUESTS)
    assert run.returncode == 0, run.stderr
    answers = {message.get("id"): message for message in map(json.loads, run.stdout.splitlines())}
    assert answers[2]["result"]["structuredContent"]["rows"] == [[1]], answers
