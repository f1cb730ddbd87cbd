/*
 * Turns structured engine errors into the forms that callers read: a message, a code, a kind name,
 * a position, a Cypher class and a diagnostic dump. Messages, dumps and the class come from
 * std::visit with lambdas for the alternatives, while codes and kind names come mainly from tables
 * indexed by tag(). Nested validation and expression errors render themselves and are embedded in
 * the outer text. Causes form a chain behind an error, which chained_message walks.
 */
#include "error/engine_error.hpp"

#include <array>

#include "error/debug_record.hpp"

namespace tessel::error {
namespace {

// Merges the lambdas into one callable, so that overload resolution picks the branch for the held
// alternative. Without a generic branch, a new alternative makes the std::visit call fail to
// compile until a lambda handles it.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets the lambda types be deduced from the braces, since a closure type has no name to write out.
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// Indexed by tag(), so the order must match the tag numbers, and kCodes must keep the same order:
// index 1 pairs CypherTimeout with cypher_timeout. The size of 28 rejects an extra entry at
// compile time, but a missing one would just leave an empty view at the end.
constexpr std::array<std::string_view, 28> kVariantNames = {
    "CypherSyntax",      "CypherTimeout",      "CypherExecution",     "CypherTypeMismatch",
    "Cancelled",         "Schema",             "Validation",          "ConstraintViolation",
    "ConstraintCreationFailed", "OntologyViolation", "TransactionConflict", "DurabilityFailed",
    "WriterLeaseHeld",   "ReadOnly",           "NotDurable",          "Expr",
    "NodeNotFound",      "ConnectionNotFound", "PropertyNotFound",    "FileNotFound",
    "FileFormat",        "FileIo",             "LoadMemoryLimit",     "InvalidArgument",
    "Argument",          "MissingArgument",    "InternerCollision",   "Internal"};

// Codes repeat where two variants share one: InvalidArgument and Argument give invalid_argument,
// InternerCollision and Internal give internal. The duplicates must stay, since removing one would
// move the codes behind it to the wrong tag.
constexpr std::array<std::string_view, 28> kCodes = {
    "cypher_syntax",      "cypher_timeout",       "cypher_execution",     "cypher_type_mismatch",
    "cancelled",          "schema",               "validation",           "constraint_violation",
    "constraint_creation_failed", "ontology_violation", "transaction_conflict", "durability_failed",
    "writer_lease_held",  "read_only",            "not_durable",          "expr",
    "node_not_found",     "connection_not_found", "property_not_found",   "file_not_found",
    "file_format",        "file_io",              "load_memory_limit",    "invalid_argument",
    "invalid_argument",   "missing_argument",     "internal",             "internal"};

// The dash is spelled as its three UTF-8 bytes, which makes the prefix 81 bytes long. A message
// has to begin with exactly these bytes, or code() falls back to the general code.
constexpr std::string_view kNoRevsPrefix =
    "CALL rev_diff: this graph has no `revs` property \xE2\x80\x94 it is not a multi-rev graph.";

std::string debug_quoted(std::string_view text) { return DebugRecord::debug_quoted(text); }
std::string num(std::uint64_t v) { return std::to_string(v); }
std::string_view schema_kind_name(SchemaErrorKind kind) {
  switch (kind) {
    case SchemaErrorKind::UnknownProperty: return "UnknownProperty";
    case SchemaErrorKind::UnknownNodeType: return "UnknownNodeType";
    case SchemaErrorKind::UndefinedVariable: return "UndefinedVariable";
  }
  return "";
}

// Both constraint variants are accepted as ConstraintFields, so they share this layout and differ
// in the name passed in.
std::string constraint_debug(std::string_view name, const variant::ConstraintFields& c) {
  return DebugRecord(name)
      .raw("kind", debug_quoted(c.kind))
      .text("node_type", c.node_type)
      .texts("properties", c.properties)
      .text("descriptor", c.descriptor)
      .text("message", c.message)
      .str();
}

// An absent part prints as None rather than being dropped: a holder with pid 412 alone gives
// LeaseHolder { pid: Some(412), since: None, label: None }.
std::string lease_holder_debug(const LeaseHolder& h) {
  auto q = [](const std::string& s) { return debug_quoted(s); };
  return DebugRecord("LeaseHolder")
      .optional("pid", h.pid, [](std::uint32_t p) { return num(p); })
      .optional("since", h.since, q)
      .optional("label", h.label, q)
      .str();
}

// A collision supplies its own debug text, which goes in unquoted; otherwise the message is
// quoted. The record is named Custom whatever the kind.
std::string io_error_debug(const IoError& e) {
  return DebugRecord("Custom")
      .raw("kind", io_error_kind_name(e.kind))
      .raw("error", e.collision ? e.collision->debug() : debug_quoted(e.message))
      .str();
}

}  // namespace

std::string ValidationError::message() const {
  using namespace validation;
  return std::visit(
      Overloaded{
          [](const MissingRequiredField& v) {
            // A Person node titled Ann without its age gives "Missing required field 'age' on
            // Person node 'Ann'".
            return "Missing required field '" + v.field + "' on " + v.node_type + " node '" + v.node_title + "'";
          },
          [](const TypeMismatch& v) {
            return "Type mismatch on " + v.node_type + " node '" + v.node_title + "': field '" + v.field +
                   "' expected " + v.expected_type + ", got " + v.actual_type;
          },
          [](const InvalidConnectionEndpoint& v) {
            return "Invalid connection '" + v.connection_type + "': expected " + v.expected_source + "->" +
                   v.expected_target + "  but found " + v.actual_source + "->" + v.actual_target;
          },
          [](const MissingConnectionProperty& v) {
            return "Missing required property '" + v.property + "' on " + v.connection_type + " connection from '" +
                   v.source_title + "' to '" + v.target_title + "'";
          },
          [](const UndefinedNodeType& v) {
            return "Node type '" + v.node_type + "' (" + num(v.count) +
                   " nodes) exists in graph but not defined in schema";
          },
          [](const UndefinedConnectionType& v) {
            return "Connection type '" + v.connection_type + "' (" + num(v.count) +
                   " connections) exists in graph but not defined in schema";
          }},
      detail);
}

// Gives the fields by name with their text quoted, so that an empty title stays visible. Counts
// are bare numbers, as in UndefinedNodeType { node_type: "Person", count: 3 }.
std::string ValidationError::debug() const {
  using namespace validation;
  return std::visit(Overloaded{[](const MissingRequiredField& v) {
                                 return DebugRecord("MissingRequiredField")
                                     .text("node_type", v.node_type)
                                     .text("node_title", v.node_title)
                                     .text("field", v.field)
                                     .str();
                               },
                               [](const TypeMismatch& v) {
                                 return DebugRecord("TypeMismatch")
                                     .text("node_type", v.node_type)
                                     .text("node_title", v.node_title)
                                     .text("field", v.field)
                                     .text("expected_type", v.expected_type)
                                     .text("actual_type", v.actual_type)
                                     .str();
                               },
                               [](const InvalidConnectionEndpoint& v) {
                                 return DebugRecord("InvalidConnectionEndpoint")
                                     .text("connection_type", v.connection_type)
                                     .text("expected_source", v.expected_source)
                                     .text("expected_target", v.expected_target)
                                     .text("actual_source", v.actual_source)
                                     .text("actual_target", v.actual_target)
                                     .str();
                               },
                               [](const MissingConnectionProperty& v) {
                                 return DebugRecord("MissingConnectionProperty")
                                     .text("connection_type", v.connection_type)
                                     .text("source_title", v.source_title)
                                     .text("target_title", v.target_title)
                                     .text("property", v.property)
                                     .str();
                               },
                               [](const UndefinedNodeType& v) {
                                 return DebugRecord("UndefinedNodeType")
                                     .text("node_type", v.node_type)
                                     .number("count", v.count)
                                     .str();
                               },
                               [](const UndefinedConnectionType& v) {
                                 return DebugRecord("UndefinedConnectionType")
                                     .text("connection_type", v.connection_type)
                                     .number("count", v.count)
                                     .str();
                               }},
                    detail);
}

std::string ExprError::message() const {
  using namespace expr;
  // The fixed text for DivByZero is wrapped in std::string because std::visit needs the same
  // return type from each branch; a bare literal would be a const char* and would not compile.
  return std::visit(Overloaded{[](const Parse& v) { return "parse: " + v.text; },
                               [](const UndefinedIdent& v) { return "undefined identifier: " + v.name; },
                               [](const UnknownFunction& v) { return "unknown function: " + v.name; },
                               [](const WrongArgs& v) {
                                 // expected is text while got is a number, so the expectation can
                                 // be a range, as in "round: expected 1-2 args, got 3".
                                 return v.name + ": expected " + v.expected + " args, got " + num(v.got);
                               },
                               [](const TypeError& v) { return "type error: " + v.text; },
                               [](const DivByZero&) { return std::string("division by zero"); },
                               [](const AggregateOutsideAgg& v) {
                                 return "aggregate function '" + v.name + "' used outside aggregate context";
                               }},
                    detail);
}

std::string ExprError::debug() const {
  using namespace expr;
  // Variants that hold a single text print it in parentheses after the name, as in
  // UnknownFunction("foo"); WrongArgs has several fields and uses a record.
  return std::visit(Overloaded{[](const Parse& v) { return "Parse(" + debug_quoted(v.text) + ")"; },
                               [](const UndefinedIdent& v) { return "UndefinedIdent(" + debug_quoted(v.name) + ")"; },
                               [](const UnknownFunction& v) { return "UnknownFunction(" + debug_quoted(v.name) + ")"; },
                               [](const WrongArgs& v) {
                                 return DebugRecord("WrongArgs")
                                     .text("name", v.name)
                                     .text("expected", v.expected)
                                     .number("got", v.got)
                                     .str();
                               },
                               [](const TypeError& v) { return "TypeError(" + debug_quoted(v.text) + ")"; },
                               [](const DivByZero&) { return std::string("DivByZero"); },
                               [](const AggregateOutsideAgg& v) { return "AggregateOutsideAgg(" + debug_quoted(v.name) + ")"; }},
                    detail);
}

EngineError EngineError::internal(std::string message, std::source_location where) {
  return variant::Internal{std::move(message), std::string(where.file_name()) + ":" + num(where.line()) + ":" +
                                                   num(where.column())};
}

// Covers this error alone and leaves its causes out. Some variants, such as ConstraintViolation
// and ReadOnly, return their stored text unchanged, while others put a fixed lead in front. Code
// that matches on the stored text must therefore read the field itself, as code() does, and not
// this result.
std::string EngineError::message() const {
  using namespace variant;
  return std::visit(
      Overloaded{
          [](const CypherSyntax& v) {
            // Line and column are used as a pair. With just one of them set the plain form is
            // written, and position() keeps to the same rule.
            if (v.line && v.col)
              return "Cypher syntax error at line " + num(*v.line) + ", col " + num(*v.col) + ": " + v.message;
            return "Cypher syntax error: " + v.message;
          },
          [](const CypherTimeout& v) {
            // With a limit of 0 the message stands alone, without figures. Otherwise 1500 elapsed
            // against a limit of 1000 adds "(elapsed 1500ms, limit 1000ms)".
            if (v.limit_ms == 0) return v.message;
            return v.message + " (elapsed " + num(v.elapsed_ms) + "ms, limit " + num(v.limit_ms) + "ms)";
          },
          [](const CypherExecution& v) {
            if (v.position)
              return "Cypher execution error at line " + num(v.position->first) + ", col " + num(v.position->second) +
                     ": " + v.message;
            return "Cypher execution error: " + v.message;
          },
          [](const CypherTypeMismatch& v) {
            return "Cypher type mismatch in " + v.context + ": expected " + v.expected + ", found " + v.found;
          },
          [](const Cancelled&) { return std::string("Query cancelled"); },
          [](const Schema& v) { return "Schema error: " + v.message; },
          [](const Validation& v) { return "Validation error: " + v.error.message(); },
          [](const ConstraintViolation& v) { return v.message; },
          [](const ConstraintCreationFailed& v) { return v.message; },
          [](const OntologyViolation& v) { return v.message; },
          [](const TransactionConflict& v) {
            return "Transaction conflict: the graph was modified since begin() (began at version " +
                   num(v.base_version) + ", now at version " + num(v.current_version) +
                   "), so this transaction's changes are based on a stale snapshot and were not applied. Retry the "
                   "transaction \xE2\x80\x94 re-run the work against a fresh begin().";
          },
          [](const DurabilityFailed& v) {
            return "commit was NOT applied \xE2\x80\x94 the write-ahead log rejected it, and a write that cannot be "
                   "logged is not acknowledged: " +
                   v.message;
          },
          [](const WriterLeaseHeld& v) { return v.message; },
          [](const ReadOnly& v) { return v.message; },
          [](const NotDurable& v) { return v.message; },
          [](const Expr& v) { return "Expression error: " + v.error.message(); },
          [](const NodeNotFound& v) { return "Node not found: " + v.node_type + " with id " + debug_quoted(v.id); },
          [](const ConnectionNotFound& v) { return "Connection type not found: " + v.connection_type; },
          [](const PropertyNotFound& v) { return "Property '" + v.property + "' not found on " + v.node_type; },
          [](const FileNotFound& v) { return "File not found: " + v.path.string(); },
          [](const FileFormat& v) { return "File format error (" + v.path.string() + "): " + v.message; },
          [](const FileIo& v) { return "File I/O error: " + v.error.message; },
          [](const LoadMemoryLimit& v) { return "Load refused by the memory ceiling: " + v.text; },
          [](const InvalidArgument& v) {
            // This variant names the argument and what was found, while Argument carries one free
            // text. Both share a code and a kind name, so it takes the message or debug() to tell
            // them apart.
            return "Invalid argument '" + v.argument + "': expected " + v.expected + ", found " + v.found;
          },
          [](const Argument& v) { return "Invalid argument: " + v.text; },
          [](const MissingArgument& v) { return "Missing required argument: " + v.name; },
          [](const variant::InternerCollision& v) { return v.collision.message(); },
          [](const Internal& v) { return "Internal error at " + v.location + ": " + v.message; }},
      variant_);
}

// Two Cypher execution failures get a code of their own and are recognised by their message text.
// Rewording either message where it is made therefore changes its code to cypher_execution. The
// returned view points at a string literal, so it stays valid after the error is gone.
std::string_view EngineError::code() const {
  if (const auto* e = get_if<variant::CypherExecution>()) {
    const std::string_view m = e->message;
    // A message must be longer than 80 bytes to be compared. The prefix has 81, so the size test
    // turns away no message that could match.
    if (m.size() > 80 && m.starts_with(kNoRevsPrefix)) return "multi_revision_graph_required";
    // The revision stands between the two fixed parts, so the start is compared and the second
    // part is searched for. A message that begins this way but lacks the second part keeps the
    // general code.
    if (m.starts_with("CALL rev_diff: revision ") && m.find(" is not present in this graph.") != std::string_view::npos)
      return "unknown_revision";
  }
  return kCodes[tag()];
}

// Argument reports as InvalidArgument and InternerCollision as Internal, in line with the codes
// they share. debug() still prints the name of the variant itself.
std::string_view EngineError::kind_name() const {
  if (std::holds_alternative<variant::Argument>(variant_)) return "InvalidArgument";
  if (std::holds_alternative<variant::InternerCollision>(variant_)) return "Internal";
  return kVariantNames[tag()];
}

// A syntax error with half a position passes through both tests and gives nothing. For an
// execution error the stored optional is returned as it is, empty or not.
std::optional<std::pair<std::uint64_t, std::uint64_t>> EngineError::position() const {
  if (const auto* s = get_if<variant::CypherSyntax>(); s && s->line && s->col) return std::pair{*s->line, *s->col};
  if (const auto* e = get_if<variant::CypherExecution>()) return e->position;
  return std::nullopt;
}

// The generic lambda takes the variants without a branch of their own, since a non-template
// overload wins over a template on an equal match. A new variant is therefore left unclassified
// with no compile error, unlike in message() and debug().
CypherErrorClass EngineError::cypher_class() const noexcept {
  using namespace variant;
  return std::visit(Overloaded{[](const CypherSyntax&) { return CypherErrorClass::Syntax; },
                               [](const CypherExecution& v) { return v.error_class; },
                               [](const CypherTypeMismatch&) { return CypherErrorClass::Type; },
                               [](const Schema& v) {
                                 // An undefined variable is a mistake in the statement itself;
                                 // unknown properties and node types stay unclassified.
                                 return v.kind == SchemaErrorKind::UndefinedVariable ? CypherErrorClass::Semantic
                                                                                     : CypherErrorClass::None;
                               },
                               [](const auto&) { return CypherErrorClass::None; }},
                    variant_);
}

// The braces are positional, so their order must match the order in which ErrorReport takes its
// parts. Causes are not included, because message() leaves them out.
ErrorReport EngineError::report() const {
  return ErrorReport{code(), kind_name(), message(), position(), cypher_class()};
}

// Prints the variant's own name and fields, without the cause. Nested errors keep their own debug
// form, so a division by zero gives Expr(DivByZero).
std::string EngineError::debug() const {
  using namespace variant;
  // Renderers for the optional fields: q quotes a text and n prints a number bare, since
  // DebugRecord::optional inserts their result unchanged.
  auto q = [](const std::string& s) { return debug_quoted(s); };
  auto n = [](std::uint64_t v) { return num(v); };
  return std::visit(
      Overloaded{
          [&](const CypherSyntax& v) {
            return DebugRecord("CypherSyntax").text("message", v.message).optional("line", v.line, n).optional("col", v.col, n).str();
          },
          [](const CypherTimeout& v) {
            return DebugRecord("CypherTimeout")
                .number("elapsed_ms", v.elapsed_ms)
                .number("limit_ms", v.limit_ms)
                .text("message", v.message)
                .str();
          },
          [&](const CypherExecution& v) {
            return DebugRecord("CypherExecution")
                .text("message", v.message)
                .optional("position", v.position,
                          [](const auto& p) { return "(" + num(p.first) + ", " + num(p.second) + ")"; })
                .str();
          },
          [](const CypherTypeMismatch& v) {
            return DebugRecord("CypherTypeMismatch")
                .text("expected", v.expected)
                .text("found", v.found)
                .text("context", v.context)
                .str();
          },
          [](const Cancelled&) { return std::string("Cancelled"); },
          [](const Schema& v) {
            return DebugRecord("Schema").raw("kind", schema_kind_name(v.kind)).text("message", v.message).str();
          },
          [](const Validation& v) { return "Validation(" + v.error.debug() + ")"; },
          [](const ConstraintViolation& v) { return constraint_debug("ConstraintViolation", v); },
          [](const ConstraintCreationFailed& v) { return constraint_debug("ConstraintCreationFailed", v); },
          [&](const OntologyViolation& v) {
            std::string report = "[";
            // Entries are rendered one by one into a bracketed list, since texts() takes plain
            // strings and would quote each record. The closing bracket is added where the list is
            // handed to raw, so a report without entries gives [].
            for (std::size_t i = 0; i < v.report.size(); ++i) {
              const OntologyReportEntry& e = v.report[i];
              report += (i ? ", " : "") + DebugRecord("OntologyReportEntry")
                                              .text("entity_type", e.entity_type)
                                              .text("property", e.property)
                                              .number("count", e.count)
                                              .text("entity", e.entity)
                                              .text("rule", e.rule)
                                              .str();
            }
            return DebugRecord("OntologyViolation")
                .raw("rule", debug_quoted(v.rule))
                .raw("entity", debug_quoted(v.entity))
                .text("entity_type", v.entity_type)
                .optional("property", v.property, q)
                .text("message", v.message)
                .raw("report", report + "]")
                .str();
          },
          [](const TransactionConflict& v) {
            return DebugRecord("TransactionConflict")
                .number("base_version", v.base_version)
                .number("current_version", v.current_version)
                .str();
          },
          [](const DurabilityFailed& v) { return DebugRecord("DurabilityFailed").text("message", v.message).str(); },
          [](const WriterLeaseHeld& v) {
            // The holder is already a finished record, so it goes in raw; text would put quotes
            // around the whole of it.
            return DebugRecord("WriterLeaseHeld").text("message", v.message).raw("holder", lease_holder_debug(v.holder)).str();
          },
          [](const ReadOnly& v) { return DebugRecord("ReadOnly").text("message", v.message).str(); },
          [](const NotDurable& v) { return DebugRecord("NotDurable").text("message", v.message).str(); },
          [](const Expr& v) { return "Expr(" + v.error.debug() + ")"; },
          [](const NodeNotFound& v) {
            return DebugRecord("NodeNotFound").text("node_type", v.node_type).text("id", v.id).str();
          },
          [](const ConnectionNotFound& v) {
            return DebugRecord("ConnectionNotFound").text("connection_type", v.connection_type).str();
          },
          [](const PropertyNotFound& v) {
            return DebugRecord("PropertyNotFound").text("node_type", v.node_type).text("property", v.property).str();
          },
          [](const FileNotFound& v) { return "FileNotFound(" + debug_quoted(v.path.string()) + ")"; },
          [](const FileFormat& v) {
            return DebugRecord("FileFormat").text("path", v.path.string()).text("message", v.message).str();
          },
          [](const FileIo& v) { return "FileIo(" + io_error_debug(v.error) + ")"; },
          [](const LoadMemoryLimit& v) { return "LoadMemoryLimit(" + debug_quoted(v.text) + ")"; },
          [](const InvalidArgument& v) {
            return DebugRecord("InvalidArgument")
                .text("argument", v.argument)
                .text("expected", v.expected)
                .text("found", v.found)
                .str();
          },
          [](const Argument& v) { return "Argument(" + debug_quoted(v.text) + ")"; },
          [](const MissingArgument& v) { return "MissingArgument(" + debug_quoted(v.name) + ")"; },
          [](const variant::InternerCollision& v) { return "InternerCollision(" + v.collision.debug() + ")"; },
          [](const Internal& v) {
            return DebugRecord("Internal").text("message", v.message).text("location", v.location).str();
          }},
      variant_);
}

// Callable on an expiring error, as in std::move(err).caused_by(cause), because it moves the error
// out into the result; the old object should not be used afterwards. A cause set before is
// replaced, not extended. The new cause is held through a shared pointer to const, so it cannot be
// changed through that pointer.
EngineError EngineError::caused_by(EngineError cause) && {
  cause_ = std::make_shared<const EngineError>(std::move(cause));
  return std::move(*this);
}

std::string EngineError::chained_message() const {
  std::string out = message();
  // Each link adds message() and not chained_message(), or deeper causes would be written more
  // than once. An error A caused by B, itself caused by C, gives "A: B: C"; without a cause the
  // result equals message().
  for (const EngineError* c = cause(); c != nullptr; c = c->cause()) out += ": " + c->message();
  return out;
}

}  // namespace tessel::error
