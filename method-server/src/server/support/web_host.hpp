#pragma once

#include <string_view>

namespace ferrule::support {

// GitHub's web host, as remotes, clone addresses and issue addresses name it.
inline constexpr std::string_view kGithubWebHost = "github.com";

}  // namespace ferrule::support
