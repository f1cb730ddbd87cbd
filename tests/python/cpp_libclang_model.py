"""The definitions the C and C++ parser must record, derived from libclang, and the comparison with what it
recorded.

libclang (Debian's python3-clang) parses each file on its own, as C or C++, without the system's include paths
(the files are read as written, not as a build configures them). Its function definitions at file, namespace
and linkage-block scope, the methods and friends defined in class bodies, and its named struct, class and enum definitions
(with C++ nested types) are the declarations compared. A declaration matches a record of the parser with the
same kind and simple name whose line lies between the first line of libclang's extent and the line of the name.
Every difference is counted under the rule that explains it; anything else is a mismatch.
"""

import collections
import concurrent.futures
import re
import subprocess

import clang.cindex as ci

RECORDED = "recorded"
UPPER_SNAKE_NAME = ("function name written in upper-snake case with no return type before it: read as a macro call "
                    "naming its body")
MACRO_EXPANSION = ("declared by a macro expansion: the name is not in the source lines, or only as an argument of "
                   "the macro's call (REPEATER_METHOD_(on_start))")
SPECIALIZATION = "template specialization: the class is named by a template type"
CONDITIONAL = "inside a preprocessor conditional: both branches are walked, libclang reads one"
C_NESTED_TYPE = "C struct or enum defined inside a struct body: recorded only as a field type"
DEFAULTED = "defaulted or deleted: the declaration has no body, so it is a declaration to the parser"
SYNTAX_ERROR = "inside a region the grammar could not parse: only the definitions it made out are read"
OBJECT_MACRO = "an object-like macro (NOEXCEPT, CONSTCD11) in the declaration: the grammar reads it as a name"
MISREAD_AS_OTHER = "read as another declaration starting on the same line (a macro hid the boundary)"
FORWARD_ONLY = ("forward declaration (also one a typedef names: typedef struct node node;, and an opaque enum "
                "declaration: enum level : int;): recorded as a type, "
                "while libclang lists definitions only")
NESTED_TEMPLATE = "member template defined outside its class (two template headers): nested templates are not walked"
CONVERSION_OPERATOR = "conversion operator: the name rule finds no name, so it is recorded as unknown"
MACRO_NAMED_BODY = ("a body after an upper-snake macro call (TEST(A, B) {...}, FMT_CATCH(...) {...}), named by the "
                    "call: libclang, without the macro's definition, has no function there")
ANNOTATION_AFTER_EMPTY_PARAMETERS = ("a definition with an annotation macro after an empty parameter list "
                                     "(void T::f()\\n GTEST_LOCK_EXCLUDED_(mu) {): the grammar reads the head as a "
                                     "variable, so the body is named by the macro call")
READ_AS_VARIABLE = ("a function libclang reads as a variable: without the headers, a parameter type it does not know "
                    "(fmt::basic_format_arg<...>*) makes the declaration an initialised variable")
MACRO_STATEMENT = ("a file-scope macro call without its semicolon (weak_alias (f, g), libc_hidden_def (f)): libclang, "
                   "without the macro's definition, reads it as an old-style function head and swallows or loses the "
                   "definition after it; the parser blanks the call and records that definition")
LIBCLANG_SKIPPED = ("where libclang reports an error of its own on the definition's head, or in lines its error recovery "
                    "passed over after one (a type or annotation macro it does not know without the build's headers): "
                    "libclang has no declaration there")
LIBCLANG_FAILED = "in a file libclang fails on (its parser crashes): there is nothing to compare the records with"
RULES = (RECORDED, UPPER_SNAKE_NAME, MACRO_EXPANSION, SPECIALIZATION, CONDITIONAL, C_NESTED_TYPE, DEFAULTED,
         SYNTAX_ERROR, OBJECT_MACRO, MISREAD_AS_OTHER,
         FORWARD_ONLY, CONVERSION_OPERATOR, NESTED_TEMPLATE, MACRO_NAMED_BODY,
         ANNOTATION_AFTER_EMPTY_PARAMETERS, READ_AS_VARIABLE, MACRO_STATEMENT, LIBCLANG_SKIPPED, LIBCLANG_FAILED)
