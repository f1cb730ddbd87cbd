#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "codec/codec_error.hpp"

namespace tessel::graph::io::wal {

// The number of change-operation kinds a log frame may carry; an index at or above it is refused.
inline constexpr std::uint32_t kWalOpKinds = 24;

// One change operation of a commit. Frames are decoded only to prove them intact and are dropped right
// after, so an operation keeps its kind alone: every field is still read and checked in wire order.
struct WalOp {
  std::uint32_t kind = 0;
};

// One commit: its log sequence number and its operations in the order they were made.
struct WalRecord {
  std::uint64_t lsn = 0;
  std::vector<WalOp> ops;
};

// Decodes one frame payload: the LSN, the operation count and that many operations. Every codec failure
// (end of input, an overlong varint, a bad bool or option byte, invalid UTF-8, an index out of range) is a
// "postcard-v1" decode error; bytes left after the last operation are a trailing-bytes error.
std::expected<WalRecord, codec::CodecError> decode_wal_record(std::span<const std::uint8_t> payload);

}  // namespace tessel::graph::io::wal
