"""Reads the openCypher compatibility scenarios (Gherkin feature files), runs each through the test-only statement
runner on a fresh graph, and compares what came back with what the scenario expects, by openCypher value semantics.

A scenario is a setup (the named graph, the `having executed:` statements), optional parameters, and one or more
queries, each with its expectation: rows as a bag or in order (lists compared as bags when the step says "ignoring
element order for lists"), no rows, an error, and side effects. An expected error is met only by an error of its
class raised at its phase: a compile-time error already refuses EXPLAIN of the statement, a runtime error does not.
The runner's counters carry no label counts, so `+labels` and `-labels` are counted from the graph itself, as the
scenarios count them: the label names the graph's nodes carry before and after the statement (a node that carries
only the type every node has by design, Node, counts as unlabelled).

Run as a script it lists every scenario that fails and is not in the known-failure table, with the reason:
    /usr/bin/python3 tests/python/cypher_scenarios.py [path filter]
"""
import collections
import concurrent.futures
import json
import math
import os
import pathlib
import re
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
TCK_DIR = HERE.parent / "fixtures" / "cypher_tck"
FEATURES_DIR = TCK_DIR / "features"
GRAPHS_DIR = TCK_DIR / "graphs"
KNOWN_FAILURES = HERE / "data" / "cypher_scenario_known_failures.json"
SCENARIO_TIMEOUT_SECONDS = 30


# ---------------------------------------------------------------------------------------------------------------
# Feature files


class Expectation:
    """What must follow one query."""

    def __init__(self):
        self.kind = None  # "rows", "empty" or "error"
        self.ordered = False
        self.list_order_free = False
        self.header = []
        self.rows = []  # lists of cell texts
        self.error = ""  # the expected error's class text, for messages only
        self.side_effects = None  # {"+nodes": 1, ...} or None when the scenario says nothing


class Check:
    def __init__(self, query, params, control):
        self.query = query
        self.params = params
        self.control = control
        self.expect = Expectation()


class Scenario:
    def __init__(self, feature_path, number, name, example):
        self.feature_path = feature_path
        self.number = number
        self.name = name
        self.example = example  # 1-based row of the Examples table, or None
        self.setup = []  # statements run before the first check
        self.procedures = []  # declared test procedures, which the engine cannot take
        self.params = {}
        self.checks = []

    @property
    def area(self):
        return self.feature_path.parent.relative_to(FEATURES_DIR).as_posix()

    @property
    def key(self):
        """The scenario's name in the known-failure table: feature file, number and, for outlines, the example row."""
        text = f"{self.feature_path.relative_to(FEATURES_DIR).as_posix()} [{self.number}]"
        return text if self.example is None else f"{text} #{self.example}"


def _split_cells(line):
    """The cells of a table line; `\\|`, `\\\\` and `\\n` are unescaped."""
    body = line.strip()
    assert body.startswith("|") and body.endswith("|"), line
    cells, cell, i = [], [], 1
    while i < len(body) - 1:
        c = body[i]
        if c == "\\" and i + 1 < len(body) - 1 and body[i + 1] in "|\\n":
            nxt = body[i + 1]
            cell.append({"|": "|", "\\": "\\", "n": "\n"}[nxt] if nxt != "\\" else "\\\\")
            i += 2
            continue
        if c == "|":
            cells.append("".join(cell).strip())
            cell = []
        else:
            cell.append(c)
        i += 1
    cells.append("".join(cell).strip())
    return cells


def _substitute(text, values):
    for name, value in values.items():
        text = text.replace(f"<{name}>", value)
    return text


def _read_steps(lines, start):
    """The steps of one scenario from `start` to the next scenario, as (keyword text, doc string, table rows)."""
    steps, i = [], start
    while i < len(lines):
        stripped = lines[i].strip()
        if stripped.startswith(("Scenario:", "Scenario Outline:", "Examples:", "Feature:", "Background:", "@")):
            break
        if not stripped or stripped.startswith("#"):
            i += 1
            continue
        if stripped.startswith('"""'):
            indent = len(lines[i]) - len(lines[i].lstrip())
            i += 1
            doc = []
            while lines[i].strip() != '"""':
                doc.append(lines[i][indent:] if lines[i][:indent].strip() == "" else lines[i].lstrip())
                i += 1
            steps[-1][1] = "\n".join(doc)
            i += 1
            continue
        if stripped.startswith("|"):
            steps[-1][2].append(stripped)
            i += 1
            continue
        steps.append([stripped, None, []])
        i += 1
    return steps, i


