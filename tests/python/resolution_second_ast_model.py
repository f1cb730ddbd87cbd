"""The route, decorator and function-reference stages, computed a second time from what Python's own `ast`
reads, beside what the stages wrote from the parser's records; every difference is sorted under the rule that
explains it.

The model takes from `ast` alone: the functions of each file with their definition lines and nesting, their
decorator expressions, the imports of each file, the identifiers passed as call arguments in each body and
the module-level `urlpatterns` lists. It joins them to the stage's rows through (file, definition line), the
identity both sides share.
"""

import ast
import collections
import pathlib
import subprocess

HTTP_FLASK = {"get", "post", "put", "delete", "patch", "head", "options"}
HTTP_FASTAPI = {"get", "put", "post", "head", "patch", "trace", "delete", "options"}
ROUTERS = {"router", "api_router"}
PREVIEW = 100  # characters of a constant's value the parser keeps

# Rules under which the stages may differ from this model, each checked before a difference is counted.
RULES = {
    "ast_rejects_file": "Python 3 cannot parse the file (old syntax kept as test data); the parser still "
    "recovers functions from it",
    "methods_keyword_spacing": "the stage finds the methods argument by the text `methods=`; written with "
    "blanks around `=` it is not found and the route takes the method ANY",
    "string_prefix": "a path literal with a prefix letter (r'', b'', f'') is no literal path for the stage",
    "decorator_not_a_call_text": "a decorator whose text has a ( only inside a string or a lambda is split at "
    "that ( by the stage",
    "decorator_trailing_comment": "the parser's decorator text runs to the end of its line and keeps a comment "
    "written after the expression; the edge is the same, its decorator_name carries the comment",
    "one_character_argument": "the parser records no function reference for a one-character name, so a "
    "function named T or f is never a REFERENCES_FN target",
}


