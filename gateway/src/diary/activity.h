// Gathers what happened on one local day: the conversations with messages
// that day, the to-dos finished, added and coming up, and the notes written.
// To-do records and note files are read leniently: a record or file that
// cannot be read is passed over.
#pragma once

#include <filesystem>

#include "diary/composer.h"
#include "store/store.h"
#include "threads/thread_repo.h"

namespace korvel::diary {

// Collection of the to-do records.
inline constexpr const char* kTodos = "todos";

DayActivity gather_day(const Date& day, const threads::ThreadRepo& threads,
                       const store::Store& store, const std::filesystem::path& notes_dir);

}  // namespace korvel::diary
