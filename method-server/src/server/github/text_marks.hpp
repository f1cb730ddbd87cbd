#pragma once

namespace ferrule::github {

// The spaced em dash that joins a name to what follows it in the issue lists and the stargazer report.
inline constexpr const char* kDash = " \xE2\x80\x94 ";

}  // namespace ferrule::github
