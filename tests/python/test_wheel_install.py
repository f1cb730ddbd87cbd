"""The installable package: a wheel built from this checkout, installed into a fresh virtual environment.

The wheel is built offline with the system's pip and setuptools, reusing the build directory the other tests use
(VANTREL_BUILD_DIR) instead of a second CMake build, and installed into a virtual environment that sees the
system's site-packages but not the build tree. Everything after that runs from the environment: its `vantrel`
command must answer as the standalone `vantrel-cli` program does, byte for byte and status for status, and the
graph it builds must hold the functions Python's own `ast` finds in the fixture.
"""

import ast
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import sysconfig
import zipfile

import pytest

from conftest import BUILD_DIR, CLI, REPO_ROOT, SHOP, query_graph

# The graph each working directory holds, a query of its function names, and what `vantrel-mcp` says while the
# extension holds no MCP server.
GRAPH = "graph.tsl"
FUNCTION_NAMES = "MATCH (f:Function) RETURN f.name ORDER BY f.name"
MCP_MISSING = "error: the MCP server is not available: this build has no MCP server\n"
# The one release version the package, the extension, the command line and both MCP servers report.
RELEASE_VERSION = (REPO_ROOT / "VERSION").read_text().strip()
# Ninja's step counter, one line per step, as pip -v shows the package build's output.
STEP_COUNTER = re.compile(r"^ *\[\d+/\d+\] ", re.MULTILINE)


pytestmark = [pytest.mark.long_running]


def child_environment(**extra):
    """The caller's environment without what would let a child import the build tree instead of the install."""
    env = {name: value for name, value in os.environ.items() if name not in ("PYTHONPATH", "PYTHONHOME")}
    env.update(extra)
    return env


def run(command, cwd, timeout=300, **options):
    options.setdefault("capture_output", True)
    return subprocess.run(
        [str(part) for part in command],
        cwd=cwd,
        env=child_environment(),
        stdin=subprocess.DEVNULL,
        text=True,
        timeout=timeout,
        **options,
    )


def build_wheel(dist, build_dir, cwd, **extra_env):
    """Builds the wheel of this checkout into `dist` offline, with its CMake build in `build_dir` (verbose, so
    that a failure shows the build's own output)."""
    return subprocess.run(
        [sys.executable, "-m", "pip", "wheel", "-v", "--no-build-isolation", "--no-deps", "--no-index",
         "--no-cache-dir", "--wheel-dir", str(dist), str(REPO_ROOT)],
        env=child_environment(VANTREL_BUILD_DIR=str(build_dir), **extra_env),
        cwd=cwd,
        stdin=subprocess.DEVNULL,
        capture_output=True,
        text=True,
        timeout=3600,
    )


class Installed:
    def __init__(self, wheel, venv, build_output):
        self.wheel = wheel
        self.bin = venv / "bin"
        self.python = self.bin / "python"
        # What pip -v showed of the package build.
        self.build_output = build_output


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    root = tmp_path_factory.mktemp("wheel")
    dist = root / "dist"
    # The build copies the type stub beside the extension; without its copy, the package build has a step to run
    # and to count, however up to date the rest of the directory is.
    (BUILD_DIR / "python" / "vantrel" / "__init__.pyi").unlink(missing_ok=True)
    build = build_wheel(dist, BUILD_DIR, cwd=root)
    assert build.returncode == 0, build.stdout + build.stderr
    wheels = list(dist.glob("*.whl"))
    assert len(wheels) == 1, wheels

    venv = root / "venv"
    # The system's pip, visible through the system site-packages, installs into the environment.
    created = run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip", venv], cwd=root)
    assert created.returncode == 0, created.stderr
    install = run([venv / "bin" / "python", "-m", "pip", "install", "--no-index", "--no-deps", "--no-cache-dir",
                   wheels[0]], cwd=root)
    assert install.returncode == 0, install.stdout + install.stderr
    return Installed(wheels[0], venv, build.stdout + build.stderr)


FOREIGN_CACHES = [
    ("other_checkout", "CMAKE_HOME_DIRECTORY:INTERNAL={other}\n", "was configured from {other}, not from"),
    ("no_source_recorded", "CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\n", "was configured from an unknown source tree"),
    ("removed_checkout", "CMAKE_HOME_DIRECTORY:INTERNAL={other}/removed\n", "was configured from {other}/removed, not from"),
]


@pytest.mark.parametrize("cache, message", [case[1:] for case in FOREIGN_CACHES],
                         ids=[case[0] for case in FOREIGN_CACHES])