# The rule of an owner that differs from libclang's: the namespace is opened by a macro (FMT_BEGIN_NAMESPACE), so
# the file's text has no `namespace` line naming it, and the parser does not see it.
NAMESPACE_BY_MACRO = "owned by a namespace that a macro opens: the parser does not see it"
MACRO_CALL_LINE = re.compile(r"^\s*[A-Z][A-Z0-9_]*\s*\(")
# A macro called alone on its line with nothing after its closing parenthesis but a comment.
MACRO_STATEMENT_LINE = re.compile(r"^\s*([A-Za-z_]\w*)\s*\([^;{}]*\)\s*(//.*|/\*.*\*/\s*)?$")

K = ci.CursorKind
FUNCTION_KINDS = {K.FUNCTION_DECL, K.FUNCTION_TEMPLATE, K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR,
                  K.CONVERSION_FUNCTION}
TYPE_KINDS = {K.STRUCT_DECL, K.UNION_DECL, K.CLASS_DECL, K.CLASS_TEMPLATE, K.ENUM_DECL,
              K.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION}
SCOPE_KINDS = {K.NAMESPACE, K.LINKAGE_SPEC, K.UNEXPOSED_DECL}
OWNER_KINDS = {K.NAMESPACE, K.STRUCT_DECL, K.UNION_DECL, K.CLASS_DECL, K.CLASS_TEMPLATE,
               K.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION}
UPPER_SNAKE = re.compile(r"[A-Z_][A-Z0-9_]+")
# An upper-snake word of three or more characters not followed by "(": a macro standing as a keyword.
OBJECT_LIKE_MACRO = re.compile(r"(?<![A-Za-z0-9_#])[A-Z][A-Z0-9_]{2,}\b(?!\s*\()")
CONDITIONAL_OPEN = re.compile(rb"^\s*#\s*if")
CONDITIONAL_CLOSE = re.compile(rb"^\s*#\s*endif")
# An include guard tests that its name is not defined yet; `#if _WIN32` around a whole file is a platform's branch.
GUARD_OPEN = re.compile(rb"^\s*#\s*(ifndef\b|if\s+!\s*defined\b)")


def conditional_lines(data):
    """The 1-based lines that lie inside a preprocessor conditional (`#if`, `#ifdef`, `#ifndef` ... `#endif`),
    include guards left out: a conditional that spans the whole file reads the same in every branch."""
    lines = data.split(b"\n")
    depth = 0
    inside = set()
    opened = []
    for number, line in enumerate(lines, start=1):
        if CONDITIONAL_OPEN.match(line):
            depth += 1
            opened.append(number)
        elif CONDITIONAL_CLOSE.match(line) and depth:
            depth -= 1
            start = opened.pop()
            guard = depth == 0 and start <= 3 and GUARD_OPEN.match(lines[start - 1]) is not None and \
                all(not l.strip() or l.strip().startswith(b"//") for l in lines[number:])
            if not guard:
                inside.update(range(start, number + 1))
    return inside


def without_directives(lines):
    """The text of the lines outside preprocessor directives (a macro's definition with its continued lines)."""
    kept, continued = [], False
    for line in lines:
        directive = continued or line.lstrip().startswith("#")
        continued = directive and line.rstrip().endswith("\\")
        if not directive:
            kept.append(line)
    return "\n".join(kept)


class Declaration:
    __slots__ = ("kind", "name", "low", "high", "end", "rule", "owner")

    def __init__(self, kind, name, low, high, end=None, owner=None):
        self.kind, self.name, self.low, self.high, self.rule = kind, name, low, high, RECORDED
        self.end = high if end is None else end  # the last line of libclang's extent
        # The simple name of the namespace or type the declaration belongs to (None at file scope).
        self.owner = owner


