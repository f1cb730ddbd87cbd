"""A reader of Dart declarations written from the language specification, independent of tree-sitter: it splits
a file into tokens (comments, nested block comments, single, triple-quoted and raw strings with their ${...}
interpolations) and reads the members of the file and of each class, mixin, extension and enum body.

What it reports, each with its line: types ("class", "mixin", "extension", "enum"), functions
(top-level functions, methods, getters, setters as "name=", operators as "operator==", constructors as "Class"
or "Class.named", factories), the fields of type bodies, the const and final variables of the top level
("constant") and type aliases ("typedef"). Declarations inside function bodies are reported as local.
"""

import re

from token_scan import skip_trivia

IDENTIFIER = re.compile(r"[A-Za-z_$][A-Za-z0-9_$]*")
TYPE_KEYWORDS = {"class", "mixin", "enum", "extension"}
# Words that may stand before a type keyword or a member without being its name.
MODIFIERS = {"abstract", "base", "final", "interface", "sealed", "mixin", "static", "const", "external", "late",
             "covariant", "factory", "augment", "var"}
DIRECTIVES = {"import", "export", "part", "library"}
OPERATORS = ("[]=", "==", "<=", ">=", ">>>", ">>", "<<", "[]", "~/", "+", "-", "*", "/", "%", "<", ">", "&", "|",
             "^", "~", "unary-")


class Token:
    __slots__ = ("text", "line", "kind")

    def __init__(self, text, line, kind):
        self.text, self.line, self.kind = text, line, kind


def tokens(text):
    """The tokens of a Dart source: kind "name", "string", "number" or "punct"; a string is one token."""
    out, i, line, n = [], 0, 1, len(text)
    while True:
        i, line = skip_trivia(text, i, line)
        if i >= n:
            break
        c = text[i]
        if c in "'\"" or (c == "r" and i + 1 < n and text[i + 1] in "'\""):
            start = line
            i, line = skip_string(text, i, line)
            out.append(Token('"', start, "string"))
        elif (match := IDENTIFIER.match(text, i)) is not None:
            out.append(Token(match.group(0), line, "name"))
            i = match.end()
        elif c.isdigit():
            match = re.compile(r"[0-9][0-9A-Za-z_.]*").match(text, i)
            out.append(Token(match.group(0), line, "number"))
            i = match.end()
        else:
            # Longest punctuation first: =>, ?., ..., operators a member may be named by.
            for punct in ("...", "=>", "[]=", ">>>", "??=", "?.", "..", "??", "==", "!=", "<=", ">=", "[]", "~/",
                          "&&", "||", "++", "--", "+=", "-=", "*=", "/="):
                if text.startswith(punct, i):
                    out.append(Token(punct, line, "punct"))
                    i += len(punct)
                    break
            else:
                out.append(Token(c, line, "punct"))
                i += 1
    return out


def skip_string(text, i, line):
    """The index after the string literal at i and the line it ends on; interpolations ${...} may hold strings
    and braces of their own; a raw string (r'...') has neither escapes nor interpolations."""
    raw = text[i] == "r"
    i += raw
    quote = text[i] * 3 if text.startswith(text[i] * 3, i) else text[i]
    i += len(quote)
    n = len(text)
    while i < n:
        if not raw and text[i] == "\\":
            line, i = line + (i + 1 < n and text[i + 1] == "\n"), i + 2
        elif not raw and text.startswith("${", i):
            depth, i = 1, i + 2
            while i < n and depth:
                if text[i] in "'\"":
                    i, line = skip_string(text, i, line)
                    continue
                depth += (text[i] == "{") - (text[i] == "}")
                line, i = line + (text[i] == "\n"), i + 1
        elif text.startswith(quote, i):
            return i + len(quote), line
        elif text[i] == "\n" and len(quote) == 1:
            return i, line
        else:
            line, i = line + (text[i] == "\n"), i + 1
    return i, line


def matching(toks, i):
    """The index of the bracket closing the one at i."""
    opening = toks[i].text
    closing = {"(": ")", "[": "]", "{": "}", "<": ">"}[opening]
    depth = 0
    for j in range(i, len(toks)):
        text = toks[j].text
        if text == opening:
            depth += 1
        elif text == closing:
            depth -= 1
            if depth == 0:
                return j
        elif opening == "<" and text in (";", "{", "}", "=>"):
            return j - 1  # a comparison, not a type argument list
    return len(toks) - 1