def test_package_build_refuses_a_build_directory_of_another_checkout(tmp_path, cache, message):
    other = tmp_path / "other-checkout"
    other.mkdir()
    foreign = tmp_path / "foreign-build"
    foreign.mkdir()
    (foreign / "CMakeCache.txt").write_text(cache.format(other=other))
    built = build_wheel(tmp_path / "dist", foreign, cwd=tmp_path)
    assert built.returncode != 0
    assert message.format(other=other) in built.stdout + built.stderr
    assert list((tmp_path / "dist").glob("*.whl")) == []
    assert sorted(path.name for path in foreign.iterdir()) == ["CMakeCache.txt"]


def test_package_build_accepts_this_checkout_reached_through_a_link(tmp_path):
    link = tmp_path / "checkout-link"
    link.symlink_to(REPO_ROOT)
    build_dir = tmp_path / "build"
    build_dir.mkdir()
    (build_dir / "CMakeCache.txt").write_text(f"CMAKE_HOME_DIRECTORY:INTERNAL={link}\n")
    built = build_wheel(tmp_path / "dist", build_dir, cwd=tmp_path)
    output = built.stdout + built.stderr
    # Past the check, the build itself fails on a directory that holds nothing but its cache.
    assert "was configured from" not in output
    assert f"cmake --build {build_dir} --target vantrel_extension failed" in output, output


# A stand-in `cmake` first on PATH: it records each call with the compiler cache settings it was given, and for
# `--build` puts the extension the real build made where the package build looks for it.
RECORDING_CMAKE = """#!/usr/bin/python3
import json, os, shutil, sys
with open(os.environ["CMAKE_CALLS"], "a") as calls:
    ccache = {name: value for name, value in os.environ.items() if name.startswith("CCACHE_")}
    calls.write(json.dumps({"arguments": sys.argv[1:], "ccache": ccache}) + "\\n")
if sys.argv[1] == "--build":
    built = os.path.join(sys.argv[2], "python", "vantrel", os.path.basename(os.environ["BUILT_EXTENSION"]))
    os.makedirs(os.path.dirname(built), exist_ok=True)
    shutil.copyfile(os.environ["BUILT_EXTENSION"], built)
"""


def makefile_ccache_settings():
    """The compiler cache settings the Makefile's recipes run with, read from make itself."""
    shown = subprocess.run(
        ["make", "-s", "--no-print-directory", "-C", str(REPO_ROOT),
         "--eval=show-ccache-settings: ; @env | grep ^CCACHE_ | sort", "show-ccache-settings"],
        env=child_environment(), capture_output=True, text=True, timeout=60)
    assert shown.returncode == 0, shown.stderr
    return dict(line.split("=", 1) for line in shown.stdout.splitlines())


def test_package_build_reuses_a_build_of_this_checkout_with_the_makefile_cache_settings(tmp_path, monkeypatch):
    # Settings the caller has (`make test` exports the Makefile's) would reach the build without the package
    # build giving them.
    for name in [name for name in os.environ if name.startswith("CCACHE_")]:
        monkeypatch.delenv(name)
    [extension] = (BUILD_DIR / "python" / "vantrel").glob("vantrel" + sysconfig.get_config_var("EXT_SUFFIX"))
    tools = tmp_path / "tools"
    tools.mkdir()
    (tools / "cmake").write_text(RECORDING_CMAKE)
    (tools / "cmake").chmod(0o755)
    build_dir = tmp_path / "configured"
    build_dir.mkdir()
    (build_dir / "CMakeCache.txt").write_text(f"CMAKE_HOME_DIRECTORY:INTERNAL={REPO_ROOT}\n")
    calls = tmp_path / "cmake-calls.jsonl"

    built = build_wheel(tmp_path / "dist", build_dir, cwd=tmp_path, PATH=f"{tools}:{os.environ['PATH']}",
                        CMAKE_CALLS=str(calls), BUILT_EXTENSION=str(extension))
    assert built.returncode == 0, built.stdout + built.stderr
    # No second configuration of a configured directory, and only the extension's target is built.
    recorded = [json.loads(line) for line in calls.read_text().splitlines()]
    assert [call["arguments"] for call in recorded] == [["--build", str(build_dir), "--target", "vantrel_extension"]]
    settings = makefile_ccache_settings()
    assert {"CCACHE_BASEDIR", "CCACHE_NOHASHDIR"} <= settings.keys()
    assert recorded[0]["ccache"] == settings
    [wheel] = (tmp_path / "dist").glob("*.whl")
    with zipfile.ZipFile(wheel) as packed:
        assert "vantrel/" + extension.name in packed.namelist()


def environment_answer(installed, code, cwd):
    """What `code`, run by the environment's interpreter in `cwd`, prints as JSON."""
    probe = run([installed.python, "-c", code], cwd=cwd)
    assert probe.returncode == 0, probe.stderr
    return json.loads(probe.stdout)


