#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// Literals written the way results show a coded property (a display prefix, a label from a table) are turned
// into the stored form before planning, so that a statement can compare and assign values as it reads them.
namespace tessel::graph::languages::cypher::planner {

// The stored form of `value` written for `property`; none when the property has no codec or its codec does
// not read the value (the literal then stays as written).
using LiteralEncoder = std::function<std::optional<datatypes::Value>(std::string_view property,
                                                                     const datatypes::Value& value)>;

// Whether `encode_codec_literals` would replace any literal of the clauses, found without writing them.
bool reads_codec_literals(const std::vector<Clause>& clauses, const LiteralEncoder& encode);

// Rewrites, in place, the literals that are compared with or assigned to a property. Never fails.
void encode_codec_literals(std::vector<Clause>& clauses, const LiteralEncoder& encode);

}  // namespace tessel::graph::languages::cypher::planner