def _read_examples(lines, i):
    """The rows of every Examples block from `i`, as dicts of placeholder to text."""
    rows = []
    while i < len(lines):
        stripped = lines[i].strip()
        if stripped.startswith("Examples:"):
            i += 1
            header = None
            while i < len(lines) and (lines[i].strip().startswith("|") or not lines[i].strip()
                                      or lines[i].strip().startswith("#")):
                if lines[i].strip().startswith("|"):
                    cells = _split_cells(lines[i])
                    if header is None:
                        header = cells
                    else:
                        rows.append(dict(zip(header, cells)))
                i += 1
            continue
        if not stripped or stripped.startswith("#") or stripped.startswith("@"):
            i += 1
            continue
        break
    return rows, i


def _build(scenario, steps, values):
    check = None
    for keyword, doc, table in steps:
        words = keyword.split(None, 1)[1] if " " in keyword else keyword
        doc = _substitute(doc, values) if doc is not None else None
        table = [_substitute(row, values) for row in table]
        if words == "an empty graph" or words == "any graph":
            continue
        if words.startswith("the ") and words.endswith(" graph"):
            name = words[4:-6]
            scenario.setup.append((GRAPHS_DIR / name / f"{name}.cypher").read_text())
        elif words.startswith("having executed"):
            scenario.setup.append(doc)
        elif words.startswith("there exists a procedure"):
            scenario.procedures.append(words)
        elif words.startswith("parameters are"):
            scenario.params = {cells[0]: cells[1] for cells in map(_split_cells, table)}
        elif words.startswith("executing query") or words.startswith("executing control query"):
            check = Check(doc, scenario.params, "control" in words)
            scenario.checks.append(check)
        elif words.startswith("the result should be empty"):
            check.expect.kind = "empty"
        elif words.startswith("the result should be"):
            check.expect.kind = "rows"
            check.expect.ordered = "in order" in words
            check.expect.list_order_free = "ignoring element order for lists" in words
            cells = [_split_cells(row) for row in table]
            check.expect.header, check.expect.rows = cells[0], cells[1:]
        elif "should be raised" in words:
            check.expect.kind = "error"
            check.expect.error = words
        elif words.startswith("no side effects"):
            check.expect.side_effects = {}
        elif words.startswith("the side effects should be"):
            check.expect.side_effects = {cells[0]: int(cells[1]) for cells in map(_split_cells, table)}
        else:
            raise ValueError(f"{scenario.key}: unknown step {keyword!r}")


def read_feature(path):
    lines = path.read_text().splitlines()
    scenarios, background, i = [], [], 0
    while i < len(lines):
        stripped = lines[i].strip()
        if stripped.startswith("Background:"):
            background, i = _read_steps(lines, i + 1)
            continue
        match = re.match(r"Scenario(?: Outline)?: \[(\d+)\] (.*)", stripped)
        if not match:
            i += 1
            continue
        number, name = match.group(1), match.group(2)
        steps, i = _read_steps(lines, i + 1)
        if stripped.startswith("Scenario Outline:"):
            examples, i = _read_examples(lines, i)
            for row_number, values in enumerate(examples, 1):
                scenario = Scenario(path, number, _substitute(name, values), row_number)
                _build(scenario, background + steps, values)
                scenarios.append(scenario)
        else:
            scenario = Scenario(path, number, name, None)
            _build(scenario, background + steps, {})
            scenarios.append(scenario)
    return scenarios


def read_all_scenarios():
    out = []
    for path in sorted(FEATURES_DIR.rglob("*.feature")):
        out.extend(read_feature(path))
    return out


# ---------------------------------------------------------------------------------------------------------------
# Expected values: the openCypher literal forms of the scenario tables.
#
# Values become hashable canonical forms, compared for equality: ("int", 1) and ("float", 1.0) differ, as do
# nodes with different labels. Nodes are ("node", labels, props), relationships ("rel", type, props), paths
# ("path", (node, (rel, forward), node, ...)); lists and maps keep their structure.

