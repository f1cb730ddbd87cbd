"""Cross-check of the Go parser against the language's own parser (go/parser and go/ast).

A small Go program of ours (go_ast_listing.go, run with `go run`, standard library only) lists what go/ast
sees of every file: functions, methods with their receiver forms, type declarations with the form of their
declared type, interface methods and import paths. This module rebuilds from that listing exactly the records
the parser's rules call for, compares them with what the parser recorded (go_parse_listing), and sorts every
declaration that the rules leave out or record differently under the rule responsible.

Run it directly for a report: python3 tests/python/go_ast_model.py [build dir] [source root]
"""

import collections
import os
import pathlib
import subprocess
import sys
import tempfile

LISTER = pathlib.Path(__file__).resolve().parent / "go_ast_listing.go"
LISTING = "go_parse_listing"

# Outcomes of one declaration seen by go/ast.
RECORDED = "recorded as the same kind"
GENERIC_RECEIVER = ("receiver is not a plain type name or a pointer to one (a generic List[T]): qualified like a "
                    "function, no relation")
ALIAS = "alias declaration with \"=\": no record"
GENERIC_TYPE = "declared type is a generic instantiation: no record"
PAREN_TYPE = "declared type is parenthesised: no record"
RAW_IMPORT = "import path written as a raw string literal: not recorded"
SKIPPED = "file whose leading comments mark it generated (or that reads as minified): only its file record is kept"
REJECTED = "file the language's own parser rejects (deliberately invalid test input): not compared"
UNREADABLE = "path that cannot be read as a file (a directory named like a Go file): empty result"

NAMED_FORMS = {"ident", "selector", "map", "slice", "array", "pointer", "chan", "func"}
KINDS = ("function", "method", "struct", "interface", "named type", "interface method", "import")


def module_text(package, path, root):
    """The package name, then "/" and the directories between the root and the file."""
    directories = pathlib.Path(path).relative_to(root).parts[:-1]
    return "/".join([package, *directories])


def run_go_listing(paths):
    """go/ast's view of every path, from the lister, keyed by path."""
    with tempfile.TemporaryDirectory() as scratch:
        env = dict(os.environ, GOCACHE=f"{scratch}/cache", GOPATH=f"{scratch}/path", GOFLAGS="", GO111MODULE="",
                   GOTOOLCHAIN="local", CGO_ENABLED="0")
        completed = subprocess.run(["go", "run", str(LISTER)], input="".join(f"{p}\n" for p in paths), cwd=scratch,
                                   env=env, capture_output=True, text=True, check=True)
    files = {}
    current = None
    for line in completed.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            current = files[fields[1]] = {"status": fields[2], "package": None, "decls": []}
        elif fields[0] == "package":
            current["package"] = fields[1]
        else:
            current["decls"].append(fields)
    return files


def run_parser_listing(build_dir, root, paths):
    """The parser's records per path, from the listing tool."""
    tool = pathlib.Path(build_dir) / "ingest" / LISTING
    completed = subprocess.run([str(tool), str(root)], input="".join(f"{p}\n" for p in paths),
                               capture_output=True, text=True, check=True)
    files = {}
    current = None
    for line in completed.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            current = files[fields[1]] = {"status": fields[2], "module": fields[3], "records": collections.Counter(),
                                          "relations": collections.Counter(), "imports": []}
        elif fields[0] == "import":
            current["imports"].append(fields[1])
        elif fields[0] == "relation":
            current["relations"][(fields[1], fields[2])] += 1
        elif fields[0] == "function":
            current["records"][("function", int(fields[1]), fields[3], fields[2] == "1")] += 1
        elif fields[0] in ("struct", "interface"):
            current["records"][(fields[0], int(fields[1]), int(fields[2]), fields[3])] += 1
        else:
            current["records"][(fields[0], int(fields[1]), fields[2])] += 1
    return files


