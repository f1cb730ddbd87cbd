#pragma once

#include <optional>
#include <string_view>

namespace vantrel::ingest {

// "generated" when one of the first comment lines marks the text as generated code, "minified" when it reads
// as minified (1024 bytes or more without a line break, or long lines throughout); nothing otherwise.
std::optional<std::string_view> content_skip_reason(std::string_view text);

}  // namespace vantrel::ingest
