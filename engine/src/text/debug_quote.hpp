#pragma once

#include <string>
#include <string_view>

namespace tessel::text {

// Text as written in double quotes in a diagnostic form: \" \\ \n \r \t \0 and \u{..} for other controls.
void append_debug_quoted(std::string& out, std::string_view text);

}  // namespace tessel::text
