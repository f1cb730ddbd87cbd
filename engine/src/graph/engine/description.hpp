#pragma once

#include "graph/description/describe_entry.hpp"
#include "graph/description/xml_text.hpp"

// The description of a graph that agents read first, as the front ends reach it: one entry, its options, and
// the escaping every graph-derived text in the description goes through.
namespace tessel::graph::engine {

using description::describe;
using description::DescribeOptions;
using description::HintSyntax;
using description::SectionAll;
using description::SectionNames;
using description::SectionOff;
using description::SectionSelection;
using description::xml_escape;

}  // namespace tessel::graph::engine
