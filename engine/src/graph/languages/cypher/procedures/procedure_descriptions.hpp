#pragma once

#include <string_view>

namespace tessel::graph::languages::cypher::procedures {

// The one-line help text of the catalogue entry named exactly `catalogue_name` (its canonical name, not an
// alias); empty for a name the catalogue does not hold.
std::string_view procedure_description(std::string_view catalogue_name);

}  // namespace tessel::graph::languages::cypher::procedures
