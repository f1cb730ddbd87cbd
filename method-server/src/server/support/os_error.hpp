#pragma once

#include <string>

namespace ferrule::support {

// An operating-system error as agents and logs read it: "No such file or directory (os error 2)".
std::string os_error_text(int code);

}  // namespace ferrule::support
