/*
 * Decodes a log payload to prove it well formed, keeping only its sequence number and the kind of
 * each operation. The top-level function reads the number and the operation count, then for each
 * operation a kind, which selects the fields to consume. All readers share one input cursor, and
 * the fields carry no tags, so each read must start exactly where the last one stopped. The first
 * failure ends the decode, and the input must be used up at the end.
 */
#include "graph/io/wal/wal_record.hpp"

#include <algorithm>
#include <string>

#include "codec/postcard/reader.hpp"
#include "datatypes/civil_date.hpp"
#include "datatypes/value_binary.hpp"

namespace tessel::graph::io::wal {
namespace {

using codec::postcard::DecodeError;
using codec::postcard::DecodeErrorKind;
using codec::postcard::Reader;

using Step = std::expected<void, DecodeError>;

// The most operations reserved before any is read (1 MiB of them); the list still grows to its count.
constexpr std::size_t kOpsReserveCap = 3855;

std::unexpected<DecodeError> failure(DecodeErrorKind kind, std::string message = {}) {
  return std::unexpected(DecodeError{kind, std::move(message)});
}

// Each reader consumes one field and keeps nothing of it: a frame is read only to prove it intact.
class OpReader {
 public:
  explicit OpReader(Reader& in) : in_(in) {}

  Step op(std::uint32_t kind);

 private:
  // Drops the decoded value and keeps only the error, which gives every field reader the same
  // return type so that they can be chained.
  template <class T>
  static Step ok_or(const std::expected<T, DecodeError>& read) {
    if (!read) return std::unexpected(read.error());
    return {};
  }

  Step text() { return ok_or(in_.read_str()); }
  Step u32() { return ok_or(in_.read_varint32()); }
  Step u64() { return ok_or(in_.read_varint64()); }
  Step boolean() { return ok_or(in_.read_bool()); }
  Step value() { return ok_or(datatypes::decode_value_binary(in_)); }

  Step raw(std::size_t count) {
    // Checked up front, so the loop cannot run out of input and its results can be ignored.
    if (in_.remaining() < count) return failure(DecodeErrorKind::UnexpectedEnd);
    for (std::size_t i = 0; i < count; ++i) (void)in_.read_u8();
    return {};
  }

  // An enumeration of `variants` unit variants, or the index of a variant with fields.
  std::expected<std::uint32_t, DecodeError> variant(std::uint32_t variants) {
    auto index = in_.read_varint32();
    if (!index) return std::unexpected(index.error());
    // Indexes start at 0: with `variants` at 3, the values 0, 1 and 2 pass and 3 is refused.
    if (*index >= variants) return failure(DecodeErrorKind::UnknownVariant, std::to_string(*index));
    return *index;
  }
  Step unit_enum(std::uint32_t variants) { return ok_or(variant(variants)); }

  template <class F>
  Step optional(F&& read) {
    auto tag = in_.read_u8();
    if (!tag) return std::unexpected(tag.error());
    // A 0 byte is the whole field. A 1 is followed by the content, and other bytes are an error
    // rather than being taken as present.
    if (*tag == 0) return {};
    if (*tag != 1) return failure(DecodeErrorKind::Custom, "bad option byte " + std::to_string(*tag));
    return read();
  }

  // A list whose elements take at least `min_element_bytes` each: a count the rest of the input cannot
  // hold ends the read before any element is looked at.
  template <class F>
  Step list(std::size_t min_element_bytes, F&& read) {
    auto count = in_.read_len(min_element_bytes);
    if (!count) return std::unexpected(count.error());
    for (std::size_t i = 0; i < *count; ++i)
      if (auto step = read(); !step) return step;
    return {};
  }

