"""The `vantrel` and `vantrel-mcp` commands of the installed package.

Every command's behaviour lives in the extension, which also prints help, versions and usage errors and ends the
process for them. These wrappers hand it the arguments after the program name and end a failed command as the
standalone program does: "error: <message and causes>" on standard error and a non-zero exit status.
"""

import json
import os
import signal
import sys

from . import vantrel as _native

FAILURE_STATUS = 1
# `query --require-fresh` promises this status for a graph that is not provably fresh. The extension raises that
# refusal as it raises every failure, so its fixed opening words are what set it apart.
STALE_GRAPH_STATUS = 3
STALE_GRAPH_REFUSAL = "--require-fresh: refusing to query "

# What `vantrel-mcp` reports while the extension holds no MCP server.
MCP_SERVER_MISSING = "the MCP server is not available: this build has no MCP server"


def _run_as_program(entry, arguments):
    # The command runs in native code with the interpreter lock released, where Python's own handlers never get
    # a turn: Ctrl-C and a closed output pipe end the process as they end the standalone program, instead of
    # being noticed only after the whole command has run.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    try:
        entry(arguments)
    except RuntimeError as error:
        message = str(error)
        print(f"error: {message}", file=sys.stderr, flush=True)
        return STALE_GRAPH_STATUS if message.startswith(STALE_GRAPH_REFUSAL) else FAILURE_STATUS
    return 0


def run_vantrel():
    """The `vantrel` command line."""
    return _run_as_program(_native._run_cli, sys.argv[1:])


def mcp_respawn_command():
    """The command that starts another `vantrel-mcp` with this interpreter; the server's self-test runs it.

    The running process is the interpreter, not the server, so the server cannot start a copy of itself from its
    own executable. `-P` keeps the working directory off the module path, so that a `vantrel` folder there cannot
    stand in for the installed package.
    """
    code = "import sys; from vantrel._console_scripts import run_vantrel_mcp; sys.exit(run_vantrel_mcp())"
    return [sys.executable, "-P", "-c", code]


def run_vantrel_mcp():
    """The `vantrel-mcp` server."""
    serve = getattr(_native, "_run_mcp_server", None)
    if serve is None:
        print(f"error: {MCP_SERVER_MISSING}", file=sys.stderr, flush=True)
        return FAILURE_STATUS
    # A respawn command the user set wins.
    os.environ.setdefault("TESSEL_MCP_RESPAWN", json.dumps(mcp_respawn_command()))
    return _run_as_program(serve, sys.argv[1:])
