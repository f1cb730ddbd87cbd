#pragma once

#include <expected>
#include <string>

namespace ferrule::sources {

// What a source tool shows: the text, or, as the error, the text that says why there is none (a refusal or a
// failure), which the tool answers as an error result.
using SourceText = std::expected<std::string, std::string>;

}  // namespace ferrule::sources