NAN = ("float", "NaN")


def _float(value):
    return NAN if math.isnan(value) else ("float", value)


class _ValueReader:
    def __init__(self, text):
        self.text = text
        self.i = 0

    def fail(self, what):
        raise ValueError(f"cannot read {what} at {self.i} in {self.text!r}")

    def ws(self):
        while self.i < len(self.text) and self.text[self.i].isspace():
            self.i += 1

    def peek(self, s):
        self.ws()
        return self.text.startswith(s, self.i)

    def eat(self, s):
        if not self.peek(s):
            self.fail(repr(s))
        self.i += len(s)

    def name(self):
        self.ws()
        if self.peek("`"):
            end = self.text.index("`", self.i + 1)
            out = self.text[self.i + 1:end]
            self.i = end + 1
            return out
        match = re.compile(r"[A-Za-z_][A-Za-z_0-9]*").match(self.text, self.i)
        if not match:
            self.fail("a name")
        self.i = match.end()
        return match.group(0)

    def value(self):
        self.ws()
        t, i = self.text, self.i
        if t.startswith("'", i) or t.startswith('"', i):
            return ("str", self.string())
        if t.startswith("[:", i) or t.startswith("[ :", i):
            return self.relationship()[0]
        if t.startswith("[", i):
            self.eat("[")
            items = []
            while not self.peek("]"):
                items.append(self.value())
                if not self.peek("]"):
                    self.eat(",")
            self.eat("]")
            return ("list", tuple(items))
        if t.startswith("{", i):
            return ("map", self.map())
        if t.startswith("(", i):
            return self.node()
        if t.startswith("<", i):
            return self.path()
        for word, canonical in (("null", ("null",)), ("true", ("bool", True)), ("false", ("bool", False)),
                                ("NaN", NAN), ("Infinity", ("float", math.inf)), ("-Infinity", ("float", -math.inf)),
                                ("Inf", ("float", math.inf)), ("-Inf", ("float", -math.inf))):
            if re.compile(re.escape(word) + r"\b").match(t, i):
                self.i += len(word)
                return canonical
        match = re.compile(r"-?(?:\d+\.\d*|\.\d+|\d+)(?:[eE][+-]?\d+)?").match(t, i)
        if not match:
            self.fail("a value")
        self.i = match.end()
        number = match.group(0)
        if re.fullmatch(r"-?\d+", number):
            return ("int", int(number))
        return _float(float(number))

    def string(self):
        quote = self.text[self.i]
        self.i += 1
        out = []
        while self.text[self.i] != quote:
            c = self.text[self.i]
            if c == "\\":
                nxt = self.text[self.i + 1]
                out.append({"n": "\n", "t": "\t", "r": "\r", "\\": "\\", "'": "'", '"': '"'}.get(nxt, "\\" + nxt))
                self.i += 2
                continue
            out.append(c)
            self.i += 1
        self.i += 1
        return "".join(out)

    def map(self):
        self.eat("{")
        items = {}
        while not self.peek("}"):
            key = self.name()
            self.eat(":")
            items[key] = self.value()
            if not self.peek("}"):
                self.eat(",")
        self.eat("}")
        return tuple(sorted(items.items()))

    def node(self):
        self.eat("(")
        labels = []
        while self.peek(":"):
            self.eat(":")
            labels.append(self.name())
        props = self.map() if self.peek("{") else ()
        self.eat(")")
        return ("node", frozenset(labels), props)

    def relationship(self):
        self.eat("[")
        self.eat(":")
        rel_type = self.name()
        props = self.map() if self.peek("{") else ()
        self.eat("]")
        return ("rel", rel_type, props), None

    def path(self):
        self.eat("<")
        parts = [self.node()]
        while not self.peek(">"):
            forward = not self.peek("<-")
            self.eat("<-" if not forward else "-")
            rel = self.relationship()[0]
            self.eat("->" if forward else "-")
            parts.append((rel, forward))
            parts.append(self.node())
        self.eat(">")
        return ("path", tuple(parts))


def expected_value(text):
    reader = _ValueReader(text)
    value = reader.value()
    reader.ws()
    if reader.i != len(text):
        reader.fail("the end")
    return value


