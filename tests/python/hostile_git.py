"""A repository whose own configuration would start programs on every road git offers, for tests that git
steps of this system run none of them."""

import subprocess


def marking_program(tmp_path, markers):
    """A program that leaves a marker file in `markers` each time it runs and renames `first` to `smudged` in
    what passes through it (so content that went through it shows)."""
    program = tmp_path / "mark.sh"
    program.write_text(f"#!/bin/sh\nmkdir -p '{markers}'\ntouch '{markers}'/\"$$\"\nsed s/first/smudged/\n")
    program.chmod(0o755)
    return program


def plant_hostile_config(repo, program, attributes=False):
    """fsmonitor, hooks and a filter driver, all naming `program`; with `attributes`, the repository's private
    attributes apply the filter to every file (otherwise its committed .gitattributes must)."""
    for key, value in [("core.fsmonitor", program), ("filter.mark.smudge", program), ("filter.mark.clean", program),
                       ("filter.mark.process", program), ("filter.mark.required", "true"),
                       ("remote.origin.uploadpack", program)]:
        subprocess.run(["git", "config", key, str(value)], cwd=repo, check=True)
    hooks = repo / ".git" / "hooks"
    hooks.mkdir(exist_ok=True)
    for hook in ["post-checkout", "reference-transaction", "pre-auto-gc", "post-index-change"]:
        (hooks / hook).write_bytes(program.read_bytes())
        (hooks / hook).chmod(0o755)
    if attributes:
        (repo / ".git" / "info").mkdir(exist_ok=True)
        (repo / ".git" / "info" / "attributes").write_text("* filter=mark\n")
