/*
 * Supplies the release version from the VANTREL_RELEASE_VERSION macro, fixed at compile time.
 */
#include "release_version.hpp"

namespace vantrel {

std::string_view release_version() { return VANTREL_RELEASE_VERSION; }

}  // namespace vantrel
