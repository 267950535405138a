// Writes the window-state table in the file's one written form: "{}" for an empty table; otherwise each label
// on its own line with a two-space indent, the ten record members in record order with a four-space indent,
// line feeds only and none after the closing brace.
#pragma once

#include <string>

#include "state/window_record.h"

namespace vesk::state {

std::string write_state_table(const state_table& table);

}  // namespace vesk::state
