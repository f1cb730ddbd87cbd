"""`vantrel-cli query` under a ceiling on its address space (`prlimit --as`).

Every thread the command starts takes its stack from the address space, so a low ceiling refuses threads
while the process itself still fits. A command run under such a ceiling must answer (doing the work on the
threads it got, the calling thread at the least) or fail with its own error line and exit status 1; it must
never die of a signal or hang.

The ceilings are computed on the machine under test: the least one under which `vantrel-cli --version`
answers is what the program needs before it starts any thread, and the cases add a little to it, from less
than one thread's stack upward.
"""

import json
import shutil
import subprocess

import pytest

from conftest import CLI

# Only turns a hang into a failure; no case asserts anything about time.
HANG_GUARD_SECONDS = 120
MIB = 1 << 20
# What the cases add to the least ceiling of `--version`: below one 8 MiB thread stack, then a few stacks.
MARGINS_MIB = [2, 6, 12, 24, 48, 96]
# The ceiling under which a query of a small graph must answer on any machine of this kind.
ANSWER_CEILING = 1_200_000_000


def prlimit_or_skip():
    path = shutil.which("prlimit")
    if path is None:
        pytest.skip("prlimit (util-linux) is not on this machine")
    return path


def run_limited(limit, *argv):
    try:
        return subprocess.run([prlimit_or_skip(), f"--as={limit}", "--", str(CLI), *map(str, argv)],
                              capture_output=True, text=True, timeout=HANG_GUARD_SECONDS)
    except subprocess.TimeoutExpired:
        pytest.fail(f"vantrel-cli {' '.join(map(str, argv))} under --as={limit} did not end")


@pytest.fixture(scope="module")
def least_ceiling():
    """The least address-space ceiling, to a mebibyte, under which `vantrel-cli --version` answers."""
    low, high = 1, 4096  # in MiB: nothing answers under 1 MiB; 4 GiB is far above what it needs
    if run_limited(high * MIB, "--version").returncode != 0:
        pytest.fail("vantrel-cli --version does not answer even under a 4 GiB ceiling")
    while low < high:
        middle = (low + high) // 2
        if run_limited(middle * MIB, "--version").returncode == 0:
            high = middle
        else:
            low = middle + 1
    return high * MIB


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


def test_query_answers_under_a_ceiling_of_1_2_gb(shop_graph):
    run = run_limited(ANSWER_CEILING, "query", "-g", shop_graph, "--format", "json", "RETURN 1")
    assert run.returncode == 0, run.stderr
    assert json.loads(run.stdout)["rows"] == [[1]]
