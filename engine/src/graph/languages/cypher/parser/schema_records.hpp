#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The records of the standalone schema statements: index and constraint DDL and the SHOW listings. They are the
// payload of the `Schema` clause; the executor reads them and nothing rewrites them.
namespace tessel::graph::languages::cypher {

// One column of a YIELD list, shared by procedure calls and the SHOW listings.
struct YieldItem {
  std::string name;
  std::optional<std::string> alias;
  bool operator==(const YieldItem&) const = default;
};

enum class IndexKind : std::uint8_t { Unspecified, Range, Text, Point, Fulltext, Vector, Lookup };

namespace index_target {
struct Node {
  std::optional<std::string> variable;
  std::string label;
  bool operator==(const Node&) const = default;
};
struct Relationship {
  std::optional<std::string> variable;
  std::string rel_type;
  bool operator==(const Relationship&) const = default;
};
}  // namespace index_target

// The FOR pattern of index and constraint DDL.
struct IndexTarget {
  std::variant<index_target::Node, index_target::Relationship> v;
  bool operator==(const IndexTarget&) const = default;
};

struct CreateIndex {
  std::optional<std::string> name;
  IndexKind index_type = IndexKind::Unspecified;
  bool if_not_exists = false;
  IndexTarget target;
  std::vector<std::string> properties;
  bool has_options = false;
  bool operator==(const CreateIndex&) const = default;
};

// An index kind the engine does not build; the executor explains the refusal.
struct UnsupportedIndexType {
  IndexKind index_type = IndexKind::Text;
  std::optional<std::string> name;
  bool operator==(const UnsupportedIndexType&) const = default;
};

namespace drop_selector {
struct Name {
  std::string name;
  bool operator==(const Name&) const = default;
};
struct Descriptor {
  IndexTarget target;
  std::vector<std::string> properties;
  bool operator==(const Descriptor&) const = default;
};
}  // namespace drop_selector

struct DropIndexSelector {
  std::variant<drop_selector::Name, drop_selector::Descriptor> v;
  bool operator==(const DropIndexSelector&) const = default;
};

struct DropIndex {
  DropIndexSelector selector;
  bool if_exists = false;
  bool operator==(const DropIndex&) const = default;
};

namespace requirement {
struct Unique {
  bool operator==(const Unique&) const = default;
};
struct NotNull {
  bool operator==(const NotNull&) const = default;
};
struct Key {
  bool operator==(const Key&) const = default;
};
struct PropertyType {
  std::string type_text;
  bool operator==(const PropertyType&) const = default;
};
}  // namespace requirement

struct ConstraintRequirement {
  std::variant<requirement::Unique, requirement::NotNull, requirement::Key, requirement::PropertyType> v;
  bool operator==(const ConstraintRequirement&) const = default;
};

struct CreateConstraint {
  std::optional<std::string> name;
  bool if_not_exists = false;
  IndexTarget target;
  std::vector<std::string> properties;
  ConstraintRequirement requirement;
  bool operator==(const CreateConstraint&) const = default;
};

namespace constraint_command {
struct Drop {
  std::string name;
  bool if_exists = false;
  bool operator==(const Drop&) const = default;
};
struct Show {
  bool operator==(const Show&) const = default;
};
}  // namespace constraint_command

struct ConstraintCommand {
  std::variant<CreateConstraint, constraint_command::Drop, constraint_command::Show> v;
  bool operator==(const ConstraintCommand&) const = default;
};

namespace schema_command {
struct ShowOntology {
  bool operator==(const ShowOntology&) const = default;
};
struct ShowIndexes {
  bool operator==(const ShowIndexes&) const = default;
};
struct ShowProcedures {
  std::vector<YieldItem> yield_items;
  bool operator==(const ShowProcedures&) const = default;
};
struct ShowFunctions {
  std::vector<YieldItem> yield_items;
  bool operator==(const ShowFunctions&) const = default;
};
}  // namespace schema_command

// The payload of the `Schema` clause, variants in declaration order.
struct SchemaCommand {
  std::variant<schema_command::ShowOntology, CreateIndex, UnsupportedIndexType, DropIndex, schema_command::ShowIndexes,
               schema_command::ShowProcedures, schema_command::ShowFunctions, ConstraintCommand>
      v;
  template <typename T>
  const T* as() const {
    return std::get_if<T>(&v);
  }
  bool operator==(const SchemaCommand&) const = default;
};

// Whether running the command changes the graph's indexes or constraints (the SHOW listings do not).
bool schema_command_writes(const SchemaCommand& command);

}  // namespace tessel::graph::languages::cypher
