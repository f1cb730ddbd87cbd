"""The calls of a C or C++ tree as clang's AST resolves them (libclang, Debian's python3-clang), and the
comparison of a graph's CALLS edges with them.

Every source file is parsed on its own, with the tree's directories on the include path and nothing configured
(the files are read as written). In each function body defined in a file of the tree, every call expression
whose callee clang resolves to a declared function names that function by its USR; the definitions of all the
translation units together give each USR its definition (file and the lines from its extent's start to its
name), so a call in one file reaches the definition another file holds. A function with no definition in the
tree is represented by its declarations in the tree (a prototype is the right target only then), and a call of a
function declared outside the tree reaches no project function at all. A call through a function pointer or
another value names no declaration; a call of a template's instance (of a function template, or a member of a
class template) reaches the template it was made from, the function the source defines; a C++ construction clang
makes without a call written on the line (a copy, a conversion) is left out, as is a conversion function it
calls where the line does not write `operator`, and a template's call that only an instantiation resolves names
nothing.

A site is (caller, line): the caller's definition and the line the call is written on. A call is written when the
text spells it: its start lies in the file, outside a macro's body, as a call written as a macro's argument does
(`EXPECT_EQ(fmt::format("{}", 1), "1")`: the `fmt::format` call sits where its argument is written). A call a
macro's body makes (EXPECT_EQ's comparison helper) starts at the macro's name, on the line the macro is used: the
text names the macro, not the callee, and no extractor that reads the source can link it.

Precision counts the call lines of the graph's edges whose caller clang reads, and the share whose target is one
of the functions clang names at that site (an edge at a line where clang sees no call is wrong); edges from
functions clang does not read (in a preprocessor branch it does not take) and edges at a template's unresolved
call are counted apart. Recall counts the (caller, callee) pairs clang finds, and the share the graph links;
the pairs with a written call are counted apart, and their share (the written-call recall) is the figure the
goal is judged on, since the other pairs are no call the source writes. Every difference is counted under the
rule that explains it.
"""

import collections
import ctypes
import os
import re

import clang.cindex as ci

K = ci.CursorKind
FUNCTION_KINDS = {K.FUNCTION_DECL, K.FUNCTION_TEMPLATE, K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR,
                  K.CONVERSION_FUNCTION}
CALL_KIND_IDS = {K.CALL_EXPR.value}
# The declarations whose children hold function definitions the walk reads.
SCOPE_KINDS = {K.NAMESPACE, K.LINKAGE_SPEC, K.UNEXPOSED_DECL, K.STRUCT_DECL, K.CLASS_DECL, K.CLASS_TEMPLATE,
               K.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION, K.UNION_DECL}
VISITED_KIND_IDS = {kind.value for kind in FUNCTION_KINDS | SCOPE_KINDS}
MACRO_USE_ID = K.MACRO_INSTANTIATION.value
HEADER_SUFFIXES = {".h", ".hh", ".hpp", ".hxx"}

EDGE_QUERY = ("MATCH (a:Function)-[r:CALLS]->(b:Function) RETURN a.file_path, a.line_number, b.file_path, "
              "b.line_number, b.name, r.call_lines")
MACRO_MADE = "missed: a call a macro's body makes (no call of the pair is written in the file)"
FUNCTION_QUERY = "MATCH (f:Function) RETURN f.file_path, f.line_number, f.name"


class Function:
    """A function clang declares in the tree: its definition, or its declarations when it has none."""
    __slots__ = ("usr", "name", "definition", "declarations", "read")

    def __init__(self, usr, name):
        self.usr, self.name, self.definition, self.declarations = usr, name, None, set()
        self.read = False  # whether its body's calls were listed

    def targets(self):
        """The (file, low, high) spans an edge may point at: the definition, or the declarations without one."""
        return {self.definition} if self.definition is not None else self.declarations


class Oracle:
    def __init__(self):
        self.functions = {}  # usr -> Function (declared in the tree)
        # (caller usr, call line) -> {"callees": {usr: name}, "external": {name}, "values": n, "macro": {usr}}
        self.sites = collections.defaultdict(
            lambda: {"callees": {}, "external": set(), "values": 0, "dependent": 0, "macro": set()})
        self.errors = []


