"""What the product build (`make run`: the default target) and the package build (the extension's target) compile:
nothing that only the test suite or the benchmarks use, read from the build graph of the configured build.

The test-only part of the graph is what the build itself names so: the outputs behind `vantrel_tests` and
`benches`, with the object directories their own link steps read. A test binary or listing tool left out of
`vantrel_tests`, or a product library linking a test framework, shows up here as a product input.
"""

import os
import pathlib
import re
import subprocess

import pytest

from conftest import BUILD_DIR, REPO_ROOT

OBJECT_DIRECTORY = re.compile(r"^(.*CMakeFiles/[^/]+\.dir/)")
# The build graph names files inside the build directory relative to it, and others by their real path.
BUILD = BUILD_DIR.resolve()
TEST_FRAMEWORKS = re.compile(r"/lib(gtest|gtest_main|gmock|gmock_main|benchmark|benchmark_main)\.(a|so)")


pytestmark = [pytest.mark.long_running]


def ninja(*arguments):
    if not (BUILD_DIR / "build.ninja").is_file():
        pytest.fail(f"{BUILD_DIR}/build.ninja is missing: configure first")
    # A dry run: ninja's query tools otherwise open the build's logs for writing, and may rewrite them (compact)
    # while a build in the same directory (the package build of test_wheel_install) appends to them.
    run = subprocess.run(["ninja", "-n", "-C", str(BUILD_DIR), *arguments], capture_output=True, text=True,
                         timeout=120)
    assert run.returncode == 0, run.stderr
    return run.stdout


def edge_inputs(output):
    """The rule and the inputs of the step that makes `output` (`ninja -t query`)."""
    rule, inputs, section = None, [], None
    for line in ninja("-t", "query", output).splitlines()[1:]:
        if line.startswith("  input: "):
            rule, section = line.removeprefix("  input: "), "input"
        elif line.startswith("  outputs:"):
            section = "outputs"
        elif section == "input" and line.startswith("    "):
            inputs.append(line.strip().removeprefix("| ").removeprefix("|| "))
    return rule, inputs


def outputs_behind(target):
    """The files a phony target stands for, through phony targets that group others."""
    rule, inputs = edge_inputs(target)
    if rule != "phony":
        return {target}
    return set().union(*(outputs_behind(name) for name in inputs)) if inputs else set()


def in_build(name):
    """A path of the build graph as it names build outputs: relative to the build directory when inside it."""
    path = pathlib.Path(os.path.normpath(BUILD / name))
    return path.relative_to(BUILD).as_posix() if path.is_relative_to(BUILD) else path.as_posix()


@pytest.fixture(scope="module")
def test_only():
    outputs = outputs_behind("vantrel_tests") | outputs_behind("benches")
    directories = {}
    for output in outputs:
        _, inputs = edge_inputs(output)
        directories[output] = {match.group(1) for name in inputs if (match := OBJECT_DIRECTORY.match(in_build(name)))}
    # Every test-only link step reads objects of its own: an empty set would make the checks below vacuous.
    assert outputs and all(directories.values()), {output for output, found in directories.items() if not found}
    return {in_build(name) for name in outputs}, set().union(*directories.values())


def is_test_or_bench_source(name):
    path = (BUILD / name).resolve()
    if not path.is_relative_to(REPO_ROOT) or path.is_relative_to(BUILD):
        return False
    parts = path.relative_to(REPO_ROOT).parts
    return parts[0] in ("tests", "bench") or "tests" in parts[:2]


@pytest.mark.parametrize("target", ["all", "vantrel_extension"], ids=["make_run", "package_build"])
def test_product_target_builds_nothing_of_the_tests_or_benchmarks(test_only, target):
    outputs, object_directories = test_only
    inputs = [in_build(name) for name in ninja("-t", "inputs", target).splitlines()]
    assert inputs, target
    assert sorted(set(inputs) & outputs) == []
    assert sorted(name for name in inputs if any(name.startswith(directory) for directory in object_directories)) == []
    assert sorted(name for name in inputs if is_test_or_bench_source(name)) == []
    assert sorted(name for name in inputs if TEST_FRAMEWORKS.search(name)) == []
