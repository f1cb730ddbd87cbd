__version__: str
__all__: list[str]

import os
from collections.abc import Callable, Sequence
from typing import Protocol, TypedDict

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

def build(
    src_dir: str | os.PathLike[str],
    *,
    save_to: str | os.PathLike[str] | None = None,
    verbose: bool = False,
    include_tests: bool = True,
    max_loc_per_file: int | None = None,
    include_docs: bool = False,
    rev: str | None = None,
    revs: Sequence[str] | None = None,
    repo_root: str | os.PathLike[str] | None = None,
    embed_skills: bool = False,
) -> object:
    """Build the code graph of ``src_dir`` and return it as loaded by ``tessel.load``.

    The graph is saved to ``save_to`` (kept) or to a temporary hand-off file (removed after the load).
    ``rev`` and ``revs`` are mutually exclusive (ValueError); a failed build, save or import raises
    RuntimeError.
    """

def repo_tree(
    repo: str,
    *,
    save_to: str | os.PathLike[str] | None = None,
    clone_to: str | os.PathLike[str] | None = None,
    branch: str | None = None,
    token: str | None = None,
    verbose: bool = False,
    include_tests: bool = True,
    max_loc_per_file: int | None = None,
    include_docs: bool = False,
) -> object:
    """Clone the GitHub repository ``repo`` ("org/repo") and build its code graph."""

def read_manifest(project_root: str | os.PathLike[str]) -> ProjectManifestDict | None:
    """Read ``pyproject.toml`` (preferred) or ``Cargo.toml`` at ``project_root``.

    Returns None when neither is a regular file; raises RuntimeError
    ("failed to read <path>: <cause>") when the manifest cannot be read or parsed.
    """

def language_for_path(path: str) -> str | None:
    """The language identifier for the path's extension ("rust", "python", ...), or None."""

class Embedder(Protocol):
    """A text embedder the host supplies; ``load``, ``release`` and ``model_name`` are optional."""

    dimension: int

    def embed(self, texts: list[str]) -> Sequence[Sequence[float]]: ...

def _run_cli(argv: Sequence[str], *, embedder: Embedder | None = None) -> None:
    """Run the ``vantrel`` command line in-process; ``argv`` excludes the program name.

    ``embedder`` turns the query texts of the statements run (``CALL db.node_embeddings.query({text: ...})``)
    into vectors; without one such a statement fails naming the missing embedder.

    Returns None when the command succeeds and raises RuntimeError (the causes joined by ": ") when it
    fails; a usage error, ``--help`` and ``--version`` end the process with status 2 or 0.
    """

def _run_mcp_server(argv: Sequence[str], *, embedder_host: Callable[[str], Embedder] | None = None) -> None:
    """Run the graph MCP server in-process on standard input and output; ``argv`` excludes the program name.

    ``embedder_host`` constructs the embedder a manifest's ``extensions.embedder`` block asks for (it needs
    ``trust.allow_embedder: true``): called with the block as JSON text on first use (at start-up for
    ``load: eager``, again after an idle unload past ``cooldown`` seconds), it returns an ``Embedder``.
    Without a host such a block stops the start-up.

    Returns None once the input ends and raises RuntimeError when the server cannot start; a usage error,
    ``--help`` and ``--version`` end the process with status 2 or 0.
    """