def relative(root, name):
    # clang names a file by the path it was included through (`test/../src/os.cc` where a test includes
    # "../src/os.cc"); the graph names it by its place in the tree.
    name = os.path.normpath(name)
    prefix = str(root).rstrip("/") + "/"
    return name[len(prefix):] if name.startswith(prefix) else None


def span(root, cursor):
    file = relative(root, cursor.location.file.name)
    return (file, min(cursor.extent.start.line, cursor.location.line), cursor.location.line)


def callee_of(call):
    """The declaration a call expression names, or None for a call through a value."""
    referenced = call.referenced
    if referenced is None:
        return None
    if referenced.kind in FUNCTION_KINDS:
        return referenced
    return None


def read_unit(oracle, root, path, is_cpp, include_dirs, source_lines, caller_prefixes):
    """Reads one translation unit into `oracle`; `caller_prefixes` is (the prefixes of caller files, the
    prefixes of foreign ones)."""
    args = ["-x", "c++", "-std=gnu++20"] if is_cpp else ["-x", "c", "-std=gnu11"]
    index = ci.Index.create()
    try:
        unit = index.parse(str(path), args=[*args, *(f"-I{d}" for d in include_dirs)],
                           options=ci.TranslationUnit.PARSE_INCOMPLETE |
                           ci.TranslationUnit.PARSE_DETAILED_PROCESSING_RECORD)
    except ci.TranslationUnitLoadError as error:
        oracle.errors.append(f"{path}: {error}")
        return

    # Where each use of a macro starts, (file, offset): a call whose start maps there is made by the macro's body.
    # The unit's top level is listed once, for the macro uses and for the declarations: with the detailed
    # record it holds every macro use of every header.
    top_level, macro_uses = top_level_of(unit)

    # A unit names each file by one handle: whether it lies in the tree is worked out once per file, not once
    # per declaration of the headers every unit of a project includes.
    tree_files = {}

    def in_tree(cursor):
        handle = ci.c_object_p()
        ci.conf.lib.clang_getInstantiationLocation(cursor.location, ci.byref(handle), None, None, None)
        if not handle:
            return False
        key = ctypes.cast(handle, ctypes.c_void_p).value
        inside = tree_files.get(key)
        if inside is None:
            inside = tree_files[key] = relative(root, ci.File(handle).name) is not None
        return inside

    def declare(cursor):
        usr = cursor.get_usr()
        if not usr:
            return None
        function = oracle.functions.get(usr)
        if function is None:
            function = oracle.functions[usr] = Function(usr, cursor.spelling)
        where = span(root, cursor)
        if cursor.is_definition():
            function.definition = where
        else:
            function.declarations.add(where)
        return function

    def calls(body, caller_usr):
        for cursor in descendants_of_kinds(body, CALL_KIND_IDS):
            if cursor.location.file is None:
                continue
            file, line, offset = file_location(cursor.location)
            site = oracle.sites[(caller_usr, line)]
            callee = callee_of(cursor)
            if callee is None:
                referenced = cursor.referenced
                if is_cpp and (referenced is None or referenced.kind == K.OVERLOADED_DECL_REF):
                    site["dependent"] += 1  # a template's call that only an instantiation resolves
                else:
                    site["values"] += 1
                continue
            # The instance tells a construction or a conversion: the template either is made from is a function
            # template.
            constructs = callee.kind == K.CONSTRUCTOR
            converts = callee.kind == K.CONVERSION_FUNCTION
            # A call of a template's instance names the instance, which the source never writes: the
            # template it was made from is the function the call reaches.
            # A member template of a class template's instance (`buffer<int>::operator[]<Idx>`) is made from
            # the member template of the instance, which is made from the one the class template defines: each
            # step goes one level up, until the function the source writes.
            for _ in range(4):
                template = ci.conf.lib.clang_getSpecializedCursorTemplate(callee)
                if template is None or template.kind not in FUNCTION_KINDS or template == callee:
                    break
                callee = template
            definition = callee.get_definition()
            if definition is not None and definition.kind in FUNCTION_KINDS:
                callee = definition
            if constructs and not name_on_line(source_lines, file, line, callee.spelling.split("<")[0]):
                continue  # an implicit construction: a copy, a conversion, a member's default
            if converts and not name_on_line(source_lines, file, line, "operator"):
                continue  # an implicit conversion (`operator Matcher<T>()` where a matcher is expected)
            usr = callee.get_usr()
            if not in_tree(callee) or callee.spelling.startswith("__builtin_"):
                site["external"].add(callee.spelling)
                continue
            declare(callee)
            site["callees"][usr] = callee.spelling
            if (file, offset) in macro_uses:
                site["macro"].add(usr)

    def visit(children):
        for cursor in children:
            # The kind is a field of the cursor, cheaper to test than the file: most top-level cursors of a
            # unit are the declarations of system headers, of kinds the walk passes over.
            if cursor._kind_id not in VISITED_KIND_IDS or not in_tree(cursor):
                continue
            if cursor.kind in FUNCTION_KINDS:
                function = declare(cursor)
                if function is not None and cursor.is_definition() and \
                        function.definition[0].startswith(caller_prefixes[0]) and \
                        not function.definition[0].startswith(caller_prefixes[1]):
                    function.read = True
                    calls(cursor, function.usr)
            else:
                visit(cursor.get_children())
    visit(top_level)


