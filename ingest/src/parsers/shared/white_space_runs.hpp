#pragma once

#include <string>
#include <string_view>

namespace vantrel::ingest {

// `text` with every run of Unicode white space replaced by one blank and none left at either end: the display
// form of names written across several lines (selector lists, heading texts).
std::string collapse_white_space(std::string_view text);

}  // namespace vantrel::ingest