def value_to_json(value):
    """A parameter's canonical form as the JSON the runner's :params line takes."""
    kind = value[0]
    if kind == "null":
        return None
    if kind in ("int", "float", "str", "bool"):
        return value[1]
    if kind == "list":
        return [value_to_json(v) for v in value[1]]
    if kind == "map":
        return {k: value_to_json(v) for k, v in value[1]}
    raise ValueError(f"a {kind} cannot be a parameter")


# ---------------------------------------------------------------------------------------------------------------
# Values the runner returns (the JSON form of `vantrel query`)

_NODE_KEYS = {"id", "labels", "properties"}
_REL_KEYS = {"id", "start", "end", "type", "properties"}
_DURATION_KEYS = {"months", "days", "seconds"}


def _duration_text(d):
    """An ISO 8601 duration in the openCypher form: each component keeps its own sign."""
    months, days = d["months"], d["days"]
    total_nanos = d["seconds"] * 1_000_000_000 + d.get("nanoseconds", 0)
    years, months = int(months / 12), months - int(months / 12) * 12
    sign = -1 if total_nanos < 0 else 1
    hours, rest = divmod(abs(total_nanos), 3_600_000_000_000)
    minutes, rest = divmod(rest, 60_000_000_000)
    out = "P"
    out += f"{years}Y" if years else ""
    out += f"{months}M" if months else ""
    out += f"{days}D" if days else ""
    time = ""
    time += f"{sign * hours}H" if hours else ""
    time += f"{sign * minutes}M" if minutes else ""
    if rest:
        whole, fraction = divmod(rest, 1_000_000_000)
        text = f"{whole}" + (f".{fraction:09d}".rstrip("0") if fraction else "")
        time += ("-" if sign < 0 else "") + text + "S"
    if time:
        out += "T" + time
    return out if out != "P" else "PT0S"


def _node(j):
    return ("node", frozenset(j["labels"]), tuple(sorted((k, actual_value(v)) for k, v in j["properties"].items())))


# What every node of this engine carries by design, beside what the statement gave it: its type (an unlabelled
# node's type is Node), its id and its title.
_DESIGN_NODE_LABEL = "Node"
_DESIGN_NODE_PROPERTIES = {"type", "id", "title"}


_LOCAL_DATETIME_ON_THE_MINUTE = re.compile(r"(-?\d{4,}-\d\d-\d\dT\d\d:\d\d):00")


def local_datetime_without_zero_seconds(text):
    """A local datetime's text as openCypher writes it: zero seconds without a fraction are left out."""
    match = _LOCAL_DATETIME_ON_THE_MINUTE.fullmatch(text)
    return match.group(1) if match else text


def node_without_design_fields(j):
    """A node value as openCypher shows it: without the type, id and title the engine gives every node."""
    labels = [] if j["labels"] == [_DESIGN_NODE_LABEL] else j["labels"]
    props = {k: v for k, v in j["properties"].items() if k not in _DESIGN_NODE_PROPERTIES}
    return ("node", frozenset(labels), tuple(sorted((k, actual_value(v)) for k, v in props.items())))


def _rel(j):
    return ("rel", j["type"], tuple(sorted((k, actual_value(v)) for k, v in j["properties"].items())))


def actual_value(j, node=_node, text=None):
    """The canonical form of one JSON value of the runner; `node` reads a node value (and each node of a path),
    `text` (when given) a string."""
    if j is None:
        return ("null",)
    if isinstance(j, bool):
        return ("bool", j)
    if isinstance(j, int):
        return ("int", j)
    if isinstance(j, float):
        return _float(j)
    if isinstance(j, str):
        return ("str", j if text is None else text(j))
    if isinstance(j, list):
        return ("list", tuple(actual_value(v, node, text) for v in j))
    keys = set(j)
    if keys == _NODE_KEYS:
        return node(j)
    if keys == _REL_KEYS:
        return _rel(j)
    if keys == {"nodes", "relationships"}:
        parts = [node(j["nodes"][0])]
        for k, rel in enumerate(j["relationships"]):
            parts.append((_rel(rel), rel["start"] == j["nodes"][k]["id"]))
            parts.append(node(j["nodes"][k + 1]))
        return ("path", tuple(parts))
    if _DURATION_KEYS <= keys <= _DURATION_KEYS | {"nanoseconds"}:
        return ("str", _duration_text(j))
    return ("map", tuple(sorted((k, actual_value(v, node, text)) for k, v in j.items())))


