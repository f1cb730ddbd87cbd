"""A reader of Swift declarations written from the language reference, independent of tree-sitter: it splits a
file into tokens (comments, nested block comments, string literals with interpolations, raw and multi-line
strings) and follows the braces to tell type bodies from code.

It finds the declarations the parser is meant to record: types (class, struct, enum, protocol, actor, extension)
and functions (func, init, deinit, subscript), each with its line, whether it is local (declared inside a
function body, a closure or an accessor, so inside code rather than directly in a type body or a file) and its
owner: the names of the type bodies around it, outermost first, joined by "." (an extension's body by the type
path it extends).
Properties, enum cases, type aliases and operator declarations are not declarations it reports.
"""

import re

from token_scan import skip_trivia

TYPE_KEYWORDS = {"class", "struct", "enum", "protocol", "extension", "actor"}
# Words that make `class` a modifier (class func, class var) rather than a type's keyword.
NOT_A_TYPE_NAME = {"func", "var", "let", "subscript", "init", "deinit", "static", "final", "override", "public",
                   "private", "internal", "fileprivate", "open", "required", "convenience", "mutating", "dynamic",
                   "lazy", "weak", "unowned", "typealias", "indirect", "nonisolated", "package", "case", "where"}
MODIFIERS = {"public", "private", "internal", "fileprivate", "open", "static", "final", "override", "mutating",
             "nonmutating", "nonisolated", "required", "convenience", "indirect", "package", "class", "dynamic",
             "lazy", "weak", "unowned", "optional", "prefix", "postfix", "infix", "distributed", "consuming"}
OPERATOR_CHARS = set("/=-+!*%<>&|^~?.")
IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*|\$[A-Za-z0-9_]+")


def tokens(text):
    """Yields (value, line) per token; an identifier written in backticks is its bare name, a string literal is
    the token '"', an operator is its whole run of operator characters."""
    i, line, n = 0, 1, len(text)
    while True:
        i, line = skip_trivia(text, i, line)
        if i >= n:
            break
        c = text[i]
        if c == '"' or (c == "#" and re.match(r"#+\"", text[i:i + 8])):
            start_line = line
            i, line = skip_string(text, i, line)
            yield '"', start_line
        elif c == "`":
            end = text.find("`", i + 1)
            end = n if end < 0 else end
            yield text[i + 1:end], line
            i = end + 1
        elif c == "#" or c == "@":
            match = IDENTIFIER.match(text, i + 1)
            word = match.group(0) if match else ""
            yield c + word, line
            i += 1 + len(word)
        elif c.isdigit():
            match = re.compile(r"[0-9][0-9A-Za-z_.]*").match(text, i)
            yield match.group(0), line
            i = match.end()
        elif (match := IDENTIFIER.match(text, i)) is not None:
            yield match.group(0), line
            i = match.end()
        elif c in OPERATOR_CHARS:
            j = i
            while j < n and text[j] in OPERATOR_CHARS and not text.startswith("//", j) and not text.startswith("/*", j):
                j += 1
            yield text[i:j], line
            i = j
        else:
            yield c, line
            i += 1


def skip_string(text, i, line):
    """The index after the string literal starting at i (raw #"..."#, multi-line \"\"\"...\"\"\", with \\( ) and
    \\#( ) interpolations that may hold strings of their own), and the line it ends on."""
    hashes = 0
    while text[i] == "#":
        hashes, i = hashes + 1, i + 1
    quotes = 3 if text.startswith('"""', i) else 1
    i += quotes
    close = '"' * quotes + "#" * hashes
    escape = "\\" + "#" * hashes
    n = len(text)
    while i < n:
        if text.startswith(escape, i):
            i += len(escape)
            if i < n and text[i] == "(":
                i, line = skip_interpolation(text, i + 1, line)
            elif i < n:
                line += text[i] == "\n"
                i += 1
        elif text.startswith(close, i):
            return i + len(close), line
        elif text[i] == "\n" and quotes == 1:
            return i, line  # an unterminated single-line string ends with its line
        else:
            line += text[i] == "\n"
            i += 1
    return i, line


def skip_interpolation(text, i, line):
    depth, n = 1, len(text)
    while i < n and depth:
        c = text[i]
        if c == '"' or (c == "#" and text.startswith('"', i + 1)):
            i, line = skip_string(text, i, line)
            continue
        depth += (c == "(") - (c == ")")
        line += c == "\n"
        i += 1
    return i, line


