#pragma once

#include <string_view>

#include "graph/schema/graph_config.hpp"

namespace tessel::graph::io::metadata {

// The valid-time default a text names, as a saved graph records it: "all" or "today" in any letter case,
// blanks around it ignored, else a YYYY-MM-DD day; anything else reads as today.
dir_graph::ValidTimeDefault valid_time_default_from_text(std::string_view text);

}  // namespace tessel::graph::io::metadata
