#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tessel::graph::storage {

// Walks the node indices of one type in the type index's order: first the stored range of 4-byte
// little-endian indices, then the current list, then each list of `lists` in turn. It borrows what it
// walks and is valid until the next change of the type index.
class TypeScanCursor {
 public:
  TypeScanCursor() = default;
  TypeScanCursor(std::span<const std::byte> stored, std::span<const std::uint32_t> current,
                 std::span<const std::shared_ptr<std::vector<std::uint32_t>>> lists) noexcept
      : current_(current), stored_(stored), lists_(lists) {}

  // The next node index; none once every part is walked.
  std::optional<std::uint32_t> next() noexcept;

 private:
  std::span<const std::uint32_t> current_;
  std::span<const std::byte> stored_;
  std::span<const std::shared_ptr<std::vector<std::uint32_t>>> lists_;
};

}  // namespace tessel::graph::storage