def declarations(text):
    """The declarations of one file: (kind, name, line, start line, local, owner) with kind a type keyword or
    "function" (an extension named by the path it extends); the start line is that of the first attribute or
    modifier the declaration is written with."""
    toks = list(tokens(text))
    found = []
    # One entry per open brace: the type's path where it opens a type body, None for code (bodies, closures,
    # accessors).
    scopes = []
    pending_type = None  # the paren depth at which the next "{" opens a type body
    pending_path = None  # the path of that type
    parens = 0
    for index, (value, line) in enumerate(toks):
        before = toks[index - 1][0] if index else ""
        after = toks[index + 1][0] if index + 1 < len(toks) else ""
        local = None in scopes
        owner = "" if local else ".".join(scopes)
        if value in "([":
            parens += 1
        elif value in ")]":
            parens = max(0, parens - 1)
        elif value == "{":
            scopes.append(pending_path if pending_type == parens else None)
            pending_type = None
        elif value == "}":
            if scopes:
                scopes.pop()
        elif before in (".", "import"):
            continue  # a member named like a keyword (.init), an import of one declaration (import func A.b)
        elif value in TYPE_KEYWORDS and type_name(toks, index + 1) is not None:
            # An extension is known by the whole path it extends (extension Foo.Bar).
            name = type_path(toks, index + 1) if value == "extension" else type_name(toks, index + 1)
            found.append((value, name, line, prefix_start(toks, index), local, owner))
            pending_type, pending_path = parens, type_path(toks, index + 1)
        elif value == "func" and after not in ("", "(", "{"):
            found.append(("function", function_name(toks, index + 1), line, prefix_start(toks, index), local,
                          owner))
        elif value == "init" and (after in ("(", "<") or (after in ("?", "!") and index + 2 < len(toks)
                                                          and toks[index + 2][0] in ("(", "<"))):
            found.append(("function", "init", line, prefix_start(toks, index), local, owner))
        elif value == "deinit" and after == "{":
            found.append(("function", "deinit", line, prefix_start(toks, index), local, owner))
        elif value == "subscript" and after in ("(", "<"):
            found.append(("function", "subscript", line, prefix_start(toks, index), local, owner))
    return found


def prefix_start(toks, index):
    """The line of the first token of the attributes (@available(...), @MainActor) and modifiers (public,
    private(set), static) written before the keyword at index."""
    start, i = toks[index][1], index - 1
    while i >= 0:
        value = toks[i][0]
        if value in MODIFIERS or (value.startswith("@") and len(value) > 1):
            start, i = toks[i][1], i - 1
        elif value == ")":
            depth, j = 0, i
            while j >= 0:
                depth += (toks[j][0] == ")") - (toks[j][0] == "(")
                if depth == 0:
                    break
                j -= 1
            owner = toks[j - 1][0] if j > 0 else ""
            if not (owner in MODIFIERS or (owner.startswith("@") and len(owner) > 1)):
                break
            start, i = toks[j - 1][1], j - 2
        else:
            break
    return start


def type_name(toks, index):
    """The name a type keyword at index-1 declares (an extension's last path segment), or None where the word
    is no declaration (class func, protocol P: class)."""
    if index >= len(toks):
        return None
    value = toks[index][0]
    if not IDENTIFIER.fullmatch(value) or value in NOT_A_TYPE_NAME:
        return None
    name = value
    while index + 2 < len(toks) and toks[index + 1][0] == "." and IDENTIFIER.fullmatch(toks[index + 2][0]):
        index += 2
        name = toks[index][0]
    following = toks[index + 1][0] if index + 1 < len(toks) else ""
    if following not in ("{", ":", "<", "where"):
        return None
    return name


def type_path(toks, index):
    """The whole dotted path a type keyword at index-1 declares or extends (Foo.Bar for extension Foo.Bar)."""
    path = [toks[index][0]]
    while index + 2 < len(toks) and toks[index + 1][0] == "." and IDENTIFIER.fullmatch(toks[index + 2][0]):
        index += 2
        path.append(toks[index][0])
    return ".".join(path)


def function_name(toks, index):
    value = toks[index][0]
    if value and value[0] in OPERATOR_CHARS and len(value) > 1 and value.endswith("<") and index + 1 < len(toks) \
            and IDENTIFIER.fullmatch(toks[index + 1][0]):
        return value[:-1]  # func ==<T>(...): the generic clause's angle bracket is no part of the operator
    return value