def descendants_of_kinds(cursor, kind_ids):
    """The cursors below `cursor` whose kind is one of `kind_ids`, in preorder. libclang walks the tree itself;
    Python sees each cursor once as the bare structure and keeps only those asked for (a body holds many
    more expressions than calls)."""
    found = []

    def visitor(child, _parent, _data):
        if child._kind_id in kind_ids:
            child._tu = cursor._tu  # the unit outlives the cursor's use
            found.append(child)
        return 2  # recurse

    visit_children(cursor, visitor)
    return found


def top_level_of(unit):
    """The unit's top-level cursors other than macro uses, and where each macro use starts, (file name,
    offset). With the detailed record the top level holds every macro use of every header: those are read
    in the walk, by file handle, and only their start is kept."""
    cursors, starts, names = [], set(), {}
    handle, offset = ci.c_object_p(), ci.c_uint()

    def visitor(child, _parent, _data):
        if child._kind_id != MACRO_USE_ID:
            child._tu = unit
            cursors.append(child)
            return 1  # continue
        start = ci.conf.lib.clang_getRangeStart(ci.conf.lib.clang_getCursorExtent(child))
        ci.conf.lib.clang_getInstantiationLocation(start, ci.byref(handle), None, None, ci.byref(offset))
        if handle:
            key = ctypes.cast(handle, ctypes.c_void_p).value
            name = names.get(key)
            if name is None:
                name = names[key] = ci.File(handle).name
            starts.add((name, offset.value))
        return 1

    visit_children(unit.cursor, visitor)
    return cursors, starts


def visit_children(cursor, visitor):
    """libclang's walk below `cursor` with `visitor` (child, parent, data) -> 1 continue, 2 recurse. An error
    raised in the visitor stops the walk and is raised here: left to ctypes it would only be printed, and the
    walk would end as if the tree did."""
    failures = []

    def guarded(child, parent, data):
        try:
            return visitor(child, parent, data)
        except BaseException as error:  # noqa: B036 (raised again below)
            failures.append(error)
            return 0  # break

    ci.conf.lib.clang_visitChildren(cursor, ci.callbacks["cursor_visit"](guarded), None)
    if failures:
        raise failures[0]


def file_location(location):
    """(file name, line, offset) where the text holds a location: for a token of a macro's argument, where the
    argument is written; for one of a macro's body, where the macro is used."""
    file, line, column, offset = ci.c_object_p(), ci.c_uint(), ci.c_uint(), ci.c_uint()
    ci.conf.lib.clang_getFileLocation(location, ci.byref(file), ci.byref(line), ci.byref(column), ci.byref(offset))
    return (ci.File(file).name if file else None), line.value, offset.value


