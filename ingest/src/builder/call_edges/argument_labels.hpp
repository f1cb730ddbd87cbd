#pragma once

#include <span>
#include <string>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::call_edges {

// Whether a function whose head declares argument labels (Swift: `func first(matching parsed: P)`, `init(_ x:
// Int, name: String = "")`) takes a call written with `labels` (empty for an argument written without one): the
// arguments must fill the parameters in order, each under its parameter's label, and every parameter left
// unfilled must have a default; a variadic parameter also takes the unlabelled arguments after its first. Where
// the call states an argument's type by its literal (`argument_types`, "String" for a text), the parameter it
// fills must be of a type that literal can make (`command: "x"` fills no `command: [String]`). A head whose
// parameter list cannot be read takes any call.
bool takes_labels(const ParsedFunction& function, std::span<const std::string> labels,
                  std::span<const std::string> argument_types = {});

}  // namespace vantrel::ingest::call_edges
