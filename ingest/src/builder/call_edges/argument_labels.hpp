#pragma once

#include <span>
#include <string>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::call_edges {

// Whether a function whose head declares argument labels (Swift: `func first(matching parsed: P)`, `init(_ x:
// Int, name: String = "")`) takes a call written with `labels` (empty for an argument written without one): the
// arguments must fill the parameters in order, each under its parameter's label, and every parameter left
// unfilled must have a default; a variadic parameter also takes the unlabelled arguments after its first. A head
// whose parameter list cannot be read takes any call.
bool takes_labels(const ParsedFunction& function, std::span<const std::string> labels);

}  // namespace vantrel::ingest::call_edges
