__version__: str
__all__: list[str]

import os
from collections.abc import Sequence
from typing import TypedDict

class ProjectManifestDict(TypedDict):
    name: str
    version: str | None
    description: str | None
    languages: list[str]
    authors: list[str]
    license: str | None
    repository_url: str | None
    manifest_path: str
    build_system: str | None
    source_roots: list[str]
    test_roots: list[str]

def read_manifest(project_root: str | os.PathLike[str]) -> ProjectManifestDict | None:
    """Read ``pyproject.toml`` (preferred) or ``Cargo.toml`` at ``project_root``.

    Returns None when neither is a regular file; raises RuntimeError
    ("failed to read <path>: <cause>") when the manifest cannot be read or parsed.
    """

def language_for_path(path: str) -> str | None:
    """The language identifier for the path's extension ("rust", "python", ...), or None."""

def _run_cli(argv: Sequence[str]) -> None:
    """Run the ``vantrel`` command line in-process; ``argv`` excludes the program name.

    Returns None when the command succeeds and raises RuntimeError (the causes joined by ": ") when it
    fails; a usage error, ``--help`` and ``--version`` end the process with status 2 or 0.
    """
