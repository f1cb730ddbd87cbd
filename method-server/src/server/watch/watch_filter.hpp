#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferrule::watch {

// Paths a source-root watcher leaves out of its batches: version-control internals, build output, caches and
// editor droppings, which change constantly and never change the code graph.
struct WatchFilter {
  std::vector<std::string> ignored_fragments;
  std::vector<std::string> ignored_extensions;

  static WatchFilter standard();
  bool is_ignored(std::string_view path) const;
};

}  // namespace ferrule::watch