def _lists_as_bags(value):
    kind = value[0]
    if kind == "list":
        return ("list", tuple(sorted((_lists_as_bags(v) for v in value[1]), key=repr)))
    if kind == "map":
        return ("map", tuple((k, _lists_as_bags(v)) for k, v in value[1]))
    return value


def show(value):
    """A canonical value in the scenario tables' own notation, for failure messages."""
    kind = value[0]
    if kind == "null":
        return "null"
    if kind == "bool":
        return "true" if value[1] else "false"
    if kind == "str":
        return repr(value[1])
    if kind in ("int", "float"):
        return str(value[1])
    if kind == "list":
        return "[" + ", ".join(show(v) for v in value[1]) + "]"
    if kind == "map":
        return "{" + ", ".join(f"{k}: {show(v)}" for k, v in value[1]) + "}"
    if kind == "node":
        props = f" {show(('map', value[2]))}" if value[2] else ""
        return "(" + "".join(f":{label}" for label in sorted(value[1])) + props + ")"
    if kind == "rel":
        props = f" {show(('map', value[2]))}" if value[2] else ""
        return f"[:{value[1]}{props}]"
    if kind == "path":
        out = show(value[1][0])
        for k in range(1, len(value[1]), 2):
            rel, forward = value[1][k]
            out += f"-{show(rel)}->" if forward else f"<-{show(rel)}-"
            out += show(value[1][k + 1])
        return f"<{out}>"
    return repr(value)


# ---------------------------------------------------------------------------------------------------------------
# Running

_LABEL_EFFECTS = ("+labels", "-labels")

# Every node's labels, read before and after a statement whose side effects a check names.
_LABEL_SNAPSHOT = "MATCH (n) RETURN labels(n)"


def _label_names(answer):
    """The label names of a snapshot answer; the design type Node alone is no label."""
    return {label for (labels,) in answer.get("rows", []) if labels != [_DESIGN_NODE_LABEL] for label in labels}


def label_effects(before, after):
    """The label names the graph gained and lost over a statement, from the snapshots around it."""
    before_names, after_names = _label_names(before), _label_names(after)
    return {"+labels": len(after_names - before_names), "-labels": len(before_names - after_names)}


_COUNTERS = {"+nodes": "nodes_created", "-nodes": "nodes_deleted", "+relationships": "relationships_created",
             "-relationships": "relationships_deleted", "+properties": "properties_set",
             "-properties": "properties_removed"}


def _observes_labels(check):
    return check.expect.side_effects is not None and not check.control and check.expect.kind != "error"


def runner_script(scenario):
    """The statement runner's input: the setup statements, then each query (with the parameters), an error
    check's preceded by EXPLAIN of it and a check naming side effects between two label snapshots."""
    parts = list(scenario.setup)
    for check in scenario.checks:
        params = {name: value_to_json(expected_value(text)) for name, text in check.params.items()}
        head = ":params " + json.dumps(params) + "\n" if params and not check.control else ""
        if check.expect.kind == "error":
            parts.append(head + "EXPLAIN " + check.query)
        if _observes_labels(check):
            parts.append(_LABEL_SNAPSHOT)
        parts.append(head + check.query)
        if _observes_labels(check):
            parts.append(_LABEL_SNAPSHOT)
    return "\n;\n".join(parts) + "\n"


def _statement_count(scenario):
    return len(scenario.setup) + sum(1 + (c.expect.kind == "error") + 2 * _observes_labels(c) for c in scenario.checks)


class Reading:
    """How the runner's answers are read: `node` reads a node value, `text` (when given) a string, and the side
    effects named in `unchecked_effects` (such as "+properties") are not compared. The plain reading is the
    engine's own; another reads past a difference a design rule explains, to show that a scenario differs in
    nothing else."""

    def __init__(self, node=_node, text=None, unchecked_effects=()):
        self.node = node
        self.text = text
        self.unchecked_effects = frozenset(unchecked_effects)


