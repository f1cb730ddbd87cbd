#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hashing/flat_hash.hpp"

#include "graph/dir_graph/value_codec.hpp"
#include "graph/engine/engine.hpp"

// Value codecs applied to whole statements, as a front end runs them: texts written for a coded property are
// read into the stored form before the statement runs, and result columns that return a coded property are
// shown in the written form.
namespace tessel::graph::engine {

using dir_graph::apply_value_codec;
using dir_graph::read_value_codec;
using dir_graph::ValueCodec;

struct NamedValueCodec {
  std::string property;
  ValueCodec codec;
};

class ValueCodecSet {
 public:
  // Invariant: one codec per property, the one listed last for it.
  explicit ValueCodecSet(std::vector<NamedValueCodec> codecs);

  // The codec of `property`, or none.
  const ValueCodec* find(std::string_view property) const;

  // One statement as it runs with the codecs: `text` is what the engine runs; `shown` holds, per result column
  // of the statement's RETURN, the codec of the property that column returns (null for other columns). A
  // statement that does not parse, or whose written literals need no reading, runs as given. `text` is read
  // from `engine`'s parse cache, the one its run reads, so a statement the codecs leave as written is parsed
  // once for both.
  struct CodedStatement {
    std::string text;
    std::vector<const ValueCodec*> shown;
  };
  CodedStatement code(Engine& engine, const std::string& text) const;

  // Shows the coded columns of `result` in their written form, cell by cell; cells a codec does not convert
  // are kept. The columns are matched by position, only when the RETURN's item count equals the column count.
  static void show(const CodedStatement& statement, QueryResult& result);

 private:
  hashing::FlatHashMap<std::string, ValueCodec> by_property_;
};

}  // namespace tessel::graph::engine