class LibclangReading:
    """What libclang made of one file: the declarations compared, the lines its top-level cursors cover and the
    first line it reported an error on (None without one)."""
    __slots__ = ("declarations", "covered", "error_lines")

    def __init__(self, declarations, covered, error_lines):
        self.declarations, self.covered, self.error_lines = declarations, covered, error_lines

    def passes_over(self, lines, record):
        """Whether libclang reports an error on the record's head (up to its body's brace), or covers none of
        its lines after an error above it."""
        if not self.error_lines:
            return False
        head_end = record[2]
        while head_end < min(record[3], len(lines)) and "{" not in lines[head_end - 1]:
            head_end += 1
        if any(line in self.error_lines for line in range(record[2], head_end + 1)):
            return True
        return min(self.error_lines) <= record[2] and \
            not any(line in self.covered for line in range(record[2], record[3] + 1))


def libclang_reading(path, is_cpp, extra_args=()):
    unit_declarations, unit = libclang_declarations(path, is_cpp, extra_args)
    main = str(path)
    # The lines of libclang's declarations inside namespaces and linkage blocks (a namespace spans its file).
    covered = set()
    scopes = [unit.cursor]
    while scopes:
        for cursor in scopes.pop().get_children():
            if cursor.location.file is None or cursor.location.file.name != main:
                continue
            if cursor.kind in SCOPE_KINDS:
                scopes.append(cursor)
            else:
                covered.update(range(cursor.extent.start.line, cursor.extent.end.line + 1))
    errors = {d.location.line for d in unit.diagnostics
              if d.severity >= ci.Diagnostic.Error and d.location.file is not None and d.location.file.name == main}
    # After a fatal error (a header not found, here or in a header it includes) libclang reports nothing more:
    # the whole file is read as after an error.
    if any(d.severity >= ci.Diagnostic.Fatal for d in unit.diagnostics):
        errors.add(0)
    return LibclangReading(unit_declarations, covered, errors)