class FileModel:
    """The records the parser's rules give for one file, and the fate of every declaration go/ast sees."""

    def __init__(self, module):
        self.module = module
        self.records = collections.Counter()
        self.relations = collections.Counter()
        self.imports = []
        self.outcomes = collections.Counter()  # (go/ast kind, outcome)
        self.seen = collections.Counter()  # go/ast kind -> count

    def build(self, decls):
        interface = None
        for fields in decls:
            kind = fields[0]
            if kind == "func":
                self.seen["function"] += 1
                self.records[("function", int(fields[1]), f"{self.module}.{fields[2]}", False)] += 1
                self.outcomes[("function", RECORDED)] += 1
            elif kind == "method":
                self.seen["method"] += 1
                form, name = fields[2], fields[3]
                if form.startswith(("ident:", "pointer:")):
                    receiver = form.split(":", 1)[1]
                    qualified = f"{self.module}.{receiver}.{name}"
                    self.relations[(receiver, qualified)] += 1
                    self.outcomes[("method", RECORDED)] += 1
                else:
                    qualified = f"{self.module}.{name}"
                    self.outcomes[("method", GENERIC_RECEIVER)] += 1
                self.records[("function", int(fields[1]), qualified, True)] += 1
            elif kind == "type":
                interface = self.type_spec(fields)
            elif kind == "imethod":
                self.seen["interface method"] += 1
                if interface is None or interface[0] != fields[2]:
                    raise ValueError(f"interface method outside its interface: {fields}")
                qualified = f"{interface[1]}.{fields[3]}"
                self.records[("function", int(fields[1]), qualified, True)] += 1
                self.relations[(interface[1], qualified)] += 1
                self.outcomes[("interface method", RECORDED)] += 1
            elif kind == "import":
                self.seen["import"] += 1
                literal = fields[1]
                if literal.startswith("`"):
                    self.outcomes[("import", RAW_IMPORT)] += 1
                else:
                    self.imports.append(literal.strip('"'))
                    self.outcomes[("import", RECORDED)] += 1

    def type_spec(self, fields):
        """Records one declared type; returns (name, qualified name) of an interface, else None."""
        line, end, form, name = int(fields[1]), int(fields[2]), fields[3], fields[4]
        qualified = f"{self.module}.{name}"
        kind = "struct" if form == "struct" else "interface" if form == "interface" else "named type"
        self.seen[kind] += 1
        if form == "alias":
            self.outcomes[(kind, ALIAS)] += 1
        elif form in ("struct", "interface"):
            self.records[(form, line, end, qualified)] += 1
            self.outcomes[(kind, RECORDED)] += 1
            if form == "interface":
                return (name, qualified)
        elif form in NAMED_FORMS:
            self.records[("named", line, qualified)] += 1
            self.outcomes[(kind, RECORDED)] += 1
        elif form == "generic":
            self.outcomes[(kind, GENERIC_TYPE)] += 1
        elif form == "paren":
            self.outcomes[(kind, PAREN_TYPE)] += 1
        else:
            raise ValueError(f"type form no rule covers: {fields}")
        return None

    def lose(self, decls, outcome):
        for fields in decls:
            kind = {"func": "function", "method": "method", "imethod": "interface method", "import": "import"}.get(
                fields[0])
            if fields[0] == "type":
                kind = {"struct": "struct", "interface": "interface"}.get(fields[3], "named type")
            self.seen[kind] += 1
            self.outcomes[(kind, outcome)] += 1


def parser_counts(entry):
    """The parser's records per kind, counted as go/ast's kinds are: a method record that lies within the lines
    of an interface of its qualifier is that interface's method."""
    counts = collections.Counter()
    interfaces = collections.defaultdict(list)
    for key in entry["records"]:
        if key[0] == "interface":
            interfaces[key[3]].append((key[1], key[2]))
    for key, n in entry["records"].items():
        if key[0] == "function":
            owner = key[2].rsplit(".", 1)[0]
            in_interface = key[3] and any(first <= key[1] <= last for first, last in interfaces.get(owner, ()))
            counts["interface method" if in_interface else "method" if key[3] else "function"] += n
        elif key[0] == "named":
            counts["named type"] += n
        else:
            counts[key[0]] += n
    counts["import"] += len(entry["imports"])
    return counts


