"""Cross-check of the Python parser against the interpreter's own `ast` module.

The parser does not record every definition that `ast` sees: its module walk visits only module-level
statements, an enum class stops its class walk, a class defined in a function gets no record of its own and
its methods become nested functions. This module rebuilds, from `ast`, exactly the records those rules call
for, so that the parser's output can be compared record by record, and it sorts every definition that the
rules leave out or count differently under the rule responsible.

Run it directly for a report: python3 tests/python/python_ast_model.py [build dir] [source root]
"""

import ast
import collections
import pathlib
import re
import subprocess
import sys

ENUM_BASES = {"Enum", "IntEnum", "StrEnum", "Flag", "IntFlag", "auto"}
FUNCTIONS = (ast.FunctionDef, ast.AsyncFunctionDef)

# Outcomes of one definition seen by `ast`.
RECORDED = "recorded as the same kind"
AS_NESTED_FUNCTION = "method of a class defined in a function body: recorded as a nested function"
IN_ENUM = "inside an enum class: the class walk stops at the enum record"
CLASS_IN_FUNCTION = "class defined in a function body: its name joins the scope, it gets no record"
NOT_UTF8 = "file is not UTF-8: the parser records nothing"
SKIPPED = "file whose leading comments mark it generated (or that reads as minified): only its file record is kept"

LISTING = "python_parse_listing"


def module_path(path, root):
    """The module path the parser derives for a file under the root."""
    parts = list(path.relative_to(root).parts)
    last = parts[-1]
    parts[-1] = last[:-4] if last.endswith(".pyi") else last[:-3] if last.endswith(".py") else last
    if parts[-1] == "__init__":
        parts.pop()
    root_name = root.name.lstrip(".")
    if not parts:
        return root_name
    if not root_name or root_name == parts[0]:
        return ".".join(parts)
    return root_name + "." + ".".join(parts)


def base_names(cls):
    """The base names as the class walk reads them: plain and dotted names, the name of a subscripted base."""
    names = []
    for base in cls.bases:
        if isinstance(base, ast.Subscript):
            base = base.value
        if isinstance(base, ast.Name):
            names.append(base.id)
        elif isinstance(base, ast.Attribute):
            names.append(ast.unparse(base))
    return names


def child_blocks(statement):
    """The statement lists directly inside a compound statement."""
    for name in ("body", "orelse", "finalbody"):
        block = getattr(statement, name, None)
        if isinstance(block, list):
            yield block
    for handler in getattr(statement, "handlers", []):
        yield handler.body
    for case in getattr(statement, "cases", []):
        yield case.body


