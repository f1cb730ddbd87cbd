"""Scanning steps the token readers of tests/python share (swift_token_reader, dart_token_reader): both
languages write comments as C does, with block comments that nest."""


def skip_block_comment(text, i, line):
    """The index after the block comment starting at i, which may nest (Swift and Dart both nest them), and the
    line it ends on."""
    depth, i, n = 1, i + 2, len(text)
    while i < n and depth:
        if text.startswith("/*", i):
            depth, i = depth + 1, i + 2
        elif text.startswith("*/", i):
            depth, i = depth - 1, i + 2
        else:
            line += text[i] == "\n"
            i += 1
    return i, line


def skip_trivia(text, i, line):
    """The index past the white space, line comments and block comments at i, and the line it is on."""
    n = len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line, i = line + 1, i + 1
        elif c in " \t\r\f\v\ufeff":
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            i, line = skip_block_comment(text, i, line)
        else:
            break
    return i, line
