"""The ctest entries written for a GoogleTest binary: one per suite, a large suite cut into parts, each test run
by exactly one entry, and ctest's verdict on an entry following gtest's on the tests it ran."""

import pathlib
import re
import shutil
import subprocess

import pytest

from conftest import REPO_ROOT

SCRIPT = REPO_ROOT / "cmake" / "TestEntriesWrite.cmake"

# Suites whose verdicts differ in the ways an entry has to keep apart; with two tests per entry, Wide is cut in
# three and only its last part holds the failing test, and the three cases of Param in two.
PROGRAM = r"""
#include <gtest/gtest.h>

TEST(Passing, One) { EXPECT_EQ(1 + 1, 2); }
TEST(Passing, Two) { EXPECT_TRUE(true); }
TEST(Passing, DISABLED_Later) { FAIL() << "a disabled test ran"; }
TEST(SkipAndFail, Skipped) { GTEST_SKIP() << "not here"; }
TEST(SkipAndFail, Fails) { ADD_FAILURE() << "broken on purpose"; }
TEST(SkipAndPass, Skipped) { GTEST_SKIP(); }
TEST(SkipAndPass, Passes) { SUCCEED(); }
TEST(AllSkipped, First) { GTEST_SKIP(); }
TEST(AllSkipped, Second) { GTEST_SKIP(); }
TEST(OneSkipped, Only) { GTEST_SKIP(); }
TEST(Wide, A) {}
TEST(Wide, B) {}
TEST(Wide, C) {}
TEST(Wide, D) {}
TEST(Wide, E) { FAIL() << "the fifth case"; }
TEST(Crashes, Aborts) { std::abort(); }

class Param : public ::testing::TestWithParam<int> {};
TEST_P(Param, Holds) { EXPECT_GT(GetParam(), 0); }
INSTANTIATE_TEST_SUITE_P(Prefix, Param, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "case_" + std::to_string(info.param);
                         });
"""

EXPECTED = {
    "Passing": "Passed",
    "Passing.DISABLED_Later": "Disabled",
    "SkipAndFail": "Failed",
    "SkipAndPass": "Passed",
    "AllSkipped": "Skipped",
    "OneSkipped": "Skipped",
    "Wide#1/3": "Passed",
    "Wide#2/3": "Passed",
    "Wide#3/3": "Failed",
    "Crashes": "Subprocess aborted",
    "Prefix/Param#1/2": "Passed",
    "Prefix/Param#2/2": "Passed",
}

VERDICT = re.compile(r"Test +#\d+: (\S+) \.+ *(?:\*\*\*)?(Passed|Failed|Skipped|Not Run \(Disabled\)|Subprocess aborted)")


def write_entries(binary, directory, cases):
    return subprocess.run(
        ["cmake", f"-DTEST_BINARY={binary}", f"-DTEST_WORKING_DIRECTORY={directory}",
         f"-DENTRIES_FILE={directory / 'entries.cmake'}", f"-DENTRY_CASES={cases}", "-DLIST_TIMEOUT=60",
         "-P", str(SCRIPT)],
        capture_output=True, text=True, errors="replace", check=False)


@pytest.fixture(scope="module")
def gtest_binary(tmp_path_factory):
    compiler = shutil.which("g++")
    if compiler is None:
        pytest.fail("g++ is missing: scripts/setup installs the build's tools")
    directory = tmp_path_factory.mktemp("entries")
    source = directory / "suites.cpp"
    source.write_text(PROGRAM)
    binary = directory / "suites_tests"
    subprocess.run([compiler, "-std=c++20", str(source), "-o", str(binary), "-lgtest_main", "-lgtest",
                    "-pthread"], check=True)
    return binary


@pytest.fixture(scope="module")
def verdicts(gtest_binary):
    directory = gtest_binary.parent
    written = write_entries(gtest_binary, directory, 2)
    assert written.returncode == 0, written.stderr
    (directory / "CTestTestfile.cmake").write_text("include(entries.cmake)\n")
    run = subprocess.run(["ctest", "--output-on-failure"], cwd=directory, capture_output=True, text=True,
                         check=False)
    found = {}
    for name, verdict in VERDICT.findall(run.stdout):
        found[name] = "Disabled" if verdict.startswith("Not Run") else verdict
    return found, run.stdout, (directory / "entries.cmake").read_text()


def test_every_suite_gets_its_entries_and_no_other(verdicts):
    found, output, _ = verdicts
    assert sorted(found) == sorted(EXPECTED), output


@pytest.mark.parametrize("entry", sorted(EXPECTED))
def test_an_entry_reports_what_gtest_found(verdicts, entry):
    found, output, _ = verdicts
    assert found.get(entry) == EXPECTED[entry], output


def test_each_enabled_test_runs_in_exactly_one_entry(verdicts):
    _, _, entries = verdicts
    named = [test for spec in re.findall(r"--gtest_filter=([^\]]*)\]==\]\)", entries)
             if "DISABLED_" not in spec for test in spec.split(":")]
    assert sorted(named) == sorted([
        "Passing.One", "Passing.Two", "SkipAndFail.Skipped", "SkipAndFail.Fails", "SkipAndPass.Skipped",
        "SkipAndPass.Passes", "AllSkipped.First", "AllSkipped.Second", "OneSkipped.Only", "Wide.A", "Wide.B",
        "Wide.C", "Wide.D", "Wide.E", "Crashes.Aborts", "Prefix/Param.Holds/case_1", "Prefix/Param.Holds/case_2",
        "Prefix/Param.Holds/case_3"])


def test_a_failing_entry_shows_the_failed_test_by_name(verdicts):
    _, output, _ = verdicts
    assert "[  FAILED  ] Wide.E" in output
    assert "[  FAILED  ] SkipAndFail.Fails" in output


def fake_binary(directory, listing, status=0):
    binary = directory / "fake_tests"
    binary.write_bytes(b"#!/bin/sh\nprintf '%s' '" + listing + b"'\nexit " + str(status).encode() + b"\n")
    binary.chmod(0o755)
    return binary


@pytest.mark.parametrize("listing,status,message", [
    (b"Running main() from x\nBad-Name.\n  Test\n", 0,
     'The test listing of {binary} holds a name with "-", which this script cannot pass to --gtest_filter'),
    (b"Suite.\n  Test\n", 3, "Listing the tests of {binary} failed (3)"),
    (b"Suite.\n   Indented\n", 0, 'Unexpected line in the test listing of {binary}: "   Indented"'),
])
def test_a_listing_it_cannot_read_stops_the_build(tmp_path, listing, status, message):
    binary = fake_binary(tmp_path, listing, status)
    written = write_entries(binary, tmp_path, 40)
    assert written.returncode != 0
    # CMake wraps a message at spaces.
    assert "".join(message.format(binary=binary).split()) in "".join(written.stderr.split())
    assert not (tmp_path / "entries.cmake").exists()


def test_a_printed_parameter_may_hold_any_byte(tmp_path):
    binary = fake_binary(tmp_path, b"Running main() from x\nCases/Suite.\n  Name/0  # GetParam() = a;b[c]\xff-\n"
                                   b"  Name/1  # GetParam() = \\n*?:\n", 0)
    written = write_entries(binary, tmp_path, 40)
    assert written.returncode == 0, written.stderr
    entries = (tmp_path / "entries.cmake").read_text(errors="replace")
    assert "[==[--gtest_filter=Cases/Suite.Name/0:Cases/Suite.Name/1]==]" in entries
