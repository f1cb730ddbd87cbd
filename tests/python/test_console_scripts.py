"""The console-script wrappers around the extension's entries, driven with stand-in entries in this process.

The installed commands themselves are compared with the standalone program in test_wheel_install.py; these cases
reach what that comparison cannot: the signal handling the native call runs under, which exceptions the wrappers
leave alone, and the self-test's respawn setting of an MCP server the extension may not hold yet.
"""

import json
import os
import signal
import sys
import types

import pytest

from vantrel import _console_scripts


@pytest.fixture
def restored_signals():
    saved = {number: signal.getsignal(number) for number in (signal.SIGINT, signal.SIGPIPE)}
    yield
    for number, handler in saved.items():
        signal.signal(number, handler)


def stand_in_native(monkeypatch, **entries):
    monkeypatch.setattr(_console_scripts, "_native", types.SimpleNamespace(**entries))


def test_native_call_runs_under_the_default_interrupt_and_pipe_handling(monkeypatch, restored_signals):
    # With Python's own SIGINT handler in place, Ctrl-C would wait for the whole native command to finish.
    seen = []
    stand_in_native(monkeypatch, _run_cli=lambda arguments: seen.append(
        (arguments, signal.getsignal(signal.SIGINT), signal.getsignal(signal.SIGPIPE))))
    monkeypatch.setattr(sys, "argv", ["/venv/bin/vantrel", "query", "RETURN 1"])
    assert _console_scripts.run_vantrel() == 0
    assert seen == [(["query", "RETURN 1"], signal.SIG_DFL, signal.SIG_DFL)]


@pytest.mark.parametrize(
    "raised, status, stderr",
    [
        (RuntimeError("failed to save: disk full"), 1, "error: failed to save: disk full\n"),
        (RuntimeError("--require-fresh: refusing to query g.tsl \u2014 graph is stale: source changed"), 3,
         "error: --require-fresh: refusing to query g.tsl \u2014 graph is stale: source changed\n"),
        # Only the command's own failure is formatted; an argument fault or a broken invariant keeps its traceback.
        (TypeError("argv must be a list"), TypeError, ""),
        (MemoryError(), MemoryError, ""),
    ],
    ids=["failure", "stale_refusal", "type_error", "memory_error"],
)
def test_failures_end_with_the_standalone_programs_line_and_status(monkeypatch, capsys, restored_signals, raised,
                                                                   status, stderr):
    def failing(arguments):
        raise raised

    stand_in_native(monkeypatch, _run_cli=failing)
    monkeypatch.setattr(sys, "argv", ["vantrel", "build"])
    if isinstance(status, int):
        assert _console_scripts.run_vantrel() == status
    else:
        with pytest.raises(status):
            _console_scripts.run_vantrel()
    assert capsys.readouterr() == ("", stderr)


@pytest.mark.parametrize("preset", [None, '["/opt/bin/vantrel-mcp"]'], ids=["unset", "set_by_user"])
def test_mcp_server_gets_the_respawn_command_unless_the_user_set_one(monkeypatch, restored_signals, preset):
    seen = []
    stand_in_native(monkeypatch, _run_mcp_server=lambda arguments: seen.append(
        (arguments, json.loads(os.environ["TESSEL_MCP_RESPAWN"]))))
    # Set first in either case, so that monkeypatch also removes the value the wrapper sets in this process.
    monkeypatch.setenv("TESSEL_MCP_RESPAWN", preset or "")
    if preset is None:
        monkeypatch.delenv("TESSEL_MCP_RESPAWN")
    monkeypatch.setattr(sys, "argv", ["vantrel-mcp", "--stdio"])
    assert _console_scripts.run_vantrel_mcp() == 0
    expected = _console_scripts.mcp_respawn_command() if preset is None else json.loads(preset)
    assert seen == [(["--stdio"], expected)]


def test_mcp_command_without_a_server_says_what_is_missing(monkeypatch, capsys):
    stand_in_native(monkeypatch)
    monkeypatch.setattr(sys, "argv", ["vantrel-mcp", "--help"])
    assert _console_scripts.run_vantrel_mcp() == 1
    assert capsys.readouterr() == ("", "error: the MCP server is not available: this build has no MCP server\n")
