#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "datatypes/value.hpp"
#include "graph/features/temporal/valid_interval.hpp"
#include "graph/features/temporal/valid_time_records.hpp"

// What a new valid-time declaration is checked against: the declarations already held, and every row of its
// target. A row's interval is read from its two bound values as instants; an inverted or unreadable one
// refuses the declaration, an empty one is kept and counted, and rows whose end meets the start of another
// row of the same entity are counted as abutting.
namespace tessel::graph::features::temporal {

// "node label 'L'", "relationship type 'R'" or "relationship type 'R' from source type 'S'".
std::string describe_declaration_target(const DeclarationTarget& target);

// The two ways an accepted interval holds no instant.
enum class EmptyKind : std::uint8_t { ClosedToBeforeFrom, HalfOpenEqual };

// "under convention 'closed' with empty_when 'to_before_from' (...)" or "under convention 'half_open' (...)".
std::string_view empty_kind_explanation(EmptyKind kind);

// A row's interval after the check: both instants (either absent on an open side) and, with both present,
// whether it is empty.
struct CheckedInterval {
  std::optional<ValidInstant> from;
  std::optional<ValidInstant> to;
  std::optional<EmptyKind> empty;
};

// The interval the two bound values give under the configuration. A bound that is no instant is refused with
// "property '<name>': the <end> bound <value> (<TYPE>) is not ... (NULL leaves it open)"; an inverted interval
// with "the from bound <from> ('<value>') is after the to bound <to> ('<value>'), an inverted interval under
// convention '<c>'", followed, under empty_when, by what that rule accepts. Dates compare as calendar days;
// a closed date end covers its day, a half-open date end is the midnight that begins it.
std::expected<CheckedInterval, std::string> check_valid_time_interval(const datatypes::Value& from,
                                                                      const datatypes::Value& to,
                                                                      const TemporalConfig& config);

// What the registry says of a new declaration for the target: nothing is declared for it, an equal one is, or
// the refusal naming the one that is ("<target> is already declared with from ..., to ..., convention ....
// Undeclare it first to change it.").
struct DeclarationIsNew {};
struct DeclarationIsIdentical {};
using DeclarationConflict = std::variant<DeclarationIsNew, DeclarationIsIdentical, std::string>;
DeclarationConflict temporal_declaration_conflict_check(const ValidTimeRegistry& registry,
                                                        const DeclarationTarget& target, const TemporalConfig& config);

// Puts a declaration the conflict check found new into the registry (a relationship type's list keeps its
// insertion order) with its abutting-row count, or without one.
void temporal_registry_insert(ValidTimeRegistry& registry, const DeclarationTarget& target, TemporalConfig config,
                              std::optional<std::uint64_t> abutting_rows);

// One audited row: the instants of its bounds.
struct AuditedInterval {
  std::optional<ValidInstant> from;
  std::optional<ValidInstant> to;
};

// The rows whose end another row's start meets: a date end D is met by a start on day D (a date or a
// date-time on D); a date-time end T on day D by a start that is the date D or exactly T. A row's own start
// never counts for it.
std::uint64_t count_abutting_rows(std::span<const AuditedInterval> rows);

}  // namespace tessel::graph::features::temporal
