#include "parsers/records/owned_json.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "json_release/json_tree_release.hpp"

namespace vantrel::ingest {

OwnedJson::OwnedJson() noexcept = default;

OwnedJson::OwnedJson(nlohmann::json value) : value_(std::make_unique<nlohmann::json>(std::move(value))) {}

OwnedJson::OwnedJson(const OwnedJson& other)
    : value_(other.value_ == nullptr ? nullptr : std::make_unique<nlohmann::json>(*other.value_)) {}

OwnedJson::OwnedJson(OwnedJson&& other) noexcept = default;

OwnedJson& OwnedJson::operator=(const OwnedJson& other) {
  if (this != &other) *this = OwnedJson(other);
  return *this;
}

OwnedJson& OwnedJson::operator=(OwnedJson&& other) noexcept = default;

// Taken apart leaves first: records are freed on threads of their own, where the library's destructor, which
// allocates, would end the process should memory run out.
OwnedJson::~OwnedJson() {
  if (value_ != nullptr) json_release::release_json_tree(*value_);
}

const nlohmann::json& OwnedJson::value() const {
  static const nlohmann::json null_value;
  return value_ == nullptr ? null_value : *value_;
}

nlohmann::json& OwnedJson::mutable_value() {
  if (value_ == nullptr) value_ = std::make_unique<nlohmann::json>();
  return *value_;
}

void OwnedJson::reset() noexcept { value_.reset(); }

bool operator==(const OwnedJson& a, const OwnedJson& b) { return a.value() == b.value(); }

}  // namespace vantrel::ingest