def declarations(text):
    """(kind, name, line, local, first line) for every declaration of the file; the first line is that of the
    metadata (@Deprecated(...)) a type is written with."""
    toks = tokens(text)
    found = []
    read_members(toks, 0, len(toks), None, found)
    return [entry if len(entry) == 5 else (*entry, entry[2]) for entry in found]


def skip_metadata(toks, i, end):
    while i < end and toks[i].text == "@":
        i += 2  # @name
        while i + 1 < end and toks[i].text == "." and toks[i + 1].kind == "name":
            i += 2
        if i < end and toks[i].text == "<":
            i = matching(toks, i) + 1
        if i < end and toks[i].text == "(":
            i = matching(toks, i) + 1
    return i


def member_end(toks, i, end):
    """The index after the member starting at i: after its `;`, or after the block that ends it."""
    saw_arrow = saw_assign = saw_parameters = False
    while i < end:
        text = toks[i].text
        if text in ("(", "["):
            saw_parameters = saw_parameters or text == "("
            i = matching(toks, i) + 1
            continue
        if text == "=>":
            saw_arrow = True
        elif text == "=" and not saw_parameters:
            saw_assign = True  # a variable's initialiser; after a parameter list it is a constructor's list
        elif text == ";":
            return i + 1
        elif text == "{":
            close = matching(toks, i)
            if saw_arrow or saw_assign:
                i = close + 1
                continue
            return close + 1
        i += 1
    return end


def read_members(toks, i, end, owner, found, local=False):
    """Reads the members between i and end: the file's top level (owner None) or a type body (owner the type's
    name)."""
    while i < end:
        metadata = i
        i = skip_metadata(toks, i, end)
        if i >= end:
            break
        start = i
        words = []
        while i < end and toks[i].kind == "name" and toks[i].text in MODIFIERS and not (
                toks[i].text == "mixin" and i + 1 < end and toks[i + 1].text not in ("class",)
                and toks[i + 1].kind == "name" and toks[i + 1].text not in MODIFIERS):
            words.append(toks[i].text)
            i += 1
        if i >= end:
            break
        head = toks[i].text
        if head in DIRECTIVES and toks[i].kind == "name" or head == ";":
            i = member_end(toks, i, end)
            continue
        if head in TYPE_KEYWORDS and toks[i].kind == "name":
            i = read_type(toks, i, end, found, local, toks[metadata].line)
            continue
        if head == "typedef":
            name = toks[i + 1].text if toks[i + 1].kind == "name" else None
            # typedef F = ...; or the old form typedef void F(int x);
            stop = member_end(toks, i, end)
            if name is not None and i + 2 < end and toks[i + 2].text not in ("=", "<"):
                name = next((toks[j - 1].text for j in range(i + 1, stop) if toks[j].text == "("), name)
            found.append(("typedef", name, toks[start].line, local))
            i = stop
            continue
        stop = member_end(toks, i, end)
        read_member(toks, start, i, stop, owner, words, found, local)
        i = stop


def read_type(toks, i, end, found, local, first_line):
    keyword = toks[i].text
    line = toks[i].line
    j = i + 1
    if keyword == "extension" and toks[j].text == "type":
        j += 1
    name = None
    if toks[j].kind == "name" and toks[j].text != "on":
        name = toks[j].text
    elif keyword == "extension":
        on = toks[j + 1].text if toks[j].text == "on" else ""
        name = "extension_on_" + on if on else "extension"
    while j < end and toks[j].text not in ("{", ";"):
        j = matching(toks, j) + 1 if toks[j].text in ("(", "<") else j + 1
    if j >= end or toks[j].text == ";":  # class A = B with C;
        found.append((keyword, name, line, local, first_line))
        return j + 1
    close = matching(toks, j)
    found.append((keyword, name, line, local, first_line))
    body = j + 1
    if keyword == "enum":
        # The enum's values come first, up to a `;` at the body's own level; its members follow.
        k = body
        while k < close and toks[k].text != ";":
            k = matching(toks, k) + 1 if toks[k].text in ("(", "{", "[", "<") else k + 1
        body = k + 1 if k < close else close
    read_members(toks, body, close, name, found, local)
    return close + 1