def name_on_line(source_lines, file, line, name):
    """Whether the callee's name is written on the call's line: a construction clang makes without it (a copy, a
    conversion) is no call of the source."""
    lines = source_lines(file)
    text = lines[line - 1] if 0 < line <= len(lines) else ""
    return re.search(r"(?<![A-Za-z0-9_])" + re.escape(name) + r"(?![A-Za-z0-9_])", text) is not None


def clang_calls(root, paths, is_cpp, caller_prefixes=("",), foreign_prefixes=()):
    """What clang resolves in `paths` (files of `root`), as an Oracle; only the bodies of definitions in files
    whose path (relative to `root`) starts with one of `caller_prefixes` and none of `foreign_prefixes` (a copy
    of another project the tree bundles) are read for calls."""
    # The directories of the tree's headers and their parents: `#include "fmt/format.h"` names one from above.
    headers = [path for path in root.rglob("*") if path.suffix in HEADER_SUFFIXES and path.is_file()]
    include_dirs = sorted({str(path.parent) for path in paths} | {str(root)} |
                          {str(directory) for path in headers for directory in (path.parent, path.parent.parent)})
    cache = {}

    def source_lines(name):
        if name not in cache:
            with open(name, "rb") as handle:
                cache[name] = handle.read().decode("utf-8", "replace").split("\n")
        return cache[name]

    oracle = Oracle()
    callers = (tuple(caller_prefixes), tuple(foreign_prefixes))
    for path in paths:
        read_unit(oracle, root, path, is_cpp, include_dirs, source_lines, callers)
    merge_same_definitions(oracle)
    return oracle


def merge_same_definitions(oracle):
    """One function per definition: a file that includes other sources (Lua's onelua.c, with its functions made
    static) gives the same definition a second USR."""
    canonical = {}
    by_definition = {}
    for usr in sorted(oracle.functions):
        function = oracle.functions[usr]
        if function.definition is None:
            continue
        first = by_definition.setdefault(function.definition, usr)
        if first != usr:
            canonical[usr] = first
            oracle.functions[first].declarations |= function.declarations
            oracle.functions[first].read |= function.read
    if not canonical:
        return
    for usr in canonical:
        del oracle.functions[usr]
    sites = oracle.sites
    oracle.sites = collections.defaultdict(sites.default_factory)
    for (caller, line), site in sites.items():
        merged = oracle.sites[(canonical.get(caller, caller), line)]
        for usr, name in site["callees"].items():
            merged["callees"][canonical.get(usr, usr)] = name
        merged["external"] |= site["external"]
        merged["values"] = max(merged["values"], site["values"])
        merged["dependent"] = max(merged["dependent"], site["dependent"])
        merged["macro"] |= {canonical.get(usr, usr) for usr in site["macro"]}


def call_lines(text):
    if text is None:
        return []
    return [int(piece) for piece in str(text).replace(" ", "").split(",") if piece]


def locate(oracle):
    """(file, line) of a graph node -> the usr of the function clang declares there (its definition's or a
    declaration's span holds the line)."""
    at = {}
    # Where spans overlap (a macro that defines a class and its method on one line, TEST(...) { ... }), the
    # definition whose calls were read wins, then any definition, then a declaration.
    spans = []
    for function in oracle.functions.values():
        if function.definition is not None:
            spans.append((0 if function.read else 1, function.definition, function.usr))
        spans.extend((2, declaration, function.usr) for declaration in function.declarations)
    for _, (file, low, high), usr in sorted(spans):
        for line in range(low, high + 1):
            at.setdefault((file, line), usr)
    return at