  Step texts() {
    return list(1, [&] { return text(); });
  }
  // The elements are skipped by size, not decoded: a count of 3 skips 12 bytes. Since read_len is
  // given the element size, the product is bounded by what the input holds.
  Step f32_list() {
    auto count = in_.read_len(4);
    if (!count) return std::unexpected(count.error());
    return raw(*count * 4);
  }
  Step properties() {
    // The minimum of 2 is one byte for the key's length and at least one for the value.
    return list(2, [&]() -> Step {
      if (auto step = text(); !step) return step;
      return value();
    });
  }
  Step node_key() {
    if (auto step = text(); !step) return step;
    return value();
  }
  Step edge_key() {
    // A text, then two node keys, each made of a text and a value.
    if (auto step = text(); !step) return step;
    if (auto step = node_key(); !step) return step;
    return node_key();
  }
  Step vector_entry() {
    if (auto step = f32_list(); !step) return step;
    return optional([&] { return u64(); });
  }
  Step optional_vector_entry() {
    return optional([&] { return vector_entry(); });
  }
  Step optional_text() {
    return optional([&] { return text(); });
  }
  Step optional_u64() {
    return optional([&] { return u64(); });
  }
  Step date() {
    // The text has to parse as a date, not just be readable. A bad one fails the decode, and the
    // frame scan then reports the frame as corrupt.
    auto raw_text = in_.read_str();
    if (!raw_text) return std::unexpected(raw_text.error());
    if (!datatypes::parse_date_dashed(*raw_text))
      return failure(DecodeErrorKind::Custom, "invalid date '" + std::string(*raw_text) + "'");
    return {};
  }
  // One node's time series: its dates, then per channel a name and that many f64 values.
  Step timeseries() {
    // The dates come first as a list of their own; each channel then carries its own count of
    // 8-byte values, which are skipped unread.
    if (auto step = list(1, [&] { return date(); }); !step) return step;
    return list(2, [&]() -> Step {
      if (auto step = text(); !step) return step;
      auto count = in_.read_len(8);
      if (!count) return std::unexpected(count.error());
      return raw(*count * 8);
    });
  }
  // Texts, an optional text, four optional numbers and a flag: the vector-index build of variants 17, 21.
  Step vector_index_build() {
    if (auto step = text(); !step) return step;
    if (auto step = text(); !step) return step;
    if (auto step = optional_text(); !step) return step;
    for (int i = 0; i < 4; ++i)
      if (auto step = optional_u64(); !step) return step;
    return boolean();
  }
  Step slot_value() {
    // Only index 1 has content to consume. 0 and 2 are complete with the index itself.
    auto index = variant(3);
    if (!index) return std::unexpected(index.error());
    if (*index == 1) return vector_entry();
    return {};
  }
  Step slot_entry() {
    // The index decides the layout: 0 is a number and a list of three-way slot values, 1 is just a
    // list of optional vector entries.
    auto index = variant(2);
    if (!index) return std::unexpected(index.error());
    if (*index == 0) {
      if (auto step = u32(); !step) return step;
      return list(1, [&] { return slot_value(); });
    }
    return list(1, [&] { return optional_vector_entry(); });
  }

