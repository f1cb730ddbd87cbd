"""The declarations the Java parser must record, derived from the JDK's own parser, and the comparison with what
it recorded.

`DeclarationLister.java` (compiled with the JDK at test time) prints every class, interface, enum, record,
annotation type, method and constructor with its line, the chain of declarations around it and its name within
the package (Outer.Inner.run). A recorded declaration must carry that nested name after the file's module, so
nested types and their members are checked to be named as Java names them. The parser's
rules then say which of them it records: classes, interfaces, enums and records wherever another type declares
them, and the methods and constructors of all four; the methods of anonymous classes (an enum constant's body
among them) and the types a body declares, by kind, simple name and line. Every declaration the rules leave out is
counted under the rule that leaves it out; anything else that differs is a mismatch.
"""

import collections
import pathlib
import subprocess

LISTER = pathlib.Path(__file__).resolve().parent / "java_oracle" / "DeclarationLister.java"

RECORDED = "recorded"
LOCAL_OR_ANONYMOUS = ("declared in a body or an anonymous class: recorded by kind, simple name and line, under a "
                      "name of the parser's own (`Outer$1.run`, `Op.PLUS.apply`)")
ANNOTATION_TYPE = "annotation types and their members: not read"
SKIPPED_FILE = "file recorded as generated or minified: no entities"
RULES = (RECORDED, LOCAL_OR_ANONYMOUS, ANNOTATION_TYPE, SKIPPED_FILE)


def compile_lister(work_dir):
    """Compiles the lister into `work_dir` and returns the class path."""
    run = subprocess.run(["javac", "-d", str(work_dir), str(LISTER)], capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    return work_dir


def rule_for(kind, chain):
    """The rule that decides whether the parser records a declaration of `kind` inside `chain`."""
    for letter in chain:
        if letter in "BN":
            return LOCAL_OR_ANONYMOUS
        if letter == "A":
            return ANNOTATION_TYPE
    if kind == "annotation":
        return ANNOTATION_TYPE
    return RECORDED


def category(kind):
    return "callable" if kind in ("method", "constructor", "function") else "type"


def read_oracle(classpath, paths):
    run = subprocess.run(["java", "-cp", str(classpath), "DeclarationLister"], input="\n".join(map(str, paths)),
                         capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    declarations = collections.defaultdict(list)
    current = None
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            current = fields[1]
            declarations[current]
            continue
        kind, name, number, chain, nested = fields[0], fields[1], int(fields[2]), fields[3], fields[4]
        declarations[current].append((kind, name, number, chain, nested))
    return declarations


def read_parser(listing_tool, root, paths):
    run = subprocess.run([str(listing_tool), "java", str(root)], input="\n".join(map(str, paths)),
                         capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    records = collections.defaultdict(collections.Counter)
    statuses = {}
    current, module = None, ""

    def nested(qualified):
        """The name after the file's module: what the JDK's nested name must equal."""
        return qualified[len(module) + 1:] if qualified.startswith(module + ".") else qualified

    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            current, module = fields[1], fields[3]
            statuses[current] = fields[2]
        elif fields[0] == "function":
            records[current][("callable", nested(fields[6]), int(fields[1]))] += 1
        elif fields[0] == "type":
            records[current][("type", nested(fields[4]), int(fields[2]))] += 1
        elif fields[0] == "enum":
            records[current][("type", nested(fields[2]), int(fields[1]))] += 1
    return statuses, records


def compare(listing_tool, classpath, root, paths):
    """Counts per rule and the mismatches (declarations the rules and the parser disagree on), per file."""
    oracle = read_oracle(classpath, paths)
    statuses, records = read_parser(listing_tool, root, paths)
    outcomes = collections.Counter()
    mismatches = {}
    for path in map(str, paths):
        expected = collections.Counter()
        # A local or anonymous class has no name of its own in the JDK's tree, so its members and local types
        # are matched by kind, simple name and line only.
        expected_local = collections.Counter()
        for kind, name, number, chain, nested in oracle.get(path, []):
            rule = SKIPPED_FILE if statuses.get(path, "").startswith("skipped:") else rule_for(kind, chain)
            outcomes[rule] += 1
            if rule == RECORDED:
                expected[(category(kind), nested, number)] += 1
            elif rule == LOCAL_OR_ANONYMOUS:
                expected_local[(category(kind), name, number)] += 1
        got = records.get(path, collections.Counter())
        missing = expected - got
        rest = collections.Counter()
        for kind, nested, number in (got - expected).elements():
            rest[(kind, nested.rsplit(".", 1)[-1], number)] += 1
        missing += expected_local - rest
        extra = rest - expected_local
        if missing or extra:
            mismatches[path] = {"missing": sorted(missing.elements()), "extra": sorted(extra.elements())}
    return {"files": len(paths), "statuses": collections.Counter(statuses.values()), "outcomes": outcomes,
            "mismatches": mismatches}


def format_report(report, limit=20):
    lines = [f"files: {report['files']}", f"statuses: {dict(report['statuses'])}"]
    for rule in RULES:
        lines.append(f"  {report['outcomes'].get(rule, 0):7d}  {rule}")
    for path, difference in list(report["mismatches"].items())[:limit]:
        lines.append(f"mismatch {path}: {difference}")
    return "\n".join(lines)