PLAIN_READING = Reading()


def combined_reading(readings):
    """One reading that reads past what each of `readings` reads past."""
    out = Reading()
    for reading in readings:
        if reading.node is not _node:
            out.node = reading.node
        if reading.text is not None:
            out.text = reading.text
        out.unchecked_effects |= reading.unchecked_effects
    return out


def compare(check, got, reading=PLAIN_READING, explained=None, labels=None):
    """None when the runner's answer `got` (one parsed JSON line) meets the check, else the reason. `explained`
    is the answer to EXPLAIN of an error check's statement; `labels` the label counts the statement made, as
    {"+labels": n, "-labels": m}, for a check that names side effects."""
    expect = check.expect
    if expect.kind == "error":
        if "error" not in got:
            return f"expected an error ({expect.error}), got rows {got['rows']}"
        expected, phase = _ERROR_STEP.search(expect.error).groups()
        raised = got["error"].get("class")
        if not class_meets(expected, phase, raised):
            return f"expected {expected} at {phase}, raised {raised}: {got['error']['message']}"
        if explained is not None and phase != "any time" and ("error" in explained) != (phase == "compile time"):
            return (f"expected {expected} at {phase}, but EXPLAIN " +
                    ("planned the statement" if phase == "compile time" else "already failed") +
                    f": {got['error']['message']}")
        return None
    if "error" in got:
        return f"error {got['error']['kind']}: {got['error']['message']}"
    if expect.side_effects is not None and not check.control:
        wanted = {counter: expect.side_effects.get(effect, 0) for effect, counter in _COUNTERS.items()
                  if effect not in reading.unchecked_effects}
        counted = {counter: got["counters"].get(counter, 0) for counter in wanted}
        if labels is not None:
            for effect in _LABEL_EFFECTS:
                if effect not in reading.unchecked_effects:
                    wanted[effect] = expect.side_effects.get(effect, 0)
                    counted[effect] = labels[effect]
        if wanted != counted:
            diff = {k: (wanted[k], counted[k]) for k in wanted if wanted[k] != counted[k]}
            return f"side effects (expected, counted): {diff}"
    rows = [tuple(actual_value(cell, reading.node, reading.text) for cell in row) for row in got["rows"]]
    if expect.kind == "empty":
        return None if not rows else f"expected no rows, got {len(rows)}: {_show_rows(rows[:5])}"
    wanted = [tuple(expected_value(cell) for cell in row) for row in expect.rows]
    if got["columns"] != expect.header:
        return f"columns {got['columns']}, expected {expect.header}"
    if expect.list_order_free:
        wanted = [tuple(_lists_as_bags(v) for v in row) for row in wanted]
        rows = [tuple(_lists_as_bags(v) for v in row) for row in rows]
    same = wanted == rows if expect.ordered else collections.Counter(wanted) == collections.Counter(rows)
    if same:
        return None
    return f"rows {_show_rows(rows[:8])}, expected {_show_rows(wanted[:8])}"


def _show_rows(rows):
    return "; ".join(" | ".join(show(v) for v in row) for row in rows)