def strip_trailing_comment(text):
    """The decorator text without a `# ...` comment after the expression (None when it has none)."""
    head, sep, _ = text.partition("#")
    return head.rstrip() if sep and "'" not in head and '"' not in head else None


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            out.append({"n": "\n", "t": "\t", "\\": "\\"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def run_listing(tool, root):
    out = subprocess.run([str(tool), str(root)], check=True, capture_output=True, text=True).stdout
    listing = {"files": [], "functions": {}, "routes": [], "handles": set(), "decorates": set(), "refers_fn": set()}
    for line in out.splitlines():
        kind, *fields = line.split("\t")
        if kind == "file":
            listing["files"].append(fields[0])
        elif kind == "function":
            path, number, nested, qname, decorators = fields
            decorators = [unescape(d) for d in decorators.split("\x1f")] if decorators else []
            listing["functions"][(path, int(number))] = (qname, nested == "1", decorators)
        elif kind == "route":
            rid, framework, method, path, file_path, number = fields
            listing["routes"].append((unescape(rid), framework, method, unescape(path), file_path, int(number)))
        elif kind == "handles":
            listing["handles"].add((unescape(fields[0]), fields[1]))
        elif kind == "decorates":
            listing["decorates"].add((fields[0], fields[1], unescape(fields[2])))
        elif kind == "refers_fn":
            listing["refers_fn"].add((fields[0], fields[1], int(fields[2])))
    return listing


class FileModel:
    """What one file holds, read by `ast`."""

    def __init__(self, path, source, tree):
        self.path = path
        self.source = source
        self.functions = []  # (line, name, nested, node)
        self.imports = []
        self.urlpatterns = []  # (line, value node)
        self._walk(tree, nested=False)
        for node in ast.walk(tree):
            if isinstance(node, ast.Import):
                self.imports += [a.name for a in node.names]
            elif isinstance(node, ast.ImportFrom) and node.module and node.level == 0:
                self.imports.append(node.module)
        for node in tree.body:
            if isinstance(node, ast.Assign) and any(isinstance(t, ast.Name) and t.id == "urlpatterns" for t in node.targets):
                self.urlpatterns.append((node.lineno, node.value))

    def _walk(self, node, nested):
        for child in ast.iter_child_nodes(node):
            if isinstance(child, (ast.FunctionDef, ast.AsyncFunctionDef)):
                self.functions.append((child.lineno, child.name, nested, child))
                self._walk(child, True)
            else:
                self._walk(child, nested)

    def text(self, node):
        return ast.get_source_segment(self.source, node)


def read_files(root, paths):
    models, rejected = {}, set()
    for path in paths:
        full = pathlib.Path(root) / path
        try:
            source = full.read_text(encoding="utf-8")
            tree = ast.parse(source)
        except (SyntaxError, ValueError, UnicodeDecodeError):
            rejected.add(path)
            continue
        models[path] = FileModel(path, source, tree)
    return models, rejected


class NameIndex:
    """Top-level functions by name, and nested ones by file then name; a name resolves to exactly one."""

    def __init__(self, entries):
        self.top = collections.defaultdict(list)
        self.nested = collections.defaultdict(lambda: collections.defaultdict(list))
        for path, name, nested, qname in entries:
            (self.nested[path] if nested else self.top)[name].append(qname)

    def unique(self, name, path):
        found = self.top.get(name, []) + (self.nested[path].get(name, []) if path in self.nested else [])
        return found[0] if len(found) == 1 else None

    def resolve(self, name, path, caller, functions):
        """Lexical scope first: the nested function of the name that the innermost function enclosing `caller`
        (or `caller` itself) defines, which shadows every other function of the name (a tie between two is none);
        else the one function of the name."""
        best, depth, tied = None, -1, False
        for qname in self.nested[path].get(name, []) if path in self.nested else []:
            owner = qname.rsplit(".", 1)[0]
            if owner not in functions or not (caller == owner or caller.startswith(owner + ".")):
                continue
            if len(owner) > depth:
                best, depth, tied = qname, len(owner), False
            elif len(owner) == depth:
                tied = True
        if best is not None:
            return None if tied else best
        return self.unique(name, path)


def route_parts(node):
    """(method, receiver) of a decorator call's callee, lower case; the receiver None when absent."""
    func = node.func
    if isinstance(func, ast.Attribute):
        value = func.value
        receiver = value.attr if isinstance(value, ast.Attribute) else value.id if isinstance(value, ast.Name) else None
        return func.attr.lower(), (receiver.lower() if receiver else None)
    if isinstance(func, ast.Name):
        return func.id.lower(), None
    return None, None


def literal_path(model, node):
    """The first positional argument when it is a plain string literal, as written between its quotes."""
    if not node.args or not isinstance(node.args[0], ast.Constant) or not isinstance(node.args[0].value, str):
        return None, None
    text = model.text(node.args[0])
    if text[0] not in "'\"":
        return None, "string_prefix"
    if text.startswith(("'''", '"""')):
        return None, None
    return text[1:-1], None


def flask_methods(model, node):
    for keyword in node.keywords:
        if keyword.arg == "methods" and isinstance(keyword.value, (ast.List, ast.Tuple)):
            spacing = "methods=" not in model.text(node)
            methods = [e.value.upper() for e in keyword.value.elts if isinstance(e, ast.Constant)]
            return methods, ("methods_keyword_spacing" if spacing else None)
    return ["ANY"], None


def model_routes(models, index_of):
    """Routes (id, framework, method, path, file, line) and handler links, with the rule each route relies on."""
    routes, handles, ruled = [], set(), {}
    fastapi = {p for p, m in models.items() if any(i.split(".")[0] == "fastapi" for i in m.imports)}
    flask, fast = [], []
    for path, model in models.items():
        for line, _name, _nested, fn in model.functions:
            qname = index_of.get((path, line))
            for d in fn.decorator_list:
                if not isinstance(d, ast.Call):
                    continue
                method, receiver = route_parts(d)
                if method is None:
                    continue
                route, rule = literal_path(model, d)
                if route is None:
                    continue
                if receiver not in ROUTERS:
                    if method == "route":
                        methods, rule = flask_methods(model, d)
                        flask += [("flask", m, route, path, line, qname, rule) for m in methods]
                    elif path not in fastapi and method in HTTP_FLASK:
                        flask.append(("flask", method.upper(), route, path, line, qname, rule))
                if method in HTTP_FASTAPI and (receiver in ROUTERS or (receiver == "app" and path in fastapi)):
                    fast.append(("fastapi", method.upper(), route, path, line, qname, rule))
    django = []
    all_functions = NameIndex(
        (p, n, nested, index_of.get((p, line), f"{p}:{line}")) for p, m in models.items() for line, n, nested, _ in m.functions
    )
    for path, model in models.items():
        for line, value in model.urlpatterns:
            start = value.col_offset
            lines = model.source.splitlines(keepends=True)
            offset_of = lambda ln, col: sum(len(x) for x in lines[: ln - 1]) + len(lines[ln - 1].encode()[:col].decode())
            value_start = offset_of(value.lineno, start)
            for call in (value.elts if isinstance(value, (ast.List, ast.Tuple)) else []):
                if not isinstance(call, ast.Call) or not isinstance(call.func, ast.Name):
                    continue
                if call.func.id not in ("path", "re_path", "url"):
                    continue
                if offset_of(call.end_lineno, call.end_col_offset) - value_start > PREVIEW:
                    continue  # beyond the parser's preview of the value
                pattern, rule = literal_path(model, call)
                if pattern is None:
                    continue
                view = None
                if len(call.args) > 1 and not (isinstance(call.args[1], ast.Call) and isinstance(call.args[1].func, ast.Name) and call.args[1].func.id == "include"):
                    expr = call.args[1]
                    while isinstance(expr, ast.Call):
                        expr = expr.func
                    view = expr.attr if isinstance(expr, ast.Attribute) else expr.id if isinstance(expr, ast.Name) else None
                django.append(("django", "ANY", pattern, path, line, all_functions.unique(view, path) if view else None, rule))
    seen = set()
    for framework, method, route, path, line, handler, rule in flask + fast + django:
        rid = "::".join((framework, method, route, path))
        if rid not in seen:
            seen.add(rid)
            routes.append((rid, framework, method, route, path, line))
            if rule:
                ruled[rid] = rule
            if rule == "methods_keyword_spacing":
                ruled["::".join((framework, "ANY", route, path))] = rule
        if handler:
            handles.add((rid, handler))
    return routes, handles, ruled


def lookup_name(text):
    head = text.split("(", 1)[0].strip()
    if not head:
        return None
    if "::" in head:
        return head.rsplit("::", 1)[1]
    return head.rsplit(".", 1)[-1]


def argument_names(fn):
    """(name, line) of identifiers passed as call arguments in the body, outside nested definitions."""
    refs = []

    def visit(node):
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            return
        if isinstance(node, ast.ClassDef) and node.decorator_list:
            return
        if isinstance(node, ast.Call):
            refs.extend((a.id, a.lineno) for a in node.args if isinstance(a, ast.Name))
            refs.extend((k.value.id, k.value.lineno) for k in node.keywords if k.arg and isinstance(k.value, ast.Name))
        for child in ast.iter_child_nodes(node):
            visit(child)

    for statement in fn.body:
        visit(statement)
    return refs


def compare(tool, root):
    listing = run_listing(tool, root)
    paths = sorted(p for p in set(listing["files"]) if p.endswith(".py"))
    models, rejected = read_files(root, paths)
    index_of = {key: value[0] for key, value in listing["functions"].items()}
    report = {"functions": 0, "decorators_agree": 0, "decorator_differences": [], "unmatched_functions": [],
              "rules": collections.Counter(), "routes": len(listing["routes"]), "handles": len(listing["handles"]),
              "decorates": len(listing["decorates"]), "refers_fn": len(listing["refers_fn"]), "unexplained": []}

    entries = []
    for path, model in models.items():
        for line, name, nested, fn in model.functions:
            record = listing["functions"].get((path, line))
            if record is None:
                report["unmatched_functions"].append((path, line, name))
                continue
            report["functions"] += 1
            expected = [model.text(d).strip() for d in fn.decorator_list]
            if record[2] == expected:
                report["decorators_agree"] += 1
            elif [strip_trailing_comment(d) or d for d in record[2]] == expected:
                report["rules"]["decorator_trailing_comment"] += 1
            else:
                report["decorator_differences"].append((path, line, record[2], expected))
            entries.append((path, name, nested, record[0], fn, model))
    for path in rejected:
        report["rules"]["ast_rejects_file"] += sum(1 for p, _ in listing["functions"] if p == path)

    index = NameIndex((p, n, nested, q) for p, n, nested, q, _, _ in entries)
    functions = {q for _, _, _, q, _, _ in entries}
    decorates, refers, ref_names = set(), set(), {}
    for path, _name, _nested, qname, fn, model in entries:
        emitted = set()
        for d in fn.decorator_list:
            text = model.text(d).strip()
            name = lookup_name(text)
            target = index.resolve(name, path, qname, functions) if name is not None else None
            if target and target != qname and target not in emitted:
                emitted.add(target)
                decorates.add((target, qname, text))
        first = {}
        for name, line in argument_names(fn):
            first[name] = min(line, first.get(name, line))
        emitted = set()
        for name, line in sorted(first.items(), key=lambda item: item[0]):
            target = index.resolve(name, path, qname, functions)
            if target and target != qname and target not in emitted:
                emitted.add(target)
                refers.add((qname, target, line))
                ref_names[(qname, target, line)] = name

    def sort_out(kind, produced, expected, rule_of=lambda row: None):
        for row in sorted(produced ^ expected):
            rule = rule_of(row)
            if rule:
                report["rules"][rule] += 1
            else:
                report["unexplained"].append((kind, "stage only" if row in produced else "model only", row))

    def decorator_rule(row):
        text = row[2]
        stripped = strip_trailing_comment(text)
        if row in listing["decorates"] and stripped and (row[0], row[1], stripped) in decorates:
            return "decorator_trailing_comment"
        if row in decorates and any(r[:2] == row[:2] and strip_trailing_comment(r[2]) == text for r in listing["decorates"]):
            return "decorator_trailing_comment"
        head = text.split("(", 1)[0]
        return "decorator_not_a_call_text" if ("'" in head or '"' in head or "lambda" in head) else None

    rejected_functions = {q for (p, _), (q, _, _) in listing["functions"].items() if p in rejected}
    touches_rejected = lambda row: row[0] in rejected_functions or row[1] in rejected_functions
    sort_out("decorates", listing["decorates"], decorates, lambda r: "ast_rejects_file" if touches_rejected(r) else decorator_rule(r))
    def reference_rule(row):
        if touches_rejected(row):
            return "ast_rejects_file"
        if row not in listing["refers_fn"] and len(ref_names.get(row, "xx")) < 2:
            return "one_character_argument"
        return None

    sort_out("refers_fn", listing["refers_fn"], refers, reference_rule)

    routes, handles, ruled = model_routes(models, index_of)
    report["model_routes"] = len(routes)
    route_rule = lambda row: ruled.get(row[0]) or ("ast_rejects_file" if row[4] in rejected else None)
    sort_out("route", set(listing["routes"]), set(routes), route_rule)
    sort_out("handles", listing["handles"], handles, lambda row: ruled.get(row[0]))
    report["decorates_agree"] = len(listing["decorates"] & decorates)
    report["refers_fn_agree"] = len(listing["refers_fn"] & refers)
    report["routes_agree"] = len(set(listing["routes"]) & set(routes))
    return report


def format_report(report):
    lines = [
        f"functions matched with ast: {report['functions']} (decorators agree: {report['decorators_agree']})",
        f"stage rows: routes {report['routes']}, handles {report['handles']}, decorates {report['decorates']}, "
        f"references_fn {report['refers_fn']}",
        f"agree with the model: routes {report['routes_agree']}, decorates {report['decorates_agree']}, "
        f"references_fn {report['refers_fn_agree']}",
        f"functions ast sees that the parser did not record (the parser's own check sorts them; both sides here "
        f"leave them out): {len(report['unmatched_functions'])}",
        f"decorator text differences: {len(report['decorator_differences'])}",
    ]
    lines += [f"explained by {rule} ({RULES[rule]}): {count}" for rule, count in sorted(report["rules"].items())]
    lines += [f"UNEXPLAINED {d}" for d in report["unexplained"][:40]]
    lines += [f"DECORATOR TEXT {d}" for d in report["decorator_differences"][:20]]
    return "\n".join(lines)
