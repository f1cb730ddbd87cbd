"""The openCypher compatibility scenarios, each run through the statement runner on a fresh graph.

A scenario fails the test of its area unless the known-failure table lists it under the rules that explain it
(a design rule of this engine's data model, or a feature not yet built). Listed scenarios that pass are reported
so that the table can shrink. The pass rate by area is printed. The scenarios of the largest design rules are
also read past the difference their rule explains, and must then pass."""
import collections
import concurrent.futures
import os

import pytest

import cypher_scenarios
from conftest import BUILD_DIR

RUNNER = BUILD_DIR / "engine" / "cypher_statement_runner"
SCENARIOS = cypher_scenarios.read_all_scenarios()
AREAS = sorted({s.area for s in SCENARIOS})


pytestmark = [pytest.mark.long_running]


@pytest.fixture(scope="module")
def outcomes():
    if not RUNNER.exists():
        pytest.fail(f"{RUNNER} is missing: build first")
    return cypher_scenarios.run_all(RUNNER, SCENARIOS)


@pytest.fixture(scope="module")
def keyed_error_outcomes():
    """(scenario key, outcome) for each check of a scenario that expects an error."""
    with concurrent.futures.ThreadPoolExecutor(max(1, min(4, os.cpu_count() or 1))) as pool:
        outcomes = pool.map(lambda s: cypher_scenarios.error_outcomes(RUNNER, s), SCENARIOS)
        return [(s.key, o) for s, of_scenario in zip(SCENARIOS, outcomes) for o in of_scenario]


@pytest.fixture(scope="module")
def error_outcomes(keyed_error_outcomes):
    return [o for _, o in keyed_error_outcomes]


@pytest.fixture(scope="module")
def known():
    return cypher_scenarios.read_known_failures()


def test_the_scenarios_are_all_read():
    # Every scenario heading of every feature file gives scenarios (some files hold none), and every scenario
    # has a query with an expectation.
    headings = collections.Counter()
    for path in cypher_scenarios.FEATURES_DIR.rglob("*.feature"):
        headings[path] = sum(line.strip().startswith("Scenario") for line in path.read_text().splitlines())
    read = collections.Counter({path: 0 for path in headings})
    read.update(s.feature_path for s in SCENARIOS if s.example in (None, 1))
    assert read == headings
    for scenario in SCENARIOS:
        assert scenario.checks, scenario.key
        for check in scenario.checks:
            assert check.expect.kind in ("rows", "empty", "error"), scenario.key


def test_the_known_failure_table_names_only_scenarios_that_exist(known):
    keys = {s.key for s in SCENARIOS}
    assert sorted(set(known) - keys) == []


