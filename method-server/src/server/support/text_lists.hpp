#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferrule::support {

// "[\"a\", \"b\"]": each item quoted as `quoted` does, in brackets, separated by a comma and a blank.
std::string quoted_list(const std::vector<std::string>& items);
// "[a, b]": the items as they are, for log fields.
std::string bracketed_list(const std::vector<std::string>& items);
// The items as they are, with `separator` between each two.
std::string joined(const std::vector<std::string>& items, std::string_view separator);

}  // namespace ferrule::support
