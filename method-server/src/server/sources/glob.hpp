#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace ferrule::sources {

// A file-name glob (`*`, `**`, `?`, `[...]`, `{a,b}`) compiled to an anchored RE2 expression: matching stays
// linear in the name whatever pattern an agent sends.
class Glob {
 public:
  static std::expected<Glob, std::string> compile(std::string_view pattern);
  bool matches(std::string_view text) const;
  // A glob with a "/" is matched against the whole relative path, one without against the last component.
  bool names_path() const { return names_path_; }

 private:
  std::shared_ptr<const re2::RE2> regex_;
  bool names_path_ = false;
};

}  // namespace ferrule::sources
