/*
 * Fixes what callers see of an EngineError: its message, its code, its kind name, its tag, its
 * position, its cause chain and its debug text. Most error forms are rows of one table, where a
 * variant struct converts to an EngineError and a single test compares three strings. The
 * remaining tests cover behaviour that a row cannot show, such as chaining one error to another or
 * recording where an internal error was raised. Some codes depend on the wording of the message,
 * so editing such a text can change the code as well.
 */
#include <gtest/gtest.h>

#include "error/engine_error.hpp"
#include "support/param_names.hpp"

namespace tessel::error {
namespace {

struct ErrorCase {
  const char* name;
  // Each row starts from a plain variant struct, which converts implicitly to an EngineError.
  EngineError error;
  const char* message;
  // Codes do not map one to one onto variants. Argument and InvalidArgument share
  // invalid_argument, InternerCollision reports internal, and CypherExecution reports a more
  // specific code when its message is one of the recognised texts.
  const char* code;
  // The kind usually repeats the variant's own name, but Argument reports InvalidArgument and
  // InternerCollision reports Internal.
  const char* kind;
};

// Prints a failing row by its name; GoogleTest would otherwise dump the bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class EngineErrorTexts : public ::testing::TestWithParam<ErrorCase> {};

// The three strings are checked without stopping at the first mismatch, so one run shows whether a
// change touched the message, the code, the kind or several of them.
TEST_P(EngineErrorTexts, MessageCodeAndKind) {
  const auto& c = GetParam();
  EXPECT_EQ(c.error.message(), c.message);
  EXPECT_EQ(c.error.code(), c.code);
  EXPECT_EQ(c.error.kind_name(), c.kind);
}

using namespace variant;
// This sentence selects the code multi_revision_graph_required. The three escaped bytes are the
// UTF-8 form of an em dash, and the space after them ends the last escape, which would otherwise
// absorb any hex digits that follow.
const std::string kNoRevs =
    "CALL rev_diff: this graph has no `revs` property \xE2\x80\x94 it is not a multi-rev graph.";

// The sentence in kNoRevs is 81 bytes long, the dash taking three. With " More." appended it is
// still recognised, but substr(0, 80) removes just the final full stop and the code falls back to
// cypher_execution. Validation and Expr put their prefix before the message of the error they
// wrap, whereas the constraint, ontology and lease rows print only their own message field and
// none of the other details. A node id is quoted and escaped, so a"b appears as a\"b.
INSTANTIATE_TEST_SUITE_P(
    Variants, EngineErrorTexts,
    ::testing::Values(
        ErrorCase{"syntax_full", CypherSyntax{"bad", 3, 7}, "Cypher syntax error at line 3, col 7: bad",
                  "cypher_syntax", "CypherSyntax"},
        ErrorCase{"syntax_line_only", CypherSyntax{"bad", 3, std::nullopt}, "Cypher syntax error: bad", "cypher_syntax",
                  "CypherSyntax"},
        ErrorCase{"timeout", CypherTimeout{120, 100, "Query timed out"},
                  "Query timed out (elapsed 120ms, limit 100ms)", "cypher_timeout", "CypherTimeout"},
        ErrorCase{"timeout_no_limit", CypherTimeout{120, 0, "Query timed out"}, "Query timed out", "cypher_timeout",
                  "CypherTimeout"},
        ErrorCase{"execution_at", CypherExecution{"boom", std::pair<std::uint64_t, std::uint64_t>{2, 5}},
                  "Cypher execution error at line 2, col 5: boom", "cypher_execution", "CypherExecution"},
        ErrorCase{"execution_no_revs", CypherExecution{kNoRevs + " More.", std::nullopt},
                  "Cypher execution error: CALL rev_diff: this graph has no `revs` property \xE2\x80\x94 it is not a "
                  "multi-rev graph. More.",
                  "multi_revision_graph_required", "CypherExecution"},
        ErrorCase{"execution_no_revs_cut", CypherExecution{kNoRevs.substr(0, 80), std::nullopt},
                  "Cypher execution error: CALL rev_diff: this graph has no `revs` property \xE2\x80\x94 it is not a "
                  "multi-rev graph",
                  "cypher_execution", "CypherExecution"},
        ErrorCase{"execution_unknown_rev",
                  CypherExecution{"CALL rev_diff: revision abc is not present in this graph.", std::nullopt},
                  "Cypher execution error: CALL rev_diff: revision abc is not present in this graph.",
                  "unknown_revision", "CypherExecution"},
        ErrorCase{"type_mismatch", CypherTypeMismatch{"Int64", "String", "WHERE"},
                  "Cypher type mismatch in WHERE: expected Int64, found String", "cypher_type_mismatch",
                  "CypherTypeMismatch"},
        ErrorCase{"cancelled", Cancelled{}, "Query cancelled", "cancelled", "Cancelled"},
        ErrorCase{"schema", Schema{SchemaErrorKind::UnknownNodeType, "no such type"}, "Schema error: no such type",
                  "schema", "Schema"},
        ErrorCase{"validation_endpoint",
                  Validation{ValidationError{validation::InvalidConnectionEndpoint{"R", "A", "B", "C", "D"}}},
                  "Validation error: Invalid connection 'R': expected A->B  but found C->D", "validation",
                  "Validation"},
        ErrorCase{"validation_undefined", Validation{ValidationError{validation::UndefinedNodeType{"X", 4}}},
                  "Validation error: Node type 'X' (4 nodes) exists in graph but not defined in schema", "validation",
                  "Validation"},
        ErrorCase{"constraint", ConstraintViolation{{"UNIQUE", "Person", {"email"}, "d", "dup email"}}, "dup email",
                  "constraint_violation", "ConstraintViolation"},
        ErrorCase{"constraint_create", ConstraintCreationFailed{{"UNIQUE", "Person", {"email"}, "d", "cannot"}},
                  "cannot", "constraint_creation_failed", "ConstraintCreationFailed"},
        ErrorCase{"ontology", OntologyViolation{"r", "node", "T", std::nullopt, "bad ontology", {}}, "bad ontology",
                  "ontology_violation", "OntologyViolation"},
        ErrorCase{"conflict", TransactionConflict{3, 5},
                  "Transaction conflict: the graph was modified since begin() (began at version 3, now at version "
                  "5), so this transaction's changes are based on a stale snapshot and were not applied. Retry the "
                  "transaction \xE2\x80\x94 re-run the work against a fresh begin().",
                  "transaction_conflict", "TransactionConflict"},
        ErrorCase{"durability", DurabilityFailed{"disk full"},
                  "commit was NOT applied \xE2\x80\x94 the write-ahead log rejected it, and a write that cannot be "
                  "logged is not acknowledged: disk full",
                  "durability_failed", "DurabilityFailed"},
        ErrorCase{"lease", WriterLeaseHeld{"held by 42", LeaseHolder{42, std::nullopt, std::nullopt}}, "held by 42",
                  "writer_lease_held", "WriterLeaseHeld"},
        ErrorCase{"read_only", ReadOnly{"read only"}, "read only", "read_only", "ReadOnly"},
        ErrorCase{"not_durable", NotDurable{"nd"}, "nd", "not_durable", "NotDurable"},
        ErrorCase{"expr_args", Expr{ExprError{expr::WrongArgs{"substring", "2..3", 1}}},
                  "Expression error: substring: expected 2..3 args, got 1", "expr", "Expr"},
        ErrorCase{"expr_agg", Expr{ExprError{expr::AggregateOutsideAgg{"count"}}},
                  "Expression error: aggregate function 'count' used outside aggregate context", "expr", "Expr"},
        ErrorCase{"node_not_found", NodeNotFound{"Person", "42"}, "Node not found: Person with id \"42\"",
                  "node_not_found", "NodeNotFound"},
        ErrorCase{"node_not_found_escaped", NodeNotFound{"Person", "a\"b"}, "Node not found: Person with id \"a\\\"b\"",
                  "node_not_found", "NodeNotFound"},
        ErrorCase{"connection", ConnectionNotFound{"KNOWS"}, "Connection type not found: KNOWS",
                  "connection_not_found", "ConnectionNotFound"},
        ErrorCase{"property", PropertyNotFound{"Person", "age"}, "Property 'age' not found on Person",
                  "property_not_found", "PropertyNotFound"},
        ErrorCase{"file_not_found", FileNotFound{"/tmp/x.tsl"}, "File not found: /tmp/x.tsl", "file_not_found",
                  "FileNotFound"},
        ErrorCase{"file_format", FileFormat{"/tmp/x.tsl", "bad magic"}, "File format error (/tmp/x.tsl): bad magic",
                  "file_format", "FileFormat"},
        ErrorCase{"file_io", FileIo{IoError::from_errno(2)}, "File I/O error: No such file or directory (os error 2)",
                  "file_io", "FileIo"},
        ErrorCase{"memory", LoadMemoryLimit{"8 GiB"}, "Load refused by the memory ceiling: 8 GiB",
                  "load_memory_limit", "LoadMemoryLimit"},
        ErrorCase{"invalid_argument", InvalidArgument{"limit", "a number", "text"},
                  "Invalid argument 'limit': expected a number, found text", "invalid_argument", "InvalidArgument"},
        ErrorCase{"argument", Argument{"nope"}, "Invalid argument: nope", "invalid_argument", "InvalidArgument"},
        ErrorCase{"missing", MissingArgument{"query"}, "Missing required argument: query", "missing_argument",
                  "MissingArgument"},
        ErrorCase{"collision", variant::InternerCollision{{5, "a", "b"}}, "InternedKey hash collision at 5: 'b' conflicts with 'a'",
                  "internal", "Internal"},
        ErrorCase{"internal", Internal{"broken", "x.cpp:1:2"}, "Internal error at x.cpp:1:2: broken", "internal",
                  "Internal"}),
    test_support::CaseName{});

// A tag is the position of the variant in the declaration, counted from 0. A variant inserted
// before FileIo shifts both 21 and 27, and one inserted between FileIo and Internal shifts only
// 27, so either change fails here.
TEST(EngineError, TagsFollowDeclarationOrder) {
  EXPECT_EQ(EngineError(CypherSyntax{}).tag(), 0u);
  EXPECT_EQ(EngineError(FileIo{}).tag(), 21u);
  EXPECT_EQ(EngineError(Internal{}).tag(), 27u);
}

TEST(EngineError, PositionAndReport) {
  // A line without a column is no position at all, which matches the message leaving out both
  // numbers.
  EXPECT_EQ(EngineError(CypherSyntax{"m", 3, std::nullopt}).position(), std::nullopt);
  const auto pos = EngineError(CypherSyntax{"m", 3, 4}).position();
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->first, 3u);
  EXPECT_EQ(pos->second, 4u);
  // The report gathers the same code, kind and message as the separate accessors. Argument carries
  // no line or column, so its position stays empty.
  const ErrorReport report = EngineError(Argument{"x"}).report();
  EXPECT_EQ(report.code, "invalid_argument");
  EXPECT_EQ(report.kind, "InvalidArgument");
  EXPECT_EQ(report.message, "Invalid argument: x");
  EXPECT_EQ(report.position, std::nullopt);
}

TEST(EngineError, CausesChainOutermostFirst) {
  EngineError inner = FileIo{IoError::from_errno(2)};
  // caused_by takes over the inner error, so inner must not be read after this statement; from
  // here on it belongs to the chain held by outer.
  EngineError outer = std::move(EngineError(FileFormat{"g.tsl", "cannot open section"})).caused_by(std::move(inner));
  ASSERT_NE(outer.cause(), nullptr);
  // chained_message joins the messages from the outermost error inwards with ": ". The plain
  // message of the outer error, checked next, does not mention the cause.
  EXPECT_EQ(outer.chained_message(),
            "File format error (g.tsl): cannot open section: File I/O error: No such file or directory (os error 2)");
  EXPECT_EQ(outer.message(), "File format error (g.tsl): cannot open section");
}

// Optional fields print as Some(...) or None, also inside nested structs such as the lease holder.
// A variant without fields prints as its bare name, and a wrapped error is shown in parentheses,
// as in Expr(DivByZero).
TEST(EngineError, DebugForms) {
  EXPECT_EQ(EngineError(CypherSyntax{"m", 1, std::nullopt}).debug(),
            "CypherSyntax { message: \"m\", line: Some(1), col: None }");
  EXPECT_EQ(EngineError(Cancelled{}).debug(), "Cancelled");
  EXPECT_EQ(EngineError(Expr{ExprError{expr::DivByZero{}}}).debug(), "Expr(DivByZero)");
  EXPECT_EQ(EngineError(WriterLeaseHeld{"m", LeaseHolder{7, std::nullopt, "cli"}}).debug(),
            "WriterLeaseHeld { message: \"m\", holder: LeaseHolder { pid: Some(7), since: None, label: Some(\"cli\") } }");
  // An IoError can hold a key collision instead of an errno. Its text is the same as that of the
  // InternerCollision variant, but here it follows the file I/O prefix.
  EXPECT_EQ(EngineError(FileIo{IoError::from_collision({5, "a", "b"})}).message(),
            "File I/O error: InternedKey hash collision at 5: 'b' conflicts with 'a'");
}

TEST(EngineError, InternalRecordsTheSourcePosition) {
  // The position recorded is that of this call, not of the place inside the library where the
  // error object is built.
  const EngineError e = EngineError::internal("lost invariant");
  const auto* internal = e.get_if<Internal>();
  ASSERT_NE(internal, nullptr);
  // Only the file name and the colon are matched, so edits that move the call do not break the
  // test. Renaming this file does, and needs the same change here.
  EXPECT_NE(internal->location.find("engine_error_test.cpp:"), std::string::npos);
}

}  // namespace
}  // namespace tessel::error
