"""`vantrel-cli query` against the bounds of a statement: what the user reads when a deadline or a ceiling stops
a query, and how `--timeout` takes its value.

The advice in every such message names only options that this command line has; a negative `--timeout`, written
as its own argument, is the option's value and is refused with the timeout's own bound message.
"""

import subprocess

import pytest

from conftest import CLI

OPTIONS_NOT_HERE = ("--timeout-ms", "set_default_timeout", "timeout_ms=", "max_work_units")
BOUND = "timeout must be a positive, finite number of seconds (at most 1000000000), got "


def query(graph, text, *options):
    return subprocess.run([str(CLI), "query", text, "-g", str(graph), *options], capture_output=True, text=True,
                          timeout=120)


def test_timeout_message_names_the_timeout_option(shop_graph):
    # A deadline of one nanosecond has passed before the first clause runs.
    run = query(shop_graph, "UNWIND [1, 2, 3] AS x RETURN x", "--timeout", "1e-9")
    assert run.returncode == 1, run.stderr
    assert "Query timed out (elapsed " in run.stderr
    assert "give a larger --timeout SECONDS (180 when it is left out, at most 1000000000)." in run.stderr
    assert not any(name in run.stderr for name in OPTIONS_NOT_HERE), run.stderr


def test_freshness_check_counts_against_the_deadline(shop_graph):
    # The deadline starts before the freshness check; under --require-fresh an unfinished check is a refusal that
    # names the option which gives it more time, and nothing runs.
    run = query(shop_graph, "RETURN 1", "--timeout", "1e-9", "--require-fresh")
    assert run.returncode == 3, run.stderr
    assert run.stderr.endswith("freshness could not be verified: the check ran past the query's deadline of "
                               "0.000000001 s; give a larger --timeout\n"), run.stderr
    assert run.stdout == ""


def test_memory_ceiling_message_names_no_missing_option(shop_graph):
    # 2^22 rows of 22 columns stop at the byte ceiling of the row set long before the row ceiling.
    unwinds = " ".join(f"UNWIND [1, 2] AS u{i}" for i in range(22)) + " RETURN count(*) AS c"
    run = query(shop_graph, unwinds)
    assert run.returncode == 1, run.stderr
    assert "of intermediate results while executing UNWIND, the memory ceiling of each row set" in run.stderr
    assert not any(name in run.stderr for name in OPTIONS_NOT_HERE), run.stderr


@pytest.mark.parametrize(
    "value, shown",
    [("-1", "-1"), ("-2.5", "-2.5"), ("-.5", "-0.5")],
    ids=["negative_integer", "negative_fraction", "fraction_without_leading_digit"],
)
def test_negative_timeout_is_the_options_value(shop_graph, value, shown):
    run = query(shop_graph, "RETURN 1", "--timeout", value)
    assert run.returncode == 2
    assert f"invalid value '{value}' for '--timeout <TIMEOUT>'" in run.stderr
    assert BOUND + shown in run.stderr
