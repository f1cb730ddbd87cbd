#pragma once

#include <string>
#include <string_view>

namespace ferrule::sources {

// A file's bytes as the search reads them: a byte-order mark at the start names the encoding and is dropped, and
// UTF-16 (either order) is decoded to UTF-8, an unpaired surrogate becoming U+FFFD. Without a mark the bytes are
// returned as they are. `storage` holds decoded text when the view points into it.
std::string_view text_after_byte_order_mark(std::string_view bytes, std::string& storage);

}  // namespace ferrule::sources