def fixture_function_names():
    names = []
    for path in SHOP.rglob("*.py"):
        for node in ast.walk(ast.parse(path.read_text(), str(path))):
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
                names.append(node.name)
    return sorted(names)


def test_wheel_holds_both_packages_the_stub_the_extension_and_the_commands(installed):
    expected = {
        path.relative_to(REPO_ROOT / "python").as_posix()
        for package in ("vantrel", "tessel")
        for path in (REPO_ROOT / "python" / package).iterdir()
        if path.suffix in (".py", ".pyi") or path.name == "py.typed"
    }
    expected.add("vantrel/vantrel" + sysconfig.get_config_var("EXT_SUFFIX"))
    assert "vantrel/__init__.pyi" in expected

    with zipfile.ZipFile(installed.wheel) as wheel:
        names = wheel.namelist()
        entry_points = next(name for name in names if name.endswith(".dist-info/entry_points.txt"))
        scripts = wheel.read(entry_points).decode()
    assert {name for name in names if ".dist-info/" not in name} == expected
    assert "vantrel = vantrel._console_scripts:run_vantrel\n" in scripts
    assert "vantrel-mcp = vantrel._console_scripts:run_vantrel_mcp\n" in scripts


def test_environment_imports_the_installed_package_at_the_extension_version(installed, tmp_path):
    distribution_version, module_version, extension, stand_in = environment_answer(
        installed,
        "import importlib.metadata, json, tessel, vantrel\n"
        "print(json.dumps([importlib.metadata.version('vantrel'), vantrel.__version__,"
        " vantrel.vantrel.__file__, tessel.__file__]))",
        tmp_path,
    )
    assert distribution_version == module_version == RELEASE_VERSION
    site_packages = installed.bin.parent.resolve()
    for module_file in (extension, stand_in):
        assert pathlib.Path(module_file).resolve().is_relative_to(site_packages), module_file


def test_package_build_shows_the_build_step_counter(installed):
    assert STEP_COUNTER.search(installed.build_output), installed.build_output


# Each program that reports a version, and the name it prints before it.
VERSION_REPORTS = [
    ("command_line", lambda installed: installed.bin / "vantrel", "vantrel"),
    ("mcp_server", lambda installed: installed.bin / "vantrel-mcp", "vantrel-mcp"),
    ("plain_graph_server", lambda installed: BUILD_DIR / "bin" / "tessel-mcp-server", "tessel-mcp-server"),
]


@pytest.mark.parametrize("program, name", [case[1:] for case in VERSION_REPORTS],
                         ids=[case[0] for case in VERSION_REPORTS])
def test_every_program_reports_the_release_version(installed, tmp_path, program, name):
    reported = run([program(installed), "--version"], cwd=tmp_path)
    assert (reported.returncode, reported.stdout, reported.stderr) == (0, f"{name} {RELEASE_VERSION}\n", "")


def prepare(work, scenario):
    """A fresh working directory: empty, with a copy of the shop tree, with its graph, or with a stale graph."""
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir()
    if scenario == "empty":
        return
    shutil.copytree(SHOP, work / "shop")
    if scenario == "tree":
        return
    built = run([CLI, "build", "shop", "--output", GRAPH], cwd=work)
    assert built.returncode == 0, built.stderr
    if scenario == "stale":
        with open(work / "shop" / "shop" / "cart.py", "a") as source:
            source.write("\nSTALE = True\n")


COMMANDS = [
    ("version", "empty", ["--version"], 0),
    ("help", "empty", ["--help"], 0),
    ("no_command", "empty", [], 2),
    ("unknown_command", "empty", ["frobnicate"], 2),
    ("build", "tree", ["build", "shop", "--output", GRAPH], 0),
    ("status", "built", ["status", "--output", GRAPH], 0),
    ("query", "built", ["query", "-g", GRAPH, "MATCH (f:Function) RETURN f.qualified_name ORDER BY f.qualified_name"],
     0),
    ("stale_query_warns", "stale", ["query", "-g", GRAPH, "RETURN 1 AS one"], 0),
    ("missing_graph", "empty", ["query", "-g", GRAPH, "RETURN 1"], 1),
    ("stale_graph_refused", "stale", ["query", "--require-fresh", "-g", GRAPH, "RETURN 1"], 3),
]


@pytest.mark.parametrize("scenario, arguments, status", [case[1:] for case in COMMANDS],
                         ids=[case[0] for case in COMMANDS])
