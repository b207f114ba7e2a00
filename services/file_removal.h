// services/file_removal.h: removing files by name or pattern.
//
// The last name may hold * and ? (the personaliser's one name, the reply's, never
// does). Only ordinary files match: directories and files marked hidden or system
// never do; read-only files match and are refused (75).
#pragma once

#include "services/path_expansion.h"
#include "services/text.h"

namespace services {

// The personaliser does not use it: it only checks the reply's removal.
// Removes every matching file in the order the platform lists them, stopping at the
// first failure: 53 when nothing matches (also when the directory does not exist), 55
// for a match open in this program, 75 for a read-only one.
void RemoveFiles(GivenPath name);

// The same search and the same failures, removing nothing, and asking the platform
// whether each removal would be allowed.
void CheckRemoveFiles(GivenPath name);

// Whether the name matches the pattern: on eight-plus-three names as DOS matches
// them, on long names * for any run and ? for one character; case never counts.
bool NameMatches(Text pattern, const char* name, bool longNames);

}  // namespace services
