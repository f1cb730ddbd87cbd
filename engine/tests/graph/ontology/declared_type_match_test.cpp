/*
 * Checks which value kinds each declared type name accepts by trying every kind against every name
 * in a table. A row pairs a name with its accepted kinds, and the one parameterised test compares
 * the matcher's answer with membership in that set. A name the matcher does not know must accept
 * everything, which a row states with an empty set.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "graph/ontology/declared_type_match.hpp"

namespace tessel::graph::ontology {
namespace {

using datatypes::kValueKindCount;
using datatypes::ValueKind;
using K = ValueKind;

struct DeclaredTypeCase {
  const char* declared;
  std::set<ValueKind> accepted;  // empty: every kind
};

// GoogleTest finds this overload by argument-dependent lookup. The quotes make the empty name and
// the trailing blank of 'int ' visible in a failure.
void PrintTo(const DeclaredTypeCase& c, std::ostream* os) { *os << '\'' << c.declared << '\''; }

class DeclaredTypeMatch : public ::testing::TestWithParam<DeclaredTypeCase> {};

// Every kind is tried against each name, so a kind accepted by mistake fails as surely as one refused.
TEST_P(DeclaredTypeMatch, AcceptsExactlyTheListedKinds) {
  const auto& [declared, accepted] = GetParam();
  // The cast below turns indexes into kinds, so the loop covers them all only while the
  // enumerators run from 0 without gaps.
  for (std::size_t k = 0; k < kValueKindCount; ++k) {
    const auto kind = static_cast<ValueKind>(k);
    // For "date" and K::Timestamp the set is neither empty nor holds the kind, so a refusal is
    // expected. A name that accepts nothing cannot be written as a row.
    EXPECT_EQ(value_matches_declared_type(kind, declared), accepted.empty() || accepted.contains(kind))
        << "declared '" << declared << "', kind " << datatypes::value_kind_name(kind);
  }
}

// Widening goes one way: an Int64 fits a declared "float", but a Float64 is refused for a declared
// "int".
const std::set<ValueKind> kInteger{K::UniqueId, K::Int64};
const std::set<ValueKind> kNumber{K::UniqueId, K::Int64, K::Float64};

INSTANTIATE_TEST_SUITE_P(
    Names, DeclaredTypeMatch,
    ::testing::Values(
        DeclaredTypeCase{"str", {K::String}}, DeclaredTypeCase{"string", {K::String}},
        DeclaredTypeCase{"int", kInteger}, DeclaredTypeCase{"i64", kInteger}, DeclaredTypeCase{"int64", kInteger},
        DeclaredTypeCase{"integer", kInteger}, DeclaredTypeCase{"uniqueid", kInteger},
        DeclaredTypeCase{"f64", kNumber}, DeclaredTypeCase{"float", kNumber}, DeclaredTypeCase{"float64", kNumber},
        DeclaredTypeCase{"double", kNumber}, DeclaredTypeCase{"number", kNumber},
        DeclaredTypeCase{"bool", {K::Boolean}}, DeclaredTypeCase{"boolean", {K::Boolean}},
        DeclaredTypeCase{"date", {K::DateTime}},
        DeclaredTypeCase{"datetime", {K::DateTime, K::Timestamp, K::ZonedDateTime}},
        DeclaredTypeCase{"timestamp", {K::Timestamp}}, DeclaredTypeCase{"localtime", {K::LocalTime}},
        DeclaredTypeCase{"time", {K::Time}}, DeclaredTypeCase{"zoneddatetime", {K::ZonedDateTime}},
        DeclaredTypeCase{"list", {K::List}}, DeclaredTypeCase{"array", {K::List}},
        DeclaredTypeCase{"point", {K::Point}}, DeclaredTypeCase{"null", {K::Null}},
        // Letter case does not matter.
        DeclaredTypeCase{"INT", kInteger}, DeclaredTypeCase{"ZonedDateTime", {K::ZonedDateTime}},
        // Unknown names, near misses and the empty name accept every kind.
        DeclaredTypeCase{"mixed", {}}, DeclaredTypeCase{"text", {}}, DeclaredTypeCase{"map", {}},
        DeclaredTypeCase{"", {}}, DeclaredTypeCase{"int ", {}}, DeclaredTypeCase{"zoneddatetimes", {}}),
    [](const auto& info) {
      // Test names must be unique and made of letters, digits and underscores. The index keeps
      // "int" and "INT" apart by more than case and gives the empty name a usable form, "29_".
      std::string name;
      for (const char c : std::string(info.param.declared)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return std::to_string(info.index) + "_" + name;
    });

}  // namespace
}  // namespace tessel::graph::ontology