def test_console_command_answers_as_the_standalone_program(installed, tmp_path, scenario, arguments, status):
    # Both run in the same directory, prepared afresh, so that absolute paths in their output agree.
    work = tmp_path / "work"
    prepare(work, scenario)
    console = run([installed.bin / "vantrel", *arguments], cwd=work)
    prepare(work, scenario)
    standalone = run([CLI, *arguments], cwd=work)
    assert standalone.returncode == status, standalone.stderr
    assert (console.returncode, console.stdout, console.stderr) == (
        standalone.returncode, standalone.stdout, standalone.stderr)


def test_console_build_then_query_finds_the_fixture_functions(installed, tmp_path):
    prepare(tmp_path / "work", "tree")
    built = run([installed.bin / "vantrel", "build", "shop", "--output", GRAPH], cwd=tmp_path / "work")
    assert built.returncode == 0, built.stderr
    queried = run([installed.bin / "vantrel", "query", "-g", GRAPH, "--format", "json", FUNCTION_NAMES],
                  cwd=tmp_path / "work")
    assert queried.returncode == 0, queried.stderr
    rows = json.loads(queried.stdout)["rows"]
    assert [name for (name,) in rows] == fixture_function_names()


def test_python_build_from_the_environment_returns_the_stand_in_graph(installed, tmp_path):
    prepare(tmp_path / "work", "tree")
    module, path, functions = environment_answer(
        installed,
        "import json, vantrel\n"
        "graph = vantrel.build('shop', save_to='saved.tsl')\n"
        "print(json.dumps([type(graph).__module__, graph.path, graph.node_type_counts.get('Function')]))",
        tmp_path / "work",
    )
    assert module == "tessel._graph"
    assert path == "saved.tsl" and (tmp_path / "work" / "saved.tsl").is_file()
    assert functions == len(fixture_function_names())


def test_closed_output_pipe_ends_the_command_as_it_ends_the_standalone_program(installed, tmp_path):
    # Python ignores SIGPIPE for itself; the console command must not, or a reader that stops early (`| head`)
    # would leave the command writing into a broken pipe.
    work = tmp_path / "work"
    prepare(work, "built")
    statuses = []
    for program in (installed.bin / "vantrel", CLI):
        reader, writer = os.pipe()
        os.close(reader)
        try:
            ended = run([program, "query", "-g", GRAPH, FUNCTION_NAMES], cwd=work, capture_output=False,
                        stdout=writer, stderr=subprocess.DEVNULL)
        finally:
            os.close(writer)
        statuses.append(ended.returncode)
    assert statuses == [-signal.SIGPIPE, -signal.SIGPIPE]


SELFTESTS = [
    ("saved_graph", "built", ["--graph", GRAPH]),
    ("source_root", "tree", ["--source-root", "shop"]),
]


@pytest.mark.parametrize("scenario, arguments", [case[1:] for case in SELFTESTS], ids=[case[0] for case in SELFTESTS])
def test_mcp_selftest_passes_from_the_environment(installed, tmp_path, scenario, arguments):
    # The self-test starts a second server through the respawn command the installed command sets, and talks to
    # it over MCP: it passes only when the installed package can serve.
    work = tmp_path / "work"
    prepare(work, scenario)
    checked = run([installed.bin / "vantrel-mcp", "--selftest", *arguments], cwd=work)
    assert checked.returncode == 0, checked.stdout + checked.stderr
    assert checked.stdout.endswith("Selftest PASSED — the server is configured correctly.\n"), checked.stdout
    if scenario == "built":
        [[nodes]] = query_graph(work / GRAPH, "MATCH (n) RETURN count(n)")
        assert f"  ✓ graph hydrates: MATCH (n) RETURN count(n) → {nodes} node(s)\n" in checked.stdout, checked.stdout


def test_mcp_command_and_its_respawn_command_answer_alike(installed, tmp_path):
    server_built, respawn = environment_answer(
        installed,
        "import json, vantrel\n"
        "from vantrel._console_scripts import mcp_respawn_command\n"
        "print(json.dumps(['_run_mcp_server' in vantrel.__all__, mcp_respawn_command()]))",
        tmp_path,
    )

    # A `vantrel` folder in the working directory must not stand in for the installed package in the child.
    decoy = tmp_path / "vantrel"
    decoy.mkdir()
    (decoy / "__init__.py").write_text("raise SystemExit('the working directory was imported')\n")

    answers = [run(command + ["--help"], cwd=tmp_path) for command in ([installed.bin / "vantrel-mcp"], respawn)]
    for answer in answers:
        if server_built:
            assert answer.returncode == 0, answer.stderr
            assert "vantrel-mcp" in answer.stdout
        else:
            assert (answer.returncode, answer.stdout, answer.stderr) == (1, "", MCP_MISSING)