def test_pass_rate_by_area(outcomes, known, error_outcomes, capsys):
    by_area = collections.defaultdict(lambda: [0, 0, 0])
    for scenario in SCENARIOS:
        counts = by_area[scenario.area]
        counts[0] += outcomes[scenario.key] is None
        counts[1] += outcomes[scenario.key] is not None and scenario.key in known and all(
            rule.startswith("design:") for rule in known[scenario.key])
        counts[2] += 1
    lines = [f"{'area':40} {'pass':>6} {'design':>6} {'all':>6} {'rate':>7}"]
    for area, (passed, design, total) in sorted(by_area.items()):
        lines.append(f"{area:40} {passed:6} {design:6} {total:6} {100 * passed / total:6.1f}%")
    passed, design, total = (sum(c[k] for c in by_area.values()) for k in range(3))
    lines.append(f"{'all':40} {passed:6} {design:6} {total:6} {100 * passed / total:6.1f}%")
    raised = sum(o[2] for o in error_outcomes)
    lines.append(f"expected errors raised: {raised} of {len(error_outcomes)}")
    for phase, wanted in (("compile time", True), ("runtime", False)):
        of_phase = [o for o in error_outcomes if o[1] == phase and o[2]]
        right = sum(o[3] == wanted for o in of_phase)
        when = "before a row is read (EXPLAIN fails too)" if wanted else "only once rows are read"
        lines.append(f"  {phase} errors that are raised {when}: {right} of {len(of_phase)}")
    classed = [o for o in error_outcomes if o[2]]
    lines.append(f"  raised errors of the expected class: "
                 f"{sum(cypher_scenarios.class_meets(o[0], o[1], o[4]) for o in classed)} of {len(classed)}")
    by_class = collections.defaultdict(lambda: [0, 0])
    for expected, phase, _, _, raised_class in classed:
        by_class[(expected, phase)][0] += cypher_scenarios.class_meets(expected, phase, raised_class)
        by_class[(expected, phase)][1] += 1
    lines.extend(f"    {expected} at {phase}: {met} of {total}"
                 for (expected, phase), (met, total) in sorted(by_class.items()))
    rules = collections.Counter(rule for key, reason in outcomes.items() if reason is not None and key in known
                                for rule in known[key])
    lines.append("known failures by rule:")
    lines.extend(f"  {count:5}  {rule}" for rule, count in sorted(rules.items(), key=lambda item: (-item[1], item[0])))
    now_passing = sorted(key for key, reason in outcomes.items() if reason is None and key in known)
    if now_passing:
        lines.append("listed as known failures but passing now (remove them from the table):")
        lines.extend(f"  {key}  ({'; '.join(known[key])})" for key in now_passing)
    with capsys.disabled():
        print("\nopenCypher scenarios\n" + "\n".join(lines))
    assert passed > 0


@pytest.mark.parametrize("area", AREAS)
def test_area(area, outcomes, known):
    failures = [f"{s.key} {s.name}: {outcomes[s.key]}" for s in SCENARIOS
                if s.area == area and outcomes[s.key] is not None and s.key not in known]
    assert failures == []


def test_raised_errors_carry_the_expected_class(keyed_error_outcomes):
    wrong = [f"{key}: expected {expected} at {phase}, raised {raised_class}"
             for key, (expected, phase, raised, _, raised_class) in keyed_error_outcomes
             if raised and not cypher_scenarios.class_meets(expected, phase, raised_class)]
    assert wrong == []


# A scenario set apart by one of these rules fails for that difference alone: read past it, it passes, so a
# fault of another kind cannot hide under the rule.
DESIGN_READINGS = {
    "design: every node has a type, id and title (an unlabelled node has the type Node), which node values show":
        cypher_scenarios.Reading(node=cypher_scenarios.node_without_design_fields),
    "design: the counters count no properties written by CREATE or MERGE":
        cypher_scenarios.Reading(unchecked_effects={"+properties", "-properties"}),
    ("design: a local datetime's text always shows its seconds (the JSON and text forms of a local datetime), "
     "while times and zoned datetimes drop zero seconds"):
        cypher_scenarios.Reading(text=cypher_scenarios.local_datetime_without_zero_seconds),
    "design: overwriting a property counts as one property set, not as a removal and a set":
        cypher_scenarios.Reading(unchecked_effects={"+properties", "-properties"}),
}


@pytest.mark.parametrize("rule", sorted(DESIGN_READINGS))
def test_scenarios_set_apart_by_a_rule_differ_in_it_alone(rule, known):
    # A scenario listed under several rules is read past all of them, each of which must have a reading.
    by_rules = collections.defaultdict(list)
    for scenario in SCENARIOS:
        if rule in known.get(scenario.key, ()):
            by_rules[known[scenario.key]].append(scenario)
    assert by_rules
    failing = {}
    for rules, scenarios in by_rules.items():
        assert set(rules) <= set(DESIGN_READINGS), rules
        reading = cypher_scenarios.combined_reading(DESIGN_READINGS[r] for r in rules)
        read_past = cypher_scenarios.run_all(RUNNER, scenarios, reading=reading)
        failing.update({key: reason for key, reason in read_past.items() if reason is not None})
    assert failing == {}