class FileModel:
    """The records the parser's rules give for one file, and the fate of every definition `ast` sees."""

    def __init__(self, module):
        self.module = module
        self.records = set()  # (kind, line, qualified name, is_method)
        self.outcomes = collections.Counter()  # (ast kind, outcome)

    def build(self, tree):
        self.module_statements(tree.body)

    def module_statements(self, statements):
        # Definitions under module-level compound statements are the module's own, as unconditional ones are.
        for statement in statements:
            if isinstance(statement, ast.ClassDef):
                self.class_walk(statement, self.module)
            elif isinstance(statement, FUNCTIONS):
                self.record_function(statement, f"{self.module}.{statement.name}", False, "function")
                self.nested(statement.body, [statement.name], "function")
            else:
                for block in child_blocks(statement):
                    self.module_statements(block)

    def record_function(self, node, qualified_name, is_method, ast_kind):
        self.records.add(("function", node.lineno, qualified_name, is_method))
        method_kind = "method" if is_method else "function"
        self.outcomes[(ast_kind, RECORDED if method_kind == ast_kind else AS_NESTED_FUNCTION)] += 1

    def class_walk(self, cls, prefix):
        names = base_names(cls)
        qualified_name = f"{prefix}.{cls.name}"
        self.outcomes[("class", RECORDED)] += 1
        if any(name in ENUM_BASES for name in names):
            self.records.add(("enum", cls.lineno, qualified_name, False))
            self.lost(cls.body, "class", IN_ENUM)
            return
        kind = "protocol" if "Protocol" in names else "class"
        self.records.add((kind, cls.lineno, qualified_name, False))
        self.class_statements(cls.body, cls, qualified_name, prefix)

    def class_statements(self, statements, cls, qualified_name, prefix):
        # Definitions under if/try/... blocks of a class body are the class's own, as direct ones are.
        for statement in statements:
            if isinstance(statement, ast.ClassDef):
                self.class_walk(statement, qualified_name)
            elif isinstance(statement, FUNCTIONS):
                self.record_function(statement, f"{qualified_name}.{statement.name}", True, "method")
                self.nested(statement.body, [cls.name, statement.name], "function", prefix)
            else:
                for block in child_blocks(statement):
                    self.class_statements(block, cls, qualified_name, prefix)

    def nested(self, statements, scopes, parent_kind, prefix=None):
        prefix = prefix or self.module
        for statement in statements:
            if isinstance(statement, FUNCTIONS):
                ast_kind = "method" if parent_kind == "class" else "function"
                self.record_function(statement, ".".join([prefix, *scopes, statement.name]), False, ast_kind)
                self.nested(statement.body, [*scopes, statement.name], "function", prefix)
            elif isinstance(statement, ast.ClassDef):
                self.outcomes[("class", CLASS_IN_FUNCTION)] += 1
                self.nested(statement.body, [*scopes, statement.name], "class", prefix)
            else:
                for block in child_blocks(statement):
                    self.nested(block, scopes, parent_kind, prefix)

    def lost(self, statements, parent_kind, outcome):
        for statement in statements:
            if isinstance(statement, FUNCTIONS):
                self.outcomes[("method" if parent_kind == "class" else "function", outcome)] += 1
                self.lost(statement.body, "function", outcome)
            elif isinstance(statement, ast.ClassDef):
                self.outcomes[("class", outcome)] += 1
                self.lost(statement.body, "class", outcome)
            else:
                for block in child_blocks(statement):
                    self.lost(block, parent_kind, outcome)

    def lose_file(self, tree, outcome):
        self.lost(tree.body, "module", outcome)


def ast_counts(tree):
    """Functions (not in a class body), methods (in one, directly or under its blocks) and classes, as `ast`
    sees them."""
    counts = collections.Counter()

    def visit(node, in_class_body):
        for child in ast.iter_child_nodes(node):
            if isinstance(child, FUNCTIONS):
                counts["method" if in_class_body else "function"] += 1
                visit(child, False)
            elif isinstance(child, ast.ClassDef):
                counts["class"] += 1
                visit(child, True)
            elif isinstance(child, ast.stmt) or isinstance(child, (ast.excepthandler, ast.match_case)):
                # A definition under a block of a class body is still the class's own.
                visit(child, in_class_body)

    visit(tree, False)
    return counts


def ast_imports(tree):
    """The import paths the parser records, from `ast`: in source order, aliases dropped, relative dots kept,
    a wildcard import giving the module alone. `from __future__` is a statement of its own and gives none."""
    statements = [node for node in ast.walk(tree) if isinstance(node, (ast.Import, ast.ImportFrom))]
    statements.sort(key=lambda node: (node.lineno, node.col_offset))
    paths = []
    for node in statements:
        if isinstance(node, ast.Import):
            paths.extend(alias.name for alias in node.names)
            continue
        module = "." * node.level + (node.module or "")
        if node.level == 0 and node.module == "__future__":
            continue
        if [alias.name for alias in node.names] == ["*"]:
            paths.append(module)
            continue
        separator = "" if module.endswith(".") else "."
        paths.extend(f"{module}{separator}{alias.name}" for alias in node.names)
    return paths


def run_listing(build_dir, root, paths):
    """The parser's records per file path, from the listing tool."""
    tool = pathlib.Path(build_dir) / "ingest" / LISTING
    completed = subprocess.run(
        [str(tool), str(root)], input="".join(f"{p}\n" for p in paths), capture_output=True, text=True, check=True
    )
    files = {}
    current = None
    for line in completed.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            current = files[fields[1]] = {"status": fields[2], "records": set(), "imports": []}
        elif fields[0] == "import":
            current["imports"].append(fields[1])
        elif fields[0] == "function":
            name = re.sub(r"#\d+$", "", fields[3])
            current["records"].add(("function", int(fields[1]), name, fields[2] == "1"))
        else:
            current["records"].add((fields[0], int(fields[1]), fields[2], False))
    return files


