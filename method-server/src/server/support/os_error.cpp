/*
 * Joins the system's strerror text for an errno value to the number itself.
 */
#include "server/support/os_error.hpp"

#include <cstring>

namespace ferrule::support {

std::string os_error_text(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

}  // namespace ferrule::support
