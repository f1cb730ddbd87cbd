#include "graph/storage/capture_payload.hpp"

#include "graph/storage/backend.hpp"

namespace tessel::graph::storage {

std::uint8_t capture_payload_kind(const CapturePayload& payload) noexcept {
  return std::visit([](const auto& record) { return std::decay_t<decltype(record)>::kKind; }, payload);
}

void capture_payload(GraphBackend& backend, CapturePayload payload) {
  // Only a recording storage keeps a capture log, and no other variant records payloads.
  if (backend.kind() != BackendKind::Recording) return;
  backend_variant_missing(BackendKind::Recording);
  static_cast<void>(payload);
}

}  // namespace tessel::graph::storage
