#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}  // namespace re2

namespace tessel::text {

// Rewrites a whole text through a regular expression: the leftmost-first match must cover the text from its
// first byte to its last, and its groups fill the template ("$1", "$name", "${name}", "$$" for a dollar).
// None when there is no match or the match leaves part of the text out. Value codecs and the value
// extraction rules share this one reading of templates.
std::optional<std::string> regex_first_capture(const re2::RE2& re, std::string_view text, std::string_view tmpl);

}  // namespace tessel::text
