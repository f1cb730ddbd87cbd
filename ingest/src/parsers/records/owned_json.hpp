#pragma once

#include <memory>

#include <nlohmann/json_fwd.hpp>

namespace vantrel::ingest {

// One JSON value of a parse record, held through a pointer so that the headers of the records need only
// nlohmann's forward declarations; only the code that builds or reads a value includes the full header. An
// empty holder is JSON null and allocates nothing; copies are deep. Letting go of a value allocates nothing.
class OwnedJson {
 public:
  OwnedJson() noexcept;
  explicit OwnedJson(nlohmann::json value);
  OwnedJson(const OwnedJson& other);
  OwnedJson(OwnedJson&& other) noexcept;
  OwnedJson& operator=(const OwnedJson& other);
  OwnedJson& operator=(OwnedJson&& other) noexcept;
  ~OwnedJson();

  // The value held: null for an empty holder.
  const nlohmann::json& value() const;
  // The value to change in place; an empty holder starts as null.
  nlohmann::json& mutable_value();
  // Empties the holder: its value is null again.
  void reset() noexcept;

  // Equal as nlohmann compares values (1, 1u and 1.0 alike); an empty holder equals a held null.
  friend bool operator==(const OwnedJson& a, const OwnedJson& b);

 private:
  std::unique_ptr<nlohmann::json> value_;
};

}  // namespace vantrel::ingest
