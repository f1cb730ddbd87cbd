"""Ctrl-C during `vantrel.build()`: the call ends with KeyboardInterrupt, whatever stage the build is at, and
leaves no graph file behind, neither at `save_to` nor as a hand-off file in the temporary directory."""

import os
import signal
import subprocess
import sys

import pytest

from conftest import PYTHON_TREE

# A real source tree of a few thousand files: its parse runs long after the walk has announced it.
SOURCE_TREE = f"/usr/lib/python{sys.version_info.major}.{sys.version_info.minor}"

# A process started in the background by a non-interactive shell (a CI runner, `make test &`) inherits SIGINT
# ignored, and Python then installs no handler of its own: the child puts Python's handler back, as an
# interactive session has it.
CHILD = (
    "import signal, sys, vantrel\n"
    "signal.signal(signal.SIGINT, signal.default_int_handler)\n"
    "try:\n"
    "    vantrel.build(sys.argv[1], save_to=sys.argv[2] or None, verbose=True)\n"
    "except KeyboardInterrupt:\n"
    "    sys.exit(42)\n"
)


@pytest.mark.parametrize("saved", [True, False], ids=["save_to", "hand_off"])
def test_ctrl_c_during_a_build_raises_keyboard_interrupt_and_leaves_no_file(tmp_path, saved):
    scratch = tmp_path / "tmp"
    scratch.mkdir()
    out = tmp_path / "out.tsl"
    env = dict(os.environ, PYTHONPATH=str(PYTHON_TREE), TMPDIR=str(scratch))
    child = subprocess.Popen([sys.executable, "-c", CHILD, SOURCE_TREE, str(out) if saved else ""],
                             stderr=subprocess.PIPE, text=True, env=env)
    try:
        said = []
        # The walk names the files it found just before the parse starts on them.
        for line in child.stderr:
            said.append(line)
            if line.startswith("  Found "):
                break
        assert said and said[-1].startswith("  Found "), "".join(said)
        child.send_signal(signal.SIGINT)
        rest = child.stderr.read()
        assert child.wait(timeout=300) == 42, "".join(said) + rest
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert "tessel" not in rest, rest
    assert not out.exists()
    assert list(scratch.iterdir()) == []