def compare(oracle, edges, nodes):
    at = locate(oracle)
    rules = collections.Counter()
    checked = confirmed = unchecked = 0
    linked = collections.defaultdict(set)  # caller usr -> callee usrs
    for a_file, a_line, b_file, b_line, b_name, lines in edges:
        caller = at.get((a_file, a_line))
        callee = at.get((b_file, b_line))
        if caller is not None and callee is not None:
            linked[caller].add(callee)
        if caller is None or not oracle.functions[caller].read:
            unchecked += len(call_lines(lines))
            continue
        for line in call_lines(lines):
            site = oracle.sites.get((caller, line))
            if site is not None and site["dependent"] and callee not in site["callees"]:
                unchecked += 1  # clang names no target for a dependent call: the edge may be right
                continue
            checked += 1
            if site is None:
                rules["wrong: no call clang resolves on the line (a macro named like a function, a branch "
                      "clang does not read)"] += 1
                continue
            if callee in site["callees"]:
                function = oracle.functions[callee]
                if any(low <= b_line <= high for file, low, high in function.targets() if file == b_file):
                    confirmed += 1
                else:
                    rules["wrong: the callee's prototype, while the tree defines it"] += 1
                continue
            rules[wrong_rule(oracle, site, callee, b_name)] += 1
    pairs = {(caller, callee) for (caller, _), site in oracle.sites.items() for callee in site["callees"]}
    found = found_written = 0
    node_names = collections.Counter(simple(name) for _, _, name in nodes)
    graph_nodes = {}  # usr -> the names the graph gives the nodes at its spans
    for file, line, name in nodes:
        graph_nodes.setdefault(at.get((file, line)), set()).add(simple(name))
    # A pair is made by a macro when none of its calls is written in the file.
    written = {(caller, usr) for (caller, _), site in oracle.sites.items()
               for usr in site["callees"] if usr not in site["macro"]}
    for caller, callee in pairs:
        if callee in linked.get(caller, ()):
            found += 1
            found_written += (caller, callee) in written
            continue
        if (caller, callee) not in written:
            rules[MACRO_MADE] += 1
            continue
        rules[missed_rule(oracle, caller, callee, graph_nodes, node_names)] += 1
    written_pairs = len(written)
    return {
        "checked": checked, "confirmed": confirmed, "unchecked": unchecked, "pairs": len(pairs), "found": found,
        "written_pairs": written_pairs, "found_written": found_written,
        "precision": confirmed / checked if checked else 0.0, "recall": found / len(pairs) if pairs else 0.0,
        "written_recall": found_written / written_pairs if written_pairs else 0.0,
        "rules": dict(rules.most_common()),
    }


def simple(name):
    for separator in ("::", "/", "."):
        name = name.rsplit(separator, 1)[-1]
    return name


def wrong_rule(oracle, site, callee, b_name):
    name = simple(b_name)
    if not site["callees"] and not site["external"]:
        return "wrong: a call through a function pointer or value, linked by name" if site["values"] else \
            "wrong: no call clang resolves on the line"
    if name in site["external"]:
        return "wrong: a library function's call linked to a project function of its name"
    if any(oracle.functions[usr].name == name for usr in site["callees"]):
        if callee is None:
            return "wrong: a same-named function clang does not declare here (another configuration)"
        return "wrong: a same-named function clang does not select (another file's static, an overload)"
    if site["values"]:
        return "wrong: a call through a function pointer or value, linked by name"
    return "wrong: several calls on the line, none to this target"


def missed_rule(oracle, caller, callee, graph_nodes, node_names):
    function = oracle.functions[callee]
    if caller not in graph_nodes:
        return "missed: the caller's definition is not in the graph"
    if callee not in graph_nodes:
        return "missed: the callee is not in the graph"
    if function.name not in graph_nodes[callee]:
        return "missed: the graph names the callee's definition otherwise (a macro or parentheses around its name)"
    if caller == callee:
        return "missed: a function's call of itself"
    if node_names[function.name] > 1:
        return "missed: the callee's name has several definitions in the graph"
    return "missed: a direct call of a project function"


def format_report(report):
    lines = [f"precision {report['precision']:.3f} ({report['confirmed']}/{report['checked']} call lines of edges "
             f"from functions clang reads; {report['unchecked']} from others, or at calls it leaves unresolved)",
             f"recall {report['recall']:.3f} ({report['found']}/{report['pairs']} caller-callee pairs), of written "
             f"calls {report['written_recall']:.3f} ({report['found_written']}/{report['written_pairs']} pairs with "
             "a call that names its callee)"]
    lines += [f"  {count:6d}  {rule}" for rule, count in report["rules"].items()]
    return "\n".join(lines)
