"""The object ``tessel.load`` returns."""

import os


class KnowledgeGraph:
    """A saved graph as far as its head and metadata record describe it."""

    def __init__(self, path, head, metadata):
        self.path = os.fspath(path)
        self.container_version = head.container_version
        self.core_data_version = head.core_data_version
        self.metadata = metadata

    @property
    def node_type_counts(self):
        """Nodes per type: the record's own counts, else the row counts of its column sections ({} when neither)."""
        counts = _counts(self.metadata, "node_type_counts")
        if counts:
            return counts
        sections = self.metadata.get("column_sections") if isinstance(self.metadata, dict) else None
        if not isinstance(sections, list):
            return {}
        return {
            str(entry["type_name"]): int(entry["row_count"])
            for entry in sections
            if isinstance(entry, dict) and "type_name" in entry and isinstance(entry.get("row_count"), int)
        }

    @property
    def edge_type_counts(self):
        """Edges per connection type, as the metadata record holds them ({} when it holds none)."""
        return _counts(self.metadata, "edge_type_counts")

    def __repr__(self):
        return (
            f"KnowledgeGraph(path={self.path!r}, nodes={sum(self.node_type_counts.values())}, "
            f"edges={sum(self.edge_type_counts.values())})"
        )


def _counts(metadata, key):
    value = metadata.get(key) if isinstance(metadata, dict) else None
    if not isinstance(value, dict):
        return {}
    return {str(name): int(count) for name, count in value.items()}
