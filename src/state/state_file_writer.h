// Writes the window-state table in the file's one written form: "{}" for an empty table; otherwise each label
// on its own line with a two-space indent, the ten record members in record order with a four-space indent,
// line feeds only and none after the closing brace.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "state/window_record.h"

namespace vesk::state {

std::string write_state_table(const state_table& table);

// The part of the table whose written form fits in `limit` bytes: the record labelled `first`, then the
// others in label order, each kept only while it still fits. A table the reader accepted can be longer once
// written (the written form spells out every member with its indentation), and a file the program wrote must
// always be one it reads back.
state_table fit_state_table(const state_table& table, std::string_view first, std::size_t limit);

}  // namespace vesk::state