  Reader& in_;
};

// Runs the field readers in order and stops at the first failure.
template <class... F>
Step in_order(F&&... reads) {
  // The comma fold runs strictly from left to right, which fixes the field order. After a failure
  // each remaining step hands the same error on without calling its reader, so nothing more is
  // consumed.
  Step result;
  ((result = result ? reads() : result), ...);
  return result;
}

// Each case lists the fields in the order they lie in the payload. One read too many or too few
// would shift the cursor and make the operations after it decode as nonsense, so a case must
// change together with whatever writes that kind.
Step OpReader::op(std::uint32_t kind) {
  switch (kind) {
    case 0: return in_order([&] { return node_key(); }, [&] { return value(); }, [&] { return properties(); });
    case 1: return node_key();
    case 2: return in_order([&] { return edge_key(); }, [&] { return properties(); });
    case 3: return edge_key();
    case 4: return in_order([&] { return node_key(); }, [&] { return texts(); });
    case 5:
      return in_order([&] { return node_key(); }, [&] { return value(); }, [&] { return properties(); },
                      [&] { return texts(); }, [&] { return boolean(); });
    case 6:
      return in_order([&] { return edge_key(); }, [&] { return list(1, [&] { return properties(); }); });
    case 7: return in_order([&] { return text(); }, [&] { return optional_text(); }, [&] { return optional_text(); });
    case 8: return in_order([&] { return text(); }, [&] { return optional_text(); });
    case 9: return text();
    case 10: return u32();
    case 11: return in_order([&] { return text(); }, [&] { return text(); });
    case 12:
      return in_order([&] { return text(); }, [&] { return texts(); }, [&] { return unit_enum(3); },
                      [&] { return boolean(); });
    case 13:
      return in_order([&] { return optional_text(); }, [&] { return unit_enum(2); }, [&] { return unit_enum(4); },
                      [&] { return text(); }, [&] { return texts(); },
                      [&] { return optional([&] { return unit_enum(11); }); }, [&] { return boolean(); });
    case 14: return in_order([&] { return node_key(); }, [&] { return timeseries(); });
    case 15: return in_order([&] { return text(); }, [&] { return text(); });
    case 16:
      return in_order([&] { return text(); }, [&] { return text(); }, [&] { return u64(); },
                      [&] { return optional_text(); }, [&] { return optional_text(); },
                      [&] {
                        // Each element takes at least 3 bytes: one for the value, one for the
                        // list's count and one for the option byte.
                        return list(3, [&] {
                          return in_order([&] { return value(); }, [&] { return f32_list(); },
                                          [&] { return optional_u64(); });
                        });
                      },
                      [&] { return unit_enum(3); });
    case 17:
    case 21: return vector_index_build();
    case 18:
      return in_order([&] { return text(); }, [&] { return text(); }, [&]() -> Step {
        // Index 0 ends the operation here; index 1 brings a number and two optional texts.
        auto index = variant(2);
        if (!index) return std::unexpected(index.error());
        if (*index == 0) return {};
        return in_order([&] { return u64(); }, [&] { return optional_text(); }, [&] { return optional_text(); });
      });
    case 19:
      return in_order([&] { return edge_key(); }, [&] { return u64(); }, [&] {
        // At least 2 bytes each: the length of the text and the count of the inner list.
        return list(2, [&] {
          return in_order([&] { return text(); }, [&] { return list(1, [&] { return optional_vector_entry(); }); });
        });
      });
    case 20:
      // The two 32-byte blocks have a fixed size and no length in front, so they are skipped as
      // they stand.
      return in_order([&] { return edge_key(); }, [&] { return raw(32); }, [&] { return raw(32); },
                      [&] { return texts(); }, [&] { return texts(); },
                      [&] { return list(1, [&] { return slot_entry(); }); });
    case 22: return text();
    case 23:
      return in_order([&] { return unit_enum(2); }, [&] { return text(); }, [&] { return text(); },
                      [&] { return optional_u64(); }, [&] { return boolean(); });
    // An unknown kind cannot be stepped over, because an operation does not record its own size.
    default: return failure(DecodeErrorKind::UnknownVariant, std::to_string(kind));
  }
}

// Turns the reader's error into the codec error that callers see, keeping its text.
std::unexpected<codec::CodecError> decode_failure(const DecodeError& error) {
  return std::unexpected(codec::CodecError{codec::codec_failure::Decode{"postcard-v1", error.text()}});
}

}  // namespace

std::expected<WalRecord, codec::CodecError> decode_wal_record(std::span<const std::uint8_t> payload) {
  Reader in(payload);
  WalRecord record;
  // The smallest payload is a number and a count of zero: the bytes 7, 0 give sequence number 7
  // and no operations.
  auto lsn = in.read_varint64();
  if (!lsn) return decode_failure(lsn.error());
  record.lsn = *lsn;
  // Every operation takes at least the byte of its kind, so a count larger than the bytes left is
  // refused before anything is reserved.
  auto count = in.read_len(1);
  if (!count) return decode_failure(count.error());
  // A count of 10000 reserves room for 3855 and lets the vector grow to the rest as operations
  // really decode.
  record.ops.reserve(std::min(*count, kOpsReserveCap));
  OpReader ops(in);
  for (std::size_t i = 0; i < *count; ++i) {
    auto kind = in.read_varint32();
    if (!kind) return decode_failure(kind.error());
    if (*kind >= kWalOpKinds) return decode_failure(DecodeError{DecodeErrorKind::UnknownVariant, std::to_string(*kind)});
    if (auto step = ops.op(*kind); !step) return decode_failure(step.error());
    record.ops.push_back(WalOp{*kind});
  }
  // Leftover bytes mean that the payload and this layout disagree, so the record is refused even
  // though each operation decoded.
  if (!in.at_end()) return std::unexpected(codec::CodecError{codec::codec_failure::TrailingBytes{in.remaining()}});
  return record;
}

}  // namespace tessel::graph::io::wal