def libclang_declarations(path, is_cpp, extra_args=()):
    args = (["-x", "c++", "-std=gnu++20"] if is_cpp else ["-x", "c", "-std=gnu11"]) + list(extra_args)
    index = ci.Index.create()
    unit = index.parse(str(path), args=args, options=ci.TranslationUnit.PARSE_INCOMPLETE)
    found = []
    main = str(path)
    lines = path.read_bytes().decode("utf-8", "replace").split("\n")

    def specialised_in_source(cursor):
        """`template <> struct formatter<T> {` where libclang, not knowing the primary template (no headers are
        read), lost the arguments from the name."""
        line = cursor.location.line
        text = lines[line - 1] if 0 < line <= len(lines) else ""
        return re.search(rf"\b(struct|class)\s+{re.escape(cursor.spelling)}\s*<", text) is not None

    def owner_of(cursor):
        """The simple name of the namespace or type a definition belongs to; an anonymous namespace names
        nothing, so its own owner is taken."""
        parent = cursor.semantic_parent
        while parent is not None and parent.kind == K.NAMESPACE and not parent.spelling:
            parent = parent.semantic_parent
        if parent is None or parent.kind not in OWNER_KINDS:
            return None
        return re.sub(r"<.*>$", "", parent.spelling)

    def here(cursor):
        return cursor.location.file is not None and cursor.location.file.name == main

    def visit(parent, in_type, inherited=RECORDED):
        children = list(parent.get_children())
        for position, cursor in enumerate(children):
            if not here(cursor):
                continue
            kind = cursor.kind
            if kind in SCOPE_KINDS and not in_type:
                visit(cursor, False, inherited)
            elif kind in FUNCTION_KINDS and cursor.is_definition():
                if kind in (K.CONSTRUCTOR, K.DESTRUCTOR, K.CONVERSION_FUNCTION, K.CXX_METHOD) and not in_type and \
                        cursor.semantic_parent is not None and cursor.lexical_parent != cursor.semantic_parent:
                    pass  # an out-of-class method definition is a function of its scope: compared as such
                # Constructors of class templates are spelled with their arguments (`array<T>`).
                name = cursor.spelling if cursor.spelling.startswith("operator") else \
                    re.sub(r"<.*>$", "", cursor.spelling)
                if kind == K.DESTRUCTOR and not name.startswith("~"):
                    name = "~" + name
                declaration = Declaration("function", name, cursor.extent.start.line, cursor.location.line,
                                          cursor.extent.end.line, owner_of(cursor))
                if kind == K.CONVERSION_FUNCTION:
                    declaration.rule = CONVERSION_OPERATOR
                elif inherited != RECORDED:
                    declaration.rule = inherited
                found.append(declaration)
            elif kind == K.FRIEND_DECL and in_type:
                visit(cursor, True, inherited)  # a friend defined in the body: a function of the namespace
            elif kind == K.VAR_DECL and not in_type or kind == K.FIELD_DECL and in_type and is_cpp:
                # Kept to explain a function libclang, without the headers, took for a variable or a member
                # (a constructor whose parameter type it does not know: `basic_regex(initializer_list<T> l)`).
                found.append(Declaration("variable", cursor.spelling, cursor.location.line, cursor.location.line))
            elif kind in TYPE_KINDS and cursor.is_definition():
                name = cursor.spelling
                low = cursor.extent.start.line
                if not name or "(" in name:
                    # An anonymous type named by the typedef that follows it.
                    after = children[position + 1] if position + 1 < len(children) else None
                    if after is None or after.kind != K.TYPEDEF_DECL or not is_cpp and in_type:
                        continue
                    name, low = after.spelling, after.extent.start.line
                declaration = Declaration("type", name, low, cursor.location.line, owner=owner_of(cursor))
                if in_type and not is_cpp:
                    declaration.rule = C_NESTED_TYPE
                elif kind in (K.STRUCT_DECL, K.CLASS_DECL) and "<" in cursor.displayname or \
                        kind != K.ENUM_DECL and specialised_in_source(cursor):
                    declaration.rule = SPECIALIZATION
                elif inherited != RECORDED:
                    declaration.rule = inherited
                found.append(declaration)
                # What an unrecorded class holds goes unrecorded with it, under the same rule.
                if is_cpp and kind != K.ENUM_DECL or not is_cpp:
                    visit(cursor, True, declaration.rule)
    visit(unit.cursor, False)
    return found, unit


