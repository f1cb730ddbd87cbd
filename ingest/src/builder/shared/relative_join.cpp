/*
 * Resolves paths purely as text, without consulting the file system, by keeping the segments on a
 * stack.
 */
#include "builder/shared/relative_join.hpp"

#include <vector>

#include "builder/shared/text_pieces.hpp"

namespace vantrel::ingest {

std::optional<std::string> join_relative(std::string_view directory, std::string_view relative) {
  std::vector<std::string_view> stack;
  for (const std::string_view piece : split_all(directory, "/")) {
    if (!piece.empty()) stack.push_back(piece);
  }
  for (const std::string_view piece : split_all(relative, "/")) {
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      // "a/b" with "../c" gives "a/c", while "a" with "../.." finds the stack empty at the second
      // ".." and gives none.
      if (stack.empty()) return std::nullopt;
      stack.pop_back();
      continue;
    }
    stack.push_back(piece);
  }
  if (stack.empty()) return std::nullopt;
  return join(stack, "/");
}

std::string_view directory_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // "a/b.py" gives "a"; a slash only at the front gives "", just as no slash does.
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

}  // namespace vantrel::ingest
