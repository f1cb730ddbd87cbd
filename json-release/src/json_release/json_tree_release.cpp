#include "json_release/json_tree_release.hpp"

#include <new>

#include <nlohmann/json.hpp>

namespace vantrel::json_release {

namespace {

void release_levels(nlohmann::json& tree, unsigned depth) noexcept {
  if (!tree.is_structured() || depth == kReleasedDepth) return;
  if (auto* elements = tree.get_ptr<nlohmann::json::array_t*>()) {
    for (nlohmann::json& element : *elements) release_levels(element, depth + 1);
    elements->clear();
  } else if (auto* members = tree.get_ptr<nlohmann::json::object_t*>()) {
    for (auto& member : *members) release_levels(member.second, depth + 1);
    members->clear();
  } else {
    // A null turned array or object by a refused allocation (`tree["key"]` or `push_back` on a null) is
    // marked structured with no container, which the library's destructor would read through. It owns
    // nothing: a null is made in its place, without destroying it.
    ::new (static_cast<void*>(&tree)) nlohmann::json();
  }
  // Every member was a scalar or an empty array or object by then: destroying them allocated nothing.
}

void copy_levels(const nlohmann::json& from, nlohmann::json& into, unsigned depth) {
  if (depth == kReleasedDepth || !from.is_structured()) {
    into = from;
  } else if (const auto* elements = from.get_ptr<const nlohmann::json::array_t*>()) {
    into = nlohmann::json::array();
    auto& copied = *into.get_ptr<nlohmann::json::array_t*>();
    copied.reserve(elements->size());
    for (const nlohmann::json& element : *elements) copy_levels(element, copied.emplace_back(), depth + 1);
  } else {
    into = nlohmann::json::object();
    for (const auto& [key, value] : *from.get_ptr<const nlohmann::json::object_t*>()) {
      copy_levels(value, into[key], depth + 1);
    }
  }
}

}  // namespace

void copy_json_tree(const nlohmann::json& from, nlohmann::json& into) { copy_levels(from, into, 0); }

void release_json_tree(nlohmann::json& tree) noexcept { release_levels(tree, 0); }

}  // namespace vantrel::json_release
