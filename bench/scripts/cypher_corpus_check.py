#!/usr/bin/python3
"""Cross-checks the Cypher parser over a corpus of statements drawn from Markdown documents.

Statements are the inline code spans that begin with a clause keyword. Each goes through the listing tool; a
statement that parses is written back, and the written text must parse and write back to itself. An
independent tokenizer written here counts the `$` parameters of each statement and compares them with the
parameters that survive in the written text. Refusals are sorted by the head of their message.

usage: cypher_corpus_check.py <cypher_parse_listing> <markdown files...>
"""
import collections
import re
import subprocess
import sys

HEADS = ("MATCH ", "OPTIONAL MATCH ", "CALL ", "RETURN ", "WITH ", "UNWIND ", "CREATE ", "MERGE ", "EXPLAIN ",
         "PROFILE ", "FOR VALID_TIME ", "LOAD CSV ", "INSERT ")


def statements(paths):
    seen = []
    for path in paths:
        text = open(path, encoding="utf-8").read()
        for span in re.findall(r"`([^`\n]{6,})`", text):
            if span.upper().startswith(HEADS) and span not in seen:
                seen.append(span)
    return seen


def parameters(text):
    """Parameter names by a reader independent of the engine: strings and comments skipped."""
    names, i = [], 0
    while i < len(text):
        ch = text[i]
        if ch in "'\"":
            j = i + 1
            while j < len(text) and text[j] != ch:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        elif ch == "`":
            j = text.find("`", i + 1)
            i = len(text) if j < 0 else j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = len(text) if j < 0 else j
        elif ch == "$":
            m = re.match(r"\$\(?([A-Za-z0-9_]+)", text[i:])
            if m and m.group(1) not in names:
                names.append(m.group(1))
            i += 1 + (len(m.group(0)) - 1 if m else 0)
        else:
            i += 1
    return names


def listing(tool, texts):
    out = subprocess.run([tool], input="\n;\n".join(texts) + "\n", capture_output=True, text=True, check=True)
    return [line.split("\t", 1) for line in out.stdout.splitlines()]


def main():
    tool, paths = sys.argv[1], sys.argv[2:]
    corpus = statements(paths)
    first = listing(tool, corpus)
    assert len(first) == len(corpus), (len(first), len(corpus))
    ok = [(src, res[1]) for src, res in zip(corpus, first) if res[0] == "ok"]
    refused = collections.Counter()
    for src, res in zip(corpus, first):
        if res[0] == "error":
            head = re.sub(r"^Cypher syntax error( at line \d+, col \d+)?: ", "", res[1])
            refused[re.split(r"[:,(\\]", head)[0].strip()[:70]] += 1
    second = listing(tool, [w for _, w in ok])
    unstable = [(src, w, r) for (src, w), r in zip(ok, second) if r != ["ok", w]]
    param_diff = [(src, w) for src, w in ok if parameters(src) != parameters(w)]
    print(f"statements {len(corpus)} parsed {len(ok)} refused {len(corpus) - len(ok)}")
    print(f"written text not stable: {len(unstable)}; parameter lists differing: {len(param_diff)}")
    for head, n in refused.most_common():
        print(f"  refused {n:4d}  {head}")
    for src, w, r in unstable[:10]:
        print("UNSTABLE", src, "=>", w, "=>", r)
    for src, w in param_diff[:10]:
        print("PARAMS", src, "=>", w)
    return 1 if unstable or param_diff else 0


if __name__ == "__main__":
    sys.exit(main())
