#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "error/cypher_error_class.hpp"
#include "error/io_error.hpp"
#include "error/interner_collision.hpp"

namespace tessel::error {

enum class SchemaErrorKind { UnknownProperty, UnknownNodeType, UndefinedVariable };

struct OntologyReportEntry {
  std::string entity_type;
  std::string property;
  std::uint64_t count = 0;
  std::string entity;
  std::string rule;
};

struct LeaseHolder {
  std::optional<std::uint32_t> pid;
  std::optional<std::string> since;
  std::optional<std::string> label;
};

// Schema validation failures.
namespace validation {
struct MissingRequiredField {
  std::string node_type, node_title, field;
};
struct TypeMismatch {
  std::string node_type, node_title, field, expected_type, actual_type;
};
struct InvalidConnectionEndpoint {
  std::string connection_type, expected_source, expected_target, actual_source, actual_target;
};
struct MissingConnectionProperty {
  std::string connection_type, source_title, target_title, property;
};
struct UndefinedNodeType {
  std::string node_type;
  std::uint64_t count = 0;
};
struct UndefinedConnectionType {
  std::string connection_type;
  std::uint64_t count = 0;
};
}  // namespace validation

struct ValidationError {
  std::variant<validation::MissingRequiredField, validation::TypeMismatch, validation::InvalidConnectionEndpoint,
               validation::MissingConnectionProperty, validation::UndefinedNodeType,
               validation::UndefinedConnectionType>
      detail;

  std::string message() const;
  std::string debug() const;
};

// Expression evaluation failures.
namespace expr {
struct Parse {
  std::string text;
};
struct UndefinedIdent {
  std::string name;
};
struct UnknownFunction {
  std::string name;
};
struct WrongArgs {
  std::string name;
  std::string expected;
  std::uint64_t got = 0;
};
struct TypeError {
  std::string text;
};
struct DivByZero {};
struct AggregateOutsideAgg {
  std::string name;
};
}  // namespace expr

struct ExprError {
  std::variant<expr::Parse, expr::UndefinedIdent, expr::UnknownFunction, expr::WrongArgs, expr::TypeError,
               expr::DivByZero, expr::AggregateOutsideAgg>
      detail;

  std::string message() const;
  std::string debug() const;
};

// The variants of EngineError, in declaration order (the tag is the position).
namespace variant {
struct CypherSyntax {
  std::string message;
  std::optional<std::uint64_t> line;
  std::optional<std::uint64_t> col;
};
struct CypherTimeout {
  std::uint64_t elapsed_ms = 0;
  std::uint64_t limit_ms = 0;
  std::string message;
};
struct CypherExecution {
  std::string message;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> position;
  CypherErrorClass error_class = CypherErrorClass::None;  // given where the error was made
};
struct CypherTypeMismatch {
  std::string expected, found, context;
};
struct Cancelled {};
struct Schema {
  SchemaErrorKind kind = SchemaErrorKind::UnknownProperty;
  std::string message;
};
struct Validation {
  ValidationError error;
};
struct ConstraintFields {
  std::string_view kind;
  std::string node_type;
  std::vector<std::string> properties;
  std::string descriptor;
  std::string message;
};
struct ConstraintViolation : ConstraintFields {};
struct ConstraintCreationFailed : ConstraintFields {};
struct OntologyViolation {
  std::string_view rule;
  std::string_view entity;
  std::string entity_type;
  std::optional<std::string> property;
  std::string message;
  std::vector<OntologyReportEntry> report;
};
struct TransactionConflict {
  std::uint64_t base_version = 0;
  std::uint64_t current_version = 0;
};
struct DurabilityFailed {
  std::string message;
};
struct WriterLeaseHeld {
  std::string message;
  LeaseHolder holder;
};
struct ReadOnly {
  std::string message;
};
struct NotDurable {
  std::string message;
};
struct Expr {
  ExprError error;
};
struct NodeNotFound {
  std::string node_type, id;
};
struct ConnectionNotFound {
  std::string connection_type;
};
struct PropertyNotFound {
  std::string node_type, property;
};
struct FileNotFound {
  std::filesystem::path path;
};
struct FileFormat {
  std::filesystem::path path;
  std::string message;
};
struct FileIo {
  IoError error;
};
struct LoadMemoryLimit {
  std::string text;
};
struct InvalidArgument {
  std::string argument, expected, found;
};
struct Argument {
  std::string text;
};
struct MissingArgument {
  std::string name;
};
struct InternerCollision {
  error::InternerCollision collision;
};
struct Internal {
  std::string message;
  std::string location;  // the source position of the broken invariant
};
}  // namespace variant

// What the MCP query tools report for a failed query.
struct ErrorReport {
  std::string_view code;
  std::string_view kind;
  std::string message;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> position;
  CypherErrorClass error_class = CypherErrorClass::None;
};

// The error of every fallible engine operation. It may wrap the error that caused it; the chained display
// lists the messages outermost first, joined by ": ".
class EngineError {
 public:
  using Variant =
      std::variant<variant::CypherSyntax, variant::CypherTimeout, variant::CypherExecution,
                   variant::CypherTypeMismatch, variant::Cancelled, variant::Schema, variant::Validation,
                   variant::ConstraintViolation, variant::ConstraintCreationFailed, variant::OntologyViolation,
                   variant::TransactionConflict, variant::DurabilityFailed, variant::WriterLeaseHeld,
                   variant::ReadOnly, variant::NotDurable, variant::Expr, variant::NodeNotFound,
                   variant::ConnectionNotFound, variant::PropertyNotFound, variant::FileNotFound,
                   variant::FileFormat, variant::FileIo, variant::LoadMemoryLimit, variant::InvalidArgument,
                   variant::Argument, variant::MissingArgument, variant::InternerCollision, variant::Internal>;

  template <typename V>
    requires std::is_constructible_v<Variant, V&&>
  EngineError(V&& v) : variant_(std::forward<V>(v)) {}  // NOLINT: every variant converts implicitly

  // An Internal error located at the caller's source position.
  static EngineError internal(std::string message, std::source_location where = std::source_location::current());

  const Variant& variant() const noexcept { return variant_; }
  std::size_t tag() const noexcept { return variant_.index(); }
  template <typename V>
  const V* get_if() const noexcept {
    return std::get_if<V>(&variant_);
  }

  std::string message() const;
  std::string_view code() const;
  std::string_view kind_name() const;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> position() const;
  // The class of a failed Cypher statement: a syntax error, an undefined variable, a type mismatch, an entity
  // not found carry theirs by their variant; an execution error carries the one given where it was made.
  CypherErrorClass cypher_class() const noexcept;
  ErrorReport report() const;
  std::string debug() const;

  // Wraps `cause` under this error.
  EngineError caused_by(EngineError cause) &&;
  const EngineError* cause() const noexcept { return cause_.get(); }
  // This message followed by every cause's message, joined by ": ".
  std::string chained_message() const;

 private:
  Variant variant_;
  std::shared_ptr<const EngineError> cause_;
};

}  // namespace tessel::error
