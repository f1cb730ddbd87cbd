#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessel::graph::storage {

class GraphBackend;

// Records of declarations that live beside the graph, handed to a recording storage's capture log as payload
// events. Each owns copies of its names and texts. `kKind` is the payload's kind number in the capture log.

// The whole declared ontology document after a declaration or a clearing, as compact JSON.
struct OntologyDocumentChange {
  static constexpr std::uint8_t kKind = 9;
  std::string document_json;
};

// A node type's spatial configuration as compact JSON.
struct SpatialConfigChange {
  static constexpr std::uint8_t kKind = 11;
  std::string node_type;
  std::string config_json;
};

enum class IndexDeclarationKind : std::uint8_t { Equality = 0, Range = 1, Composite = 2 };

// An index created or dropped on request: the property names in the order the request gave them.
struct IndexDeclarationChange {
  static constexpr std::uint8_t kKind = 12;
  std::string node_type;
  std::vector<std::string> properties;
  bool created = false;
  IndexDeclarationKind index_kind = IndexDeclarationKind::Equality;
};

// A valid-time declaration made or removed, as compact JSON: its target, and its configuration or null.
struct TemporalDeclarationChange {
  static constexpr std::uint8_t kKind = 10;
  std::string declaration_json;
};

// A constraint declared or withdrawn by a constraint statement: its name (none for one declared without), the
// node label or relationship type it binds, its properties in their order, and the statement's one-byte codes
// of its entity, its kind and, for a property type constraint, the declared type, copied as given.
struct ConstraintDeclarationChange {
  static constexpr std::uint8_t kKind = 13;
  std::optional<std::string> name;
  std::string type;
  std::vector<std::string> properties;
  std::uint8_t entity = 0;
  std::uint8_t constraint_kind = 0;
  std::optional<std::uint8_t> property_type;
  bool created = false;
};

using CapturePayload = std::variant<OntologyDocumentChange, SpatialConfigChange, IndexDeclarationChange,
                                    TemporalDeclarationChange, ConstraintDeclarationChange>;

// Appends the payload to the capture log when `backend` is a recording storage whose capture is on; on any
// other storage the payload is dropped. Callers rely on no result.
void capture_payload(GraphBackend& backend, CapturePayload payload);

}  // namespace tessel::graph::storage
