// services/text_store.h: where the bytes of texts live.
//
// One arena of fixed capacity, taken from the platform at the start of the run.
// Texts are immutable and the run is one pass, so the store only grows; when it is
// full, the operation that needed room fails with 14.
#pragma once

#include "services/text.h"

namespace services {

// Takes the store's memory from the platform; 7 when the host gives none.
void StartTextStore();

// Room for a new text of `length` bytes, for the caller to fill before it hands the
// text out; 14 when there is no room.
char* StoreReserve(int length);

// A new text holding a copy of the bytes; 14 when there is no room. `length` is
// within 0 to MAX_TEXT_LENGTH.
Text StoreCopy(const char* bytes, int length);

}  // namespace services
