"""CALLS edges of a built graph checked against Jedi's `goto` over a fixed sample of a Python tree.

For every call in a function of a sampled file, Jedi (`Script.goto(..., follow_imports=True)` with the tree as
its project) names what the called name stands for. A function definition of the tree among its answers is
an oracle target; functions are matched by (file, line of the `def`). Every difference between the graph's
CALLS edges and the oracle is sorted under a named rule.

Run it directly for a report: python3 tests/python/jedi_calls_model.py [vantrel-cli] [tree] [sample size]
"""

import ast
import collections
import concurrent.futures
import functools
import json
import pathlib
import subprocess
import sys
import tempfile

FUNCTIONS = (ast.FunctionDef, ast.AsyncFunctionDef)
EDGE_QUERY = (
    "MATCH (a:Function)-[r:CALLS]->(b:Function) RETURN a.file_path, a.line_number, b.qualified_name, "
    "b.file_path, b.line_number, r.call_lines"
)
FUNCTION_QUERY = "MATCH (f:Function) RETURN f.file_path, f.line_number"
EXAMPLES_PER_RULE = 4
# Folders of the tree that are not part of the library: installed third-party packages and build data.
EXCLUDED_PARTS = {"dist-packages", "site-packages", "__pycache__"}
# Folders that Debian packages outside scripts/setup's list add to the standard library's tree (python3-tk,
# pulled in by plotting packages, idle, the examples): whether a machine has them depends on what else was
# installed there, and with them the sample would shift from machine to machine. The test package's full suite
# (libpython3.11-testsuite) is kept out for the same reason.
OPTIONAL_PACKAGE_FOLDERS = {"tkinter", "idlelib", "turtledemo", "test"}


