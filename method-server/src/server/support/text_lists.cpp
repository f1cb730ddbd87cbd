/*
 * Turns string vectors into text. The two bracketed forms share one template and differ only in
 * how an item is rendered, while the plain join takes its separator from the caller.
 */
#include "server/support/text_lists.hpp"

#include "server/support/quoted.hpp"

namespace ferrule::support {
namespace {

template <typename Render>
std::string bracketed(const std::vector<std::string>& items, Render render) {
  std::string out = "[";
  // Wrapping the rendered item in std::string lets `+` work for whichever string type `render`
  // returns. Index 0 gets no comma, so an empty vector gives "[]".
  for (std::size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "" : ", ") + std::string(render(items[i]));
  return out + "]";
}

}  // namespace

std::string quoted_list(const std::vector<std::string>& items) {
  return bracketed(items, [](const std::string& item) { return support::quoted(item); });
}

std::string bracketed_list(const std::vector<std::string>& items) {
  return bracketed(items, [](const std::string& item) -> std::string { return item; });
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += separator;
    text += items[i];
  }
  return text;
}

}  // namespace ferrule::support
