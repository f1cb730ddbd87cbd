"""What the hostile-input benchmarks share: a child under an address-space limit, waited for with its own peak
resident memory (wait4 on exactly that child) and killed past a wall limit, and the code graph they all start
from, built with `vantrel-cli build` as a user would."""
import os
import resource
import subprocess
import time


def address_space_limit(limit_bytes):
    """A `preexec_fn` that puts the child under `limit_bytes` of address space, so that a case without bounds
    fails inside it instead of taking the machine."""
    def apply():
        resource.setrlimit(resource.RLIMIT_AS, (limit_bytes, limit_bytes))
    return apply


def wait_measured(pid, started, wall_limit):
    """Waits for child `pid`, killing it once `wall_limit` seconds have passed since `started` (monotonic).
    Answers how it ended ("exit N", "signal N" or "killed at wall limit"), its peak resident MB and its wall
    time in seconds."""
    killed = False
    while True:
        waited, status, usage = os.wait4(pid, os.WNOHANG)
        if waited == pid:
            break
        if time.monotonic() - started > wall_limit and not killed:
            os.kill(pid, 9)
            killed = True
        time.sleep(0.01)
    wall = time.monotonic() - started
    if killed:
        ending = "killed at wall limit"
    elif os.WIFSIGNALED(status):
        ending = "signal %d" % os.WTERMSIG(status)
    else:
        ending = "exit %d" % os.WEXITSTATUS(status)
    return ending, usage.ru_maxrss / 1024.0, wall


def build_graph(cli, source, graph):
    """Builds the code graph of `source` into `graph` and says how long it took and how large it is."""
    started = time.monotonic()
    subprocess.run([cli, "build", source, "--output", graph], check=True, stdout=subprocess.DEVNULL)
    print(f"built {graph} from {source} in {time.monotonic() - started:.1f} s "
          f"({os.path.getsize(graph) / 1e6:.1f} MB)")


def initialize_request(request_id, client_name):
    """The MCP `initialize` request of a client named `client_name`."""
    return {"jsonrpc": "2.0", "id": request_id, "method": "initialize",
            "params": {"protocolVersion": "2025-06-18", "capabilities": {},
                       "clientInfo": {"name": client_name, "version": "1"}}}