def read_parser(listing_tool, language, root, paths):
    run = subprocess.run([str(listing_tool), language, str(root)], input="\n".join(map(str, paths)),
                         capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    records = collections.defaultdict(list)
    errors = collections.defaultdict(set)
    statuses = {}
    current = None
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            current = fields[1]
            statuses[current] = fields[2]
        elif fields[0] == "function" and fields[5] == "1":
            records[current].append(("function", simple_name(fields[6]), int(fields[1]), int(fields[2]),
                                     owner_name(fields[6])))
        elif fields[0] == "type":
            records[current].append(("type", simple_name(fields[4]), int(fields[2]), int(fields[3]),
                                     owner_name(fields[4])))
        elif fields[0] == "enum":
            records[current].append(("type", simple_name(fields[2]), int(fields[1]), int(fields[1]),
                                     owner_name(fields[2])))
        elif fields[0] == "syntax_error":
            errors[current].update(range(int(fields[1]), int(fields[2]) + 1))
    return statuses, records, errors


def owner_name(qualified):
    """The simple name of the namespace or type a qualified name's declaration belongs to: the part before its
    name after the module (None for a name right below the module)."""
    parts = qualified.split("::")
    return re.sub(r"<.*>$", "", parts[-2]) if len(parts) > 2 else None


def simple_name(qualified):
    for separator in ("::", "/", "."):
        if separator in qualified:
            qualified = qualified.rsplit(separator, 1)[-1]
    return qualified


def explain_missing(declaration, lines, conditional, errors, language="c"):
    """The rule under which the parser leaves out a declaration libclang found, or None."""
    if declaration.rule != RECORDED:
        return declaration.rule
    if UPPER_SNAKE.fullmatch(declaration.name):
        return UPPER_SNAKE_NAME
    statement = MACRO_STATEMENT_LINE.match(lines[declaration.low - 1]) if declaration.low <= len(lines) else None
    # Only C has the old-style heads libclang takes such a call for; a C++ line of this shape is a constructor.
    if language == "c" and declaration.kind == "function" and statement and statement.group(1) == declaration.name:
        return MACRO_STATEMENT
    # A macro that defines what its call names (REPEATER_METHOD_(on_start)): the name is only an argument, and
    # libclang, which has the macro's definition, expands it.
    if statement and UPPER_SNAKE.fullmatch(statement.group(1)) and re.search(
            r"\(.*(?<![A-Za-z0-9_])" + re.escape(declaration.name) + r"(?![A-Za-z0-9_])", statement.group(0)):
        return MACRO_EXPANSION
    text = "\n".join(lines[declaration.low - 1:declaration.high])
    if not re.search(r"(?<![A-Za-z0-9_])" + re.escape(declaration.name.lstrip("~")), text):
        return MACRO_EXPANSION
    # libclang may start the extent after the outer header: read the lines just above too.
    headed = "\n".join(lines[max(0, declaration.low - 3):declaration.high])
    if len(re.findall(r"\btemplate\s*<", headed)) >= 2:
        return NESTED_TEMPLATE
    if declaration.kind == "function" and re.search(r"=\s*(default|delete)\b", text):
        return DEFAULTED
    if any(line in conditional for line in range(declaration.low, declaration.high + 1)):
        return CONDITIONAL
    if any(line in errors for line in range(declaration.low, declaration.high + 1)):
        return SYNTAX_ERROR
    if OBJECT_LIKE_MACRO.search(text):
        return OBJECT_MACRO
    return None


def follows_macro_statement(lines, line):
    """Whether the first line above `line` that is not blank, a comment or a line of the definition's head
    (its return type written alone) is a macro statement."""
    number = line - 1
    while number >= 1:
        text = lines[number - 1].strip()
        if not text or text.startswith(("//", "/*", "*")):
            number -= 1
            continue
        return MACRO_STATEMENT_LINE.match(lines[number - 1]) is not None
    return False


def reading_or_none(path, is_cpp, libclang_args):
    """libclang's reading of one file, or None where libclang fails on it."""
    try:
        return libclang_reading(path, is_cpp, libclang_args)
    except ci.TranslationUnitLoadError:
        return None


def compare(listing_tool, language, root, paths, libclang_args=(), threads=1):
    """`libclang_args` are added to libclang's command line: what a project's build gives every file (a header
    it includes first), where reading the files entirely as written leaves libclang without the project's own
    annotation macros. With `threads` above one, that many files are read by libclang at a time (it parses
    outside Python's interpreter lock); the comparison itself stays in file order."""
    statuses, records, errors = read_parser(listing_tool, language, root, paths)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, threads)) as pool:
        readings = pool.map(reading_or_none, paths, [language == "cpp"] * len(paths),
                            [libclang_args] * len(paths)) if threads > 1 else \
            (reading_or_none(path, language == "cpp", libclang_args) for path in paths)
        return compare_readings(paths, statuses, records, errors, readings, language)


