#include "server/stdio/bounded_dump.hpp"

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "server/core/json_length.hpp"

namespace ferrule::stdio {

namespace {

// Keeps the bytes up to the bound and counts every byte.
class BoundedSink final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  BoundedSink(BoundedDump& out, std::size_t max_bytes) : out_(out), max_bytes_(max_bytes) {}

  void write_character(char c) override {
    if (out_.text.size() < max_bytes_) out_.text.push_back(c);
    ++out_.size;
  }

  void write_characters(const char* s, std::size_t length) override {
    if (out_.text.size() < max_bytes_) out_.text.append(s, std::min(length, max_bytes_ - out_.text.size()));
    out_.size += length;
  }

 private:
  BoundedDump& out_;
  std::size_t max_bytes_;
};

}  // namespace

BoundedDump bounded_dump(const nlohmann::json& message, std::size_t max_bytes) {
  BoundedDump out;
  // A message within the bound, which nearly every one is, is written whole by the faster writer; only one past
  // it is counted to its end by the library's serializer, keeping just the bound's worth of its bytes.
  if (auto text = core::json_compact_text_upto(message, max_bytes)) {
    out.size = text->size();
    out.text = std::move(*text);
    return out;
  }
  nlohmann::detail::serializer<nlohmann::json> serializer(std::make_shared<BoundedSink>(out, max_bytes), ' ',
                                                          nlohmann::json::error_handler_t::replace);
  serializer.dump(message, false, false, 0);
  return out;
}

BoundedDump bounded_dump(const nlohmann::json& message, std::size_t max_bytes, const nlohmann::json* at,
                         std::string_view written) {
  BoundedDump out;
  if (auto text = core::json_compact_text_upto(message, max_bytes, at, written)) {
    out.size = text->size();
    out.text = std::move(*text);
    return out;
  }
  // Counted without the written text, which takes the place of the string's own (the placeholder's quotes
  // stay, its text goes).
  BoundedDump counted;
  nlohmann::detail::serializer<nlohmann::json> serializer(std::make_shared<BoundedSink>(counted, 0), ' ',
                                                          nlohmann::json::error_handler_t::replace);
  serializer.dump(message, false, false, 0);
  const std::size_t placeholder = at != nullptr && at->is_string() ? core::json_string_len(at->get_ref<const std::string&>()) - 2 : 0;
  out.size = counted.size - placeholder + written.size();
  return out;
}

}  // namespace ferrule::stdio
