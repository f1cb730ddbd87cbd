#pragma once

#include <span>
#include <string_view>

// The records the Python interface reference is written from.
namespace tessel::graph::description::fluent_records {

// One method line: its signature (an attribute value, so never holding a double quotation mark) and its text.
struct FluentMethod {
  std::string_view sig;
  std::string_view text;
};

struct FluentGroup {
  std::string_view name;
  std::span<const FluentMethod> methods;
};

struct FluentExample {
  std::string_view desc;
  std::string_view code;
};

// One topic block: its element, the topic names that select it, and its lines.
struct FluentBlock {
  std::string_view element;
  std::span<const std::string_view> names;
  std::string_view desc;
  std::span<const FluentMethod> methods;
  std::span<const std::string_view> rules;
  std::span<const FluentExample> examples;
};

}  // namespace tessel::graph::description::fluent_records