def compare_readings(paths, statuses, records, errors, readings, language):
    outcomes = collections.Counter()
    # Per rule, the declarations libclang sees that the parser has no record of (the rest of each rule's count
    # is records libclang has no declaration for).
    lost = collections.Counter()
    lost_at = collections.defaultdict(list)
    # Definitions recorded under another namespace or type than the one libclang puts them in: (path, kind,
    # name, line, libclang's owner, the parser's).
    wrong_owners = []
    owner_outcomes = collections.Counter()
    mismatches = {}
    for path, reading in zip(paths, readings):
        data = path.read_bytes()
        lines = data.decode("utf-8", "replace").split("\n")
        code_of_file = without_directives(lines)
        conditional = conditional_lines(data)
        file_errors = errors.get(str(path), set())
        ours = list(records.get(str(path), []))
        unexplained_missing = []
        # libclang's functions named by a macro (its expansion, or a macro statement it read as a head), whose
        # extents hold the parser's record of the same definition under the name written.
        renamed_spans = []
        if reading is None:
            outcomes[LIBCLANG_FAILED] += len(ours)
            continue
        declarations = reading.declarations
        variables = {(d.name, d.low) for d in declarations if d.kind == "variable"}
        declarations = [d for d in declarations if d.kind != "variable"]
        for declaration in declarations:
            match = next((r for r in ours if r[0] == declaration.kind and r[1] == declaration.name
                          and declaration.low <= r[2] <= declaration.high), None)
            if match is not None and declaration.rule == RECORDED:
                ours.remove(match)
                outcomes[RECORDED] += 1
                if match[4] != declaration.owner:
                    if declaration.owner is not None and not re.search(
                            rf"\bnamespace\s+(\w+\s*::\s*)*{re.escape(declaration.owner)}\b", code_of_file):
                        owner_outcomes[NAMESPACE_BY_MACRO] += 1
                    else:
                        wrong_owners.append((str(path), declaration.kind, declaration.name, declaration.low,
                                             declaration.owner, match[4]))
                continue
            if match is None:
                # The grammar's error just above a head (an attribute it does not read) starts the definition
                # there: the record of the same name begins in the error and runs through libclang's head.
                match = next((r for r in ours if r[0] == declaration.kind and r[1] == declaration.name
                              and r[2] in file_errors and r[2] < declaration.low <= r[3]), None)
                if match is not None:
                    ours.remove(match)
                    outcomes[SYNTAX_ERROR] += 1
                    continue
            if match is not None:
                ours.remove(match)
            rule = explain_missing(declaration, lines, conditional, file_errors, language)
            if rule in (MACRO_EXPANSION, MACRO_STATEMENT) and declaration.kind == "function":
                renamed_spans.append((declaration.low, declaration.end, rule))
            if rule is None:
                unexplained_missing.append((declaration.kind, declaration.name, declaration.low))
            else:
                outcomes[rule] += 1
                if match is None:
                    lost[rule] += 1
                    lost_at[rule].append((str(path), declaration.kind, declaration.name, declaration.low))
        unexplained_extra = []
        misread_spans = []
        for record in ours:
            paired = next((d for d in unexplained_missing if d[2] == record[2]), None)
            forward = next((d for d in unexplained_missing if d[:2] == record[:2] and record[0] == "type"
                            and re.match(r"\s*(class|struct)\s+\w+\s*;", lines[record[2] - 1])), None)
            renamed = next((rule for low, high, rule in renamed_spans if low <= record[2] <= high), None) \
                if record[0] == "function" else None
            if renamed is None and language == "c" and record[0] == "function" and \
                    follows_macro_statement(lines, record[2]):
                renamed = MACRO_STATEMENT
            skipped = reading.passes_over(lines, record)
            if renamed is not None:
                outcomes[renamed] += 1
            elif skipped:
                outcomes[LIBCLANG_SKIPPED] += 1
            elif paired is not None:
                unexplained_missing.remove(paired)
                misread_spans.append((record[2], record[3]))
                outcomes[MISREAD_AS_OTHER] += 2
            elif forward is not None:
                unexplained_missing.remove(forward)
                outcomes[FORWARD_ONLY] += 2
            elif record[0] == "type" and (
                    re.match(r"\s*(typedef\s+)?(template\s*<[^;]*>\s*)?(class|struct)\s+\w+(\s+\w+)?\s*;",
                             lines[record[2] - 1]) or
                    re.match(r"\s*enum\s+((class|struct)\s+)?\w+\s*(:[\w\s:]+)?;", lines[record[2] - 1])):
                outcomes[FORWARD_ONLY] += 1
            elif record[2] in conditional:
                outcomes[CONDITIONAL] += 1
            elif any(line in file_errors for line in range(record[2], record[3] + 1)):
                outcomes[SYNTAX_ERROR] += 1
            elif record[1] == "unknown" and re.search(r"\boperator\s+[A-Za-z_]", lines[record[2] - 1]):
                outcomes[CONVERSION_OPERATOR] += 1
            elif record[1] == "unknown" and re.search(r"\b[A-Z_][A-Z0-9_]+\s*\(", lines[record[2] - 1]):
                outcomes[UPPER_SNAKE_NAME] += 1
            elif record[0] == "function" and ((record[1], record[2]) in variables or ("", record[2]) in variables):
                outcomes[READ_AS_VARIABLE] += 1
            elif record[0] == "function" and re.search(rf"\w+\s*<[^;]*>\s*::\s*{re.escape(record[1])}\s*\(",
                                                       lines[record[2] - 1]):
                outcomes[SPECIALIZATION] += 1  # a member of a specialization, defined outside it
            elif MACRO_CALL_LINE.match(lines[record[2] - 1]):
                empty_head = record[2] > 1 and re.search(r"\w\s*\(\s*\)\s*$", lines[record[2] - 2])
                outcomes[ANNOTATION_AFTER_EMPTY_PARAMETERS if empty_head else MACRO_NAMED_BODY] += 1
            elif OBJECT_LIKE_MACRO.search(lines[record[2] - 1] if record[2] <= len(lines) else ""):
                outcomes[OBJECT_MACRO] += 1
            else:
                unexplained_extra.append(record[:3])
        # What a misread declaration swallowed is misread with it.
        for missing in [d for d in unexplained_missing if any(low <= d[2] <= high for low, high in misread_spans)]:
            unexplained_missing.remove(missing)
            outcomes[MISREAD_AS_OTHER] += 1
        if unexplained_missing or unexplained_extra:
            mismatches[str(path)] = {"missing": unexplained_missing, "extra": unexplained_extra}
    return {"files": len(paths), "statuses": collections.Counter(statuses.values()), "outcomes": outcomes,
            "lost": lost, "lost_at": lost_at, "wrong_owners": wrong_owners, "owner_outcomes": owner_outcomes,
            "mismatches": mismatches}


def format_report(report, limit=20):
    lines = [f"files: {report['files']}", f"statuses: {dict(report['statuses'])}"]
    lost = report.get("lost", {})
    for rule in RULES:
        lines.append(f"  {report['outcomes'].get(rule, 0):7d}  {rule}" +
                     (f" ({lost[rule]} of them libclang's, not recorded)" if lost.get(rule) else ""))
    owners = report.get("wrong_owners", [])
    lines.append(f"  {report.get('owner_outcomes', {}).get(NAMESPACE_BY_MACRO, 0):7d}  {NAMESPACE_BY_MACRO}")
    lines.append(f"definitions libclang puts in another namespace or type: {len(owners)}")
    lines += [f"    {path}:{line} {kind} {name}: libclang {theirs}, parser {ours}"
              for path, kind, name, line, theirs, ours in owners[:limit]]
    lines.append(f"files with mismatches: {len(report['mismatches'])}")
    for path, difference in list(report["mismatches"].items())[:limit]:
        lines.append(f"mismatch {path}: {difference}")
    return "\n".join(lines)
