#pragma once

#include <memory>

namespace tessel::graph::dir_graph {

// The value behind a shared member made private for a change: a value that another holder still sees is
// copied first, so the change never shows through the other holders (copy on write of one member).
template <typename T>
T& make_private(std::shared_ptr<T>& member) {
  if (!member) {
    member = std::make_shared<T>();
  } else if (member.use_count() != 1) {
    member = std::make_shared<T>(*member);
  }
  return *member;
}

}  // namespace tessel::graph::dir_graph