def sample_files(root, count):
    """Every n-th Python file of the tree in path order, about `count` of them: the same list on every run."""
    files = sorted(
        path.relative_to(root).as_posix()
        for path in root.rglob("*.py")
        if not EXCLUDED_PARTS.intersection(path.relative_to(root).parts)
        and path.relative_to(root).parts[0] not in OPTIONAL_PACKAGE_FOLDERS
        and not path.name.startswith("config-")
    )
    step = max(1, len(files) // count)
    return files[::step][:count]


def call_shape(func):
    """How the called expression reaches its name; the difference rules read it."""
    if isinstance(func, ast.Name):
        return "name"
    value = func.value
    if isinstance(value, ast.Name):
        if value.id in ("self", "cls"):
            return "self"
        return "name.attr"
    if isinstance(value, ast.Call) and isinstance(value.func, ast.Name) and value.func.id == "super":
        return "super"
    return "expr.attr"


class SiteCollector(ast.NodeVisitor):
    """The calls of a module whose called expression ends in a name, each with its innermost enclosing def."""

    def __init__(self):
        self.sites = []
        self.callers = []
        self.definitions = []

    def visit_function(self, node):
        self.definitions.append(node.lineno)
        # Decorators and defaults run in the enclosing scope.
        for expression in node.decorator_list + node.args.defaults + node.args.kw_defaults:
            if expression is not None:
                self.visit(expression)
        self.callers.append(node.lineno)
        for statement in node.body:
            self.visit(statement)
        self.callers.pop()

    visit_FunctionDef = visit_function
    visit_AsyncFunctionDef = visit_function

    def visit_Call(self, node):
        func = node.func
        name = func.id if isinstance(func, ast.Name) else func.attr if isinstance(func, ast.Attribute) else None
        if name is not None and self.callers:
            self.sites.append(
                {
                    "caller": self.callers[-1],
                    "line": node.lineno,
                    "name": name,
                    "shape": call_shape(func),
                    "head": func.value.id if isinstance(func, ast.Attribute) and isinstance(func.value, ast.Name) else "",
                    "position": (func.end_lineno, func.end_col_offset - len(name)),
                }
            )
        self.generic_visit(node)


def collect_sites(path):
    collector = SiteCollector()
    collector.visit(ast.parse(path.read_bytes(), filename=str(path)))
    return collector.sites, collector.definitions


@functools.lru_cache(maxsize=None)
def def_lines(root, relative):
    """The lines of the `def`s of a file of the tree."""
    try:
        tree = ast.parse((pathlib.Path(root) / relative).read_bytes())
    except (OSError, SyntaxError, ValueError):
        return frozenset()
    return frozenset(node.lineno for node in ast.walk(tree) if isinstance(node, FUNCTIONS))


def block_statements(statements):
    """The statements of a body, those under its if/try/with/for/while blocks included (where conditional
    definitions live)."""
    for statement in statements:
        yield statement
        if not isinstance(statement, (*FUNCTIONS, ast.ClassDef)):
            for name in ("body", "orelse", "finalbody"):
                yield from block_statements(getattr(statement, name, []) or [])
            for handler in getattr(statement, "handlers", []):
                yield from block_statements(handler.body)


@functools.lru_cache(maxsize=None)
def def_line_by_path(root, relative, path):
    """The line of the last `def` reached by the dotted `path` of class and function names in a file of the
    tree (the later of two definitions is the one that runs), or None."""
    try:
        statements = ast.parse((pathlib.Path(root) / relative).read_bytes()).body
    except (OSError, SyntaxError, ValueError):
        return None
    node = None
    for name in path:
        found = [s for s in block_statements(statements) if isinstance(s, (*FUNCTIONS, ast.ClassDef)) and s.name == name]
        if not found:
            return None
        node = found[-1]
        statements = node.body
    return node.lineno if isinstance(node, FUNCTIONS) else None


def source_of_stub(root, full_name):
    """The (file, def line) in the tree of what a typeshed stub declares under `full_name`, or None: Jedi
    answers with the stub of a standard-library module even where the tree holds its source."""
    parts = full_name.split(".")
    for cut in range(len(parts) - 1, 0, -1):
        module = "/".join(parts[:cut])
        for relative in (f"{module}.py", f"{module}/__init__.py"):
            if (pathlib.Path(root) / relative).is_file():
                line = def_line_by_path(root, relative, tuple(parts[cut:]))
                return (relative, line) if line is not None else None
    return None


def jedi_answers(job):
    """The call sites and function definitions of one file, each site with Jedi's answers."""
    import jedi  # imported in the worker: the parent process never needs it

    root, relative = job
    path = pathlib.Path(root) / relative
    sites, definitions = collect_sites(path)
    script = jedi.Script(path=str(path), project=jedi.Project(root))
    for site in sites:
        answers = []
        try:
            found = script.goto(*site["position"], follow_imports=True)
        except Exception as error:  # noqa: BLE001  (an oracle fault is a rule of its own, never a crash)
            found = []
            site["oracle_error"] = type(error).__name__
        for definition in found:
            module_path = str(definition.module_path) if definition.module_path else ""
            inside = module_path.startswith(root + "/") and not EXCLUDED_PARTS.intersection(
                pathlib.Path(module_path).parts
            )
            answer = {"type": definition.type, "file": module_path[len(root) + 1 :] if inside else None,
                      "line": definition.line}
            if not inside and module_path.endswith(".pyi") and definition.type == "function" and definition.full_name:
                source = source_of_stub(root, definition.full_name)
                if source is not None:
                    answer.update(file=source[0], line=source[1], from_stub=True)
            answers.append(answer)
        site["answers"] = answers
    return relative, sites, definitions


def query_rows(cli, graph, text):
    run = subprocess.run(
        [str(cli), "query", "--graph", str(graph), "--format", "json", text], capture_output=True, text=True
    )
    if run.returncode != 0:
        raise RuntimeError(f"query failed: {run.stderr}")
    return json.loads(run.stdout)["rows"]


def built_graph(cli, root, out_dir):
    graph = pathlib.Path(out_dir) / "graph.tsl"
    run = subprocess.run([str(cli), "build", str(root), "--output", str(graph)], capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(f"build failed: {run.stderr}")
    return graph


def simple_name(qualified):
    qualified = qualified.split("#", 1)[0]
    return qualified.rsplit(".", 1)[-1]


def miss_rule(site, target, functions, site_edges):
    """The rule under which an oracle pair (site, target) has no CALLS edge."""
    if (site["file"], site["caller"]) not in functions:
        return "graph: caller definition missing"
    if target not in functions:
        return "graph: target definition missing"
    if site_edges:
        return "graph: linked only other same-named functions"
    same_file = target[0] == site["file"]
    shape = site["shape"]
    if shape == "self":
        return "graph: method of self/cls not linked"
    if shape == "super":
        return "graph: method through super() not linked"
    if shape == "expr.attr":
        return "jedi: inferred type of an attribute, item or call result"
    if shape == "name.attr":
        return "graph: attribute of a module or class not followed" if site["head_is_global"] else (
            "jedi: inferred type of a local value"
        )
    return "graph: same-file name not linked" if same_file else "graph: imported name not linked"


def false_rule(site, callee):
    """The rule under which an edge at an oracle-resolved site goes to a definition the oracle does not give."""
    kinds = {answer["type"] for answer in site["answers"]}
    if not site["targets"]:
        if "class" in kinds:
            return "oracle: a class (construction), graph: a function"
        if any(answer["type"] == "function" for answer in site["answers"]):
            return "oracle: a built-in or external function, graph: a project one"
        if kinds & {"param", "statement", "instance"}:
            return "oracle: a local or module value, graph: a function"
        return "oracle: a module or other name, graph: a function"
    if callee[0] == site["file"]:
        return "graph: another same-named function of the file"
    return "graph: another same-named function elsewhere"


def global_heads(path):
    """The names a module binds at its top level (imports, defs, classes): a call through one of them is a
    module or class attribute, not a value of the function."""
    names = set()
    for statement in ast.parse(path.read_bytes()).body:
        if isinstance(statement, (ast.Import, ast.ImportFrom)):
            for alias in statement.names:
                names.add((alias.asname or alias.name).split(".")[0])
        elif isinstance(statement, (*FUNCTIONS, ast.ClassDef)):
            names.add(statement.name)
    return names


def compare(cli, root, sample_size, workers=2):
    root = pathlib.Path(root).resolve()
    files = sample_files(root, sample_size)
    with tempfile.TemporaryDirectory() as out_dir:
        graph = built_graph(cli, root, out_dir)
        edge_rows = query_rows(cli, graph, EDGE_QUERY)
        function_rows = query_rows(cli, graph, FUNCTION_QUERY)
    functions = {(row[0], row[1]) for row in function_rows}
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
        per_file = list(pool.map(jedi_answers, [(str(root), relative) for relative in files]))

    # Edges by (caller file, caller line, call line, callee simple name).
    edges_at = collections.defaultdict(set)
    for caller_file, caller_line, callee_name, callee_file, callee_line, lines in edge_rows:
        for line in str(lines).split(","):
            if line:
                edges_at[(caller_file, caller_line, int(line), simple_name(callee_name))].add(
                    (callee_file, callee_line)
                )

    report = {
        "files": len(files),
        "sites": 0,
        "oracle_sites": 0,
        "definitions": 0,
        "definitions_missing": 0,
        "oracle_stops_at_import": 0,
        "edges_checked": 0,
        "edges_confirmed": 0,
        "pairs": 0,
        "pairs_found": 0,
        "false_edges": collections.Counter(),
        "missed_pairs": collections.Counter(),
        # The first few differences of each rule, as "file:line name -> target file:line".
        "examples": collections.defaultdict(list),
    }

    def note(rule, site, target):
        examples = report["examples"][rule]
        if len(examples) < EXAMPLES_PER_RULE:
            examples.append(f"{site['file']}:{site['line']} {site['name']} -> {target[0]}:{target[1]}")

    pairs = {}
    edge_pairs = {(row[0], row[1], row[3], row[4]) for row in edge_rows}
    for relative, sites, definitions in per_file:
        report["definitions"] += len(definitions)
        report["definitions_missing"] += sum((relative, line) not in functions for line in definitions)
        heads = global_heads(root / relative)
        # Sites that share a key (the same name called twice on a line) share their targets.
        by_key = collections.defaultdict(list)
        for site in sites:
            site["file"] = relative
            functions_in_tree = [
                (answer["file"], answer["line"])
                for answer in site["answers"]
                if answer["type"] == "function" and answer["file"] is not None
            ]
            site["targets"] = {target for target in functions_in_tree if target[1] in def_lines(str(root), target[0])}
            if len(site["targets"]) < len(functions_in_tree):
                # Jedi stops at the name in an import from a compiled module: it cannot say which definition
                # runs, so the site is left out.
                report["oracle_stops_at_import"] += 1
                site["answers"] = []
            site["head_is_global"] = site["head"] in heads
            by_key[(relative, site["caller"], site["line"], site["name"])].append(site)
            report["sites"] += 1
        for key, group in by_key.items():
            answered = [site for site in group if site["answers"]]
            if not answered:
                continue
            report["oracle_sites"] += 1
            targets = set().union(*(site["targets"] for site in answered))
            site = dict(answered[0], targets=targets)
            site_edges = edges_at.get(key, set())
            for callee in sorted(site_edges):
                report["edges_checked"] += 1
                if callee in targets:
                    report["edges_confirmed"] += 1
                else:
                    rule = false_rule(site, callee)
                    report["false_edges"][rule] += 1
                    note(rule, site, callee)
            for target in sorted(targets):
                pairs.setdefault(((relative, site["caller"]), target), (site, site_edges))
    for ((caller_file, caller_line), target), (site, site_edges) in pairs.items():
        report["pairs"] += 1
        if (caller_file, caller_line, target[0], target[1]) in edge_pairs:
            report["pairs_found"] += 1
        else:
            rule = miss_rule(site, target, functions, site_edges)
            report["missed_pairs"][rule] += 1
            note(rule, site, target)
    report["precision"] = report["edges_confirmed"] / max(1, report["edges_checked"])
    report["recall"] = report["pairs_found"] / max(1, report["pairs"])
    report["false_edges"] = dict(report["false_edges"].most_common())
    report["missed_pairs"] = dict(report["missed_pairs"].most_common())
    report["examples"] = dict(sorted(report["examples"].items()))
    return report


def format_report(report):
    return json.dumps(report, indent=2)


if __name__ == "__main__":
    cli = sys.argv[1] if len(sys.argv) > 1 else "build/bin/vantrel-cli"
    tree = sys.argv[2] if len(sys.argv) > 2 else "/usr/lib/python3.11"
    size = int(sys.argv[3]) if len(sys.argv) > 3 else 48
    print(format_report(compare(cli, tree, size)))