def compare(build_dir, root):
    """Parses every .py file under root both ways. Returns the report dictionary."""
    root = pathlib.Path(root)
    paths = sorted(str(p) for p in root.rglob("*.py") if p.is_file())
    parsed = run_listing(build_dir, root, paths)
    report = {
        "files": len(paths),
        "statuses": collections.Counter(entry["status"] for entry in parsed.values()),
        "ast_unparsable": [],
        "ast": collections.Counter(),
        "parser": collections.Counter(),
        "outcomes": collections.Counter(),
        "mismatches": {},
        "import_mismatches": {},
        "imports": 0,
    }
    for path in paths:
        source = pathlib.Path(path).read_bytes()
        try:
            tree = ast.parse(source, filename=path)
        except (SyntaxError, ValueError) as error:
            report["ast_unparsable"].append(f"{path}: {error}")
            continue
        report["ast"].update(ast_counts(tree))
        model = FileModel(module_path(pathlib.Path(path), root))
        entry = parsed.get(path, {"status": "missing", "records": set()})
        try:
            source.decode("utf-8")
        except UnicodeDecodeError:
            model.lose_file(tree, NOT_UTF8)
        else:
            if entry["status"].startswith("skipped:"):
                model.lose_file(tree, SKIPPED)
            else:
                model.build(tree)
        report["outcomes"].update(model.outcomes)
        for kind, _, _, is_method in entry["records"]:
            report["parser"]["method" if is_method else "function" if kind == "function" else "class"] += 1
        if entry["status"] == "parsed":
            expected_imports = ast_imports(tree)
            report["imports"] += len(expected_imports)
            if entry["imports"] != expected_imports:
                report["import_mismatches"][path] = (entry["imports"], expected_imports)
        if entry["records"] != model.records:
            report["mismatches"][path] = {
                "only_parser": sorted(entry["records"] - model.records),
                "only_model": sorted(model.records - entry["records"]),
            }
    return report


def unexplained(report):
    """Per kind, the parser's count minus what the rules predict from the ast count; all zero when every
    difference is explained."""
    result = {}
    for kind in ("function", "method", "class"):
        predicted = report["ast"][kind]
        for (ast_kind, outcome), count in report["outcomes"].items():
            if outcome == RECORDED:
                continue
            if ast_kind == kind:
                predicted -= count
            if outcome == AS_NESTED_FUNCTION and kind == "function":
                predicted += count
        result[kind] = report["parser"][kind] - predicted
    return result


def format_report(report):
    lines = [f"files: {report['files']}  parser statuses: {dict(report['statuses'])}"]
    for kind in ("function", "method", "class"):
        lines.append(f"{kind} definitions: ast {report['ast'][kind]}, parser {report['parser'][kind]}")
        for (ast_kind, outcome), count in sorted(report["outcomes"].items()):
            if ast_kind == kind and outcome != RECORDED:
                lines.append(f"    {count:5d}  {outcome}")
    lines.append(f"differences no rule explains, per kind: {unexplained(report)}")
    lines.append(f"files ast cannot parse: {len(report['ast_unparsable'])}")
    lines.extend(f"    {entry}" for entry in report["ast_unparsable"])
    lines.append(f"import paths: {report['imports']}, files whose imports differ from ast: {len(report['import_mismatches'])}")
    for path, (parsed, expected) in sorted(report["import_mismatches"].items()):
        lines.append(f"    {path}: parser {parsed[:8]} ast {expected[:8]}")
    lines.append(f"files whose records differ from the rules: {len(report['mismatches'])}")
    for path, difference in sorted(report["mismatches"].items()):
        lines.append(f"    {path}: only parser {difference['only_parser'][:5]} only rules {difference['only_model'][:5]}")
    return "\n".join(lines)


if __name__ == "__main__":
    repo = pathlib.Path(__file__).resolve().parents[2]
    build = sys.argv[1] if len(sys.argv) > 1 else repo / "build"
    source_root = sys.argv[2] if len(sys.argv) > 2 else "/usr/lib/python3.11"
    print(format_report(compare(build, source_root)))