def compare(build_dir, root):
    """Parses every .go file under root both ways. Returns the report dictionary."""
    root = pathlib.Path(root).resolve()
    paths = sorted(str(p) for p in root.rglob("*.go"))
    parsed = run_parser_listing(build_dir, root, paths)
    seen_by_go = run_go_listing(paths)
    report = {
        "files": len(paths),
        "statuses": collections.Counter(entry["status"] for entry in parsed.values()),
        "rejected": [],
        "rejected_parser": collections.Counter(),
        "go": collections.Counter(),
        "parser": collections.Counter(),
        "outcomes": collections.Counter(),
        "mismatches": {},
    }
    for path in paths:
        entry = parsed.get(path, {"status": "missing", "records": collections.Counter(),
                                  "relations": collections.Counter(), "imports": [], "module": ""})
        go_entry = seen_by_go[path]
        counts = parser_counts(entry)
        report["parser"].update(counts)
        if go_entry["status"] != "ok":
            report["rejected_parser"].update(counts)
            if entry["status"] == "empty" and not pathlib.Path(path).is_file():
                report["outcomes"][("file", UNREADABLE)] += 1
            else:
                report["outcomes"][("file", REJECTED)] += 1
                report["rejected"].append(path)
            continue
        model = FileModel(module_text(go_entry["package"], path, root))
        if entry["status"].startswith("skipped:"):
            model.lose(go_entry["decls"], SKIPPED)
        else:
            model.build(go_entry["decls"])
        report["go"].update(model.seen)
        report["outcomes"].update(model.outcomes)
        difference = {}
        if entry["status"] == "parsed":
            if entry["module"] != model.module:
                difference["module"] = (entry["module"], model.module)
            if entry["imports"] != model.imports:
                difference["imports"] = (entry["imports"], model.imports)
            if entry["relations"] != model.relations:
                difference["relations"] = (sorted((entry["relations"] - model.relations).elements()),
                                           sorted((model.relations - entry["relations"]).elements()))
        elif entry["status"] != "skipped:generated" and entry["status"] != "skipped:minified":
            difference["status"] = entry["status"]
        if entry["records"] != model.records:
            difference["records"] = (sorted((entry["records"] - model.records).elements()),
                                     sorted((model.records - entry["records"]).elements()))
        if difference:
            report["mismatches"][path] = difference
    return report


def unexplained(report):
    """Per kind, the parser's count minus what the rules predict from go/ast's count (recorded declarations,
    plus the generic-receiver methods that are still recorded, under their plain name); all zero when every
    difference is explained. Rejected files are not compared and count on neither side."""
    rejected_parser = report["rejected_parser"]
    result = {}
    for kind in KINDS:
        predicted = report["outcomes"][(kind, RECORDED)]
        if kind == "method":
            predicted += report["outcomes"][(kind, GENERIC_RECEIVER)]
        result[kind] = report["parser"][kind] - rejected_parser[kind] - predicted
    return result


def format_report(report):
    lines = [f"files: {report['files']}  parser statuses: {dict(report['statuses'])}"]
    for (kind, outcome), count in sorted(report["outcomes"].items()):
        if kind == "file":
            lines.append(f"files: {count:5d}  {outcome}")
    for kind in KINDS:
        lines.append(f"{kind}: go/ast {report['go'][kind]}, parser {report['parser'][kind]} "
                     f"({report['rejected_parser'][kind]} of them in rejected files)")
        for (seen_kind, outcome), count in sorted(report["outcomes"].items()):
            if seen_kind == kind and outcome != RECORDED:
                lines.append(f"    {count:6d}  {outcome}")
    lines.append(f"differences no rule explains, per kind: {unexplained(report)}")
    lines.append(f"files whose records differ from the rules: {len(report['mismatches'])}")
    for path, difference in sorted(report["mismatches"].items())[:30]:
        lines.append(f"    {path}: {str(difference)[:600]}")
    return "\n".join(lines)


if __name__ == "__main__":
    repo = pathlib.Path(__file__).resolve().parents[2]
    build = sys.argv[1] if len(sys.argv) > 1 else repo / "build"
    source_root = sys.argv[2] if len(sys.argv) > 2 else "/usr/lib/go/src"
    print(format_report(compare(build, source_root)))
