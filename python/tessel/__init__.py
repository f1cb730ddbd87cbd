"""Stand-in for the separately installed ``tessel`` package.

The full package is not available on the machines this project builds on. This stand-in implements only
what vantrel's own tests need of it: ``load(path)`` checks a saved ``.tsl`` graph's 13-byte head, its
metadata block and the CRC-32 that guards both, and that every section is present with the CRC-32 digest
the metadata records for it, using nothing but the standard library, and returns a
``KnowledgeGraph`` carrying the path, the metadata record and the per-type node and edge counts that the
record holds. It does not decode sections (they are zstd-compressed, which the standard library cannot
read); checks of a built graph's contents go through ``vantrel query``.
"""

from ._container import GraphFileError, read_head_and_metadata
from ._graph import KnowledgeGraph

__all__ = ["GraphFileError", "KnowledgeGraph", "load"]


def load(path):
    """Check the saved graph at ``path`` and return a ``KnowledgeGraph`` describing it."""
    head, metadata = read_head_and_metadata(path)
    return KnowledgeGraph(path, head, metadata)