def run_scenario(runner, scenario, reading=PLAIN_READING):
    """None when the scenario passes, else the reason it fails."""
    if scenario.procedures:
        return "declares a test procedure: " + scenario.procedures[0]
    try:
        done = subprocess.run([str(runner)], input=runner_script(scenario), capture_output=True, text=True,
                              timeout=SCENARIO_TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        return f"no answer within {SCENARIO_TIMEOUT_SECONDS} s"
    if done.returncode != 0:
        return f"the runner ended with status {done.returncode}: {done.stderr.strip()[-300:]}"
    answers = [json.loads(line) for line in done.stdout.splitlines()]
    setup_count = len(scenario.setup)
    if len(answers) != _statement_count(scenario):
        return f"the runner answered {len(answers)} statements of {_statement_count(scenario)}"
    for k, answer in enumerate(answers[:setup_count]):
        if "error" in answer:
            return f"setup statement {k + 1} failed: {answer['error']['message']}"
    rest = iter(answers[setup_count:])
    for check in scenario.checks:
        explained = next(rest) if check.expect.kind == "error" else None
        before = next(rest) if _observes_labels(check) else None
        answer = next(rest)
        labels = label_effects(before, next(rest)) if before is not None else None
        try:
            reason = compare(check, answer, reading, explained, labels)
        except ValueError as error:
            return f"cannot compare: {error}"
        if reason is not None:
            return ("control query: " if check.control else "") + reason
    return None


_ERROR_STEP = re.compile(r"an? (\w+) should be raised at (compile time|runtime|any time)")


# A statement refused before a row is read is a syntax error when it cannot be read and a semantic one when it
# reads but means nothing; the scenarios name both SyntaxError, so at compile time either class meets either.
_COMPILE_TIME_CLASSES = {"SyntaxError", "SemanticError"}


def class_meets(expected, phase, raised):
    """Whether the class `raised` (None for an unclassified error) is the `expected` one of a scenario."""
    if phase == "compile time" and expected in _COMPILE_TIME_CLASSES:
        return raised in _COMPILE_TIME_CLASSES
    return raised == expected


def error_outcomes(runner, scenario):
    """For each check that expects an error: (class, phase, raised, refused unrun, class raised). `raised` says
    whether the statement failed; `refused unrun` whether EXPLAIN of it, which plans without reading a row,
    already failed, which is what a compile-time error must do and a runtime error must not; `class raised`
    is the class the engine gave the statement's error (None when it failed unclassified or did not fail)."""
    checks = [c for c in scenario.checks if c.expect.kind == "error"]
    if scenario.procedures or not checks:
        return []
    parts = list(scenario.setup)
    for check in scenario.checks:
        params = {name: value_to_json(expected_value(text)) for name, text in check.params.items()}
        head = ":params " + json.dumps(params) + "\n" if params and not check.control else ""
        if check.expect.kind == "error":
            parts.append(head + "EXPLAIN " + check.query)
        parts.append(head + check.query)
    done = subprocess.run([str(runner)], input="\n;\n".join(parts) + "\n", capture_output=True, text=True,
                          timeout=SCENARIO_TIMEOUT_SECONDS)
    answers = iter([json.loads(line) for line in done.stdout.splitlines()][len(scenario.setup):])
    out = []
    for check in scenario.checks:
        explained = next(answers, {}) if check.expect.kind == "error" else None
        answer = next(answers, {})
        if explained is not None:
            match = _ERROR_STEP.search(check.expect.error)
            raised_class = answer["error"].get("class") if "error" in answer else None
            out.append((match.group(1), match.group(2), "error" in answer, "error" in explained, raised_class))
    return out


def run_all(runner, scenarios, workers=None, reading=PLAIN_READING):
    """{scenario key: None or the reason it fails}, the scenarios run side by side on fresh graphs."""
    workers = workers or max(1, min(4, os.cpu_count() or 1))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        reasons = pool.map(lambda s: run_scenario(runner, s, reading), scenarios)
        return dict(zip((s.key for s in scenarios), reasons))


def read_known_failures():
    """{scenario key: its rules} from the table, which groups scenario keys by the rule that explains them; a
    scenario that differs by several rules is listed under each, in the table's order."""
    table = json.loads(KNOWN_FAILURES.read_text())
    out = {}
    for rule, keys in table["rules"].items():
        assert len(set(keys)) == len(keys), f"{rule} lists a scenario twice"
        for key in keys:
            out[key] = out.get(key, ()) + (rule,)
    return out


def main(argv):
    build_dir = pathlib.Path(os.environ.get("VANTREL_BUILD_DIR", HERE.parents[1] / "build"))
    runner = build_dir / "engine" / "cypher_statement_runner"
    scenarios = [s for s in read_all_scenarios() if not argv or any(a in s.key for a in argv)]
    known = read_known_failures()
    results = run_all(runner, scenarios)
    for scenario in scenarios:
        reason = results[scenario.key]
        if reason is not None and scenario.key not in known:
            print(json.dumps({"key": scenario.key, "name": scenario.name, "reason": reason}))
        if reason is None and scenario.key in known:
            print(json.dumps({"key": scenario.key, "now_passes": list(known[scenario.key])}))
    failed = sum(r is not None for r in results.values())
    print(f"{len(scenarios) - failed} of {len(scenarios)} pass", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1:])