def read_member(toks, start, i, stop, owner, words, found, local):
    """One member from i (after its modifiers) to stop: a function, getter, setter, operator or constructor, or
    one or more variables."""
    line = toks[start].line
    j = i
    angle = 0
    while j < stop:
        text = toks[j].text
        if text == "<":
            j = matching(toks, j) + 1
            continue
        if text in ("=", "=>", ";", "{"):
            break
        if text == "get" and toks[j].kind == "name" and j + 1 < stop and toks[j + 1].kind == "name":
            found.append(("function", toks[j + 1].text, line, local))
            read_body_locals(toks, j, stop, found)
            return
        if text == "set" and toks[j].kind == "name" and j + 2 < stop and toks[j + 1].kind == "name" \
                and toks[j + 2].text == "(":
            found.append(("function", toks[j + 1].text + "=", line, local))
            read_body_locals(toks, j, stop, found)
            return
        if text == "operator" and toks[j].kind == "name":
            symbol = ""
            k = j + 1
            while k < stop and toks[k].text != "(":
                symbol += toks[k].text
                k += 1
            found.append(("function", "operator" + symbol, line, local))
            read_body_locals(toks, j, stop, found)
            return
        if text == "(":
            if j > i and toks[j - 1].text == "Function":
                j = matching(toks, j) + 1  # a function type, not a declaration's parameters
                continue
            name = function_name(toks, i, j)
            if name is not None:
                found.append(("function", name, line, local))
                read_body_locals(toks, j, stop, found)
            return
        j += 1
    # Variables: each declared name is followed by `=`, `,` or `;` at the member's own level.
    kind = "field" if owner is not None else ("constant" if {"const", "final"} & set(words) else None)
    if kind is None or "final" not in words and "const" not in words and owner is None:
        return
    k = i
    while k < stop:
        text = toks[k].text
        if text == "<":
            k = matching(toks, k) + 1
            continue
        if text in ("(", "[", "{"):
            k = matching(toks, k) + 1
            continue
        if toks[k].kind == "name" and k + 1 < stop and toks[k + 1].text in ("=", ",", ";"):
            found.append((kind, text, toks[k].line, local))
            k += 1
            if toks[k].text == "=":
                while k < stop and toks[k].text not in (",", ";"):
                    k = matching(toks, k) + 1 if toks[k].text in ("(", "[", "{") else k + 1
            continue
        k += 1


def function_name(toks, i, paren):
    """The name before a parameter list: a plain name (after its generic clause) or a dotted constructor name
    (Class.named), or None where the text is no declaration."""
    k = paren - 1
    if toks[k].text == ">":
        depth = 0
        while k > i:
            depth += (toks[k].text == ">") - (toks[k].text == "<")
            if depth == 0:
                break
            k -= 1
        k -= 1
    if k < i or toks[k].kind != "name":
        return None
    name = toks[k].text
    while k - 2 >= i and toks[k - 1].text == "." and toks[k - 2].kind == "name":
        k -= 2
        name = toks[k].text + "." + name
    return name


def read_body_locals(toks, j, stop, found):
    """The declarations inside a function's block body: local functions (and local types, which Dart does not
    have) are reported as local."""
    k = j
    while k < stop and toks[k].text != "{" and toks[k].text != "=>":
        k = matching(toks, k) + 1 if toks[k].text in ("(", "[") else k + 1
    if k >= stop or toks[k].text != "{":
        return
    close = matching(toks, k)
    # A local function: a name followed by a parameter list and then a block or =>, at statement start.
    m = k + 1
    while m < close:
        if toks[m].kind == "name" and toks[m + 1].text == "(" and (toks[m - 1].text in ("{", "}", ";")
                                                                   or toks[m - 2].text in ("{", "}", ";")
                                                                   and toks[m - 1].kind == "name"):
            after = matching(toks, m + 1) + 1
            while after < close and toks[after].text in ("async", "sync", "*"):
                after += 1
            if after < close and toks[after].text in ("{", "=>") and toks[m].text not in (
                    "if", "for", "while", "switch", "catch", "return"):
                found.append(("function", toks[m].text, toks[m].line, True))
        m += 1
