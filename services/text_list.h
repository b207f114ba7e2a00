// services/text_list.h: a sequence of texts of any length, kept in the text store.
#pragma once

#include "services/text.h"

namespace services {

struct TextListNode {
  Text text;
  TextListNode* next;
};

struct TextList {
  TextListNode* first = nullptr;
  TextListNode* last = nullptr;
  long count = 0;
};

// Adds the text at the end; 14 when the store has no room for it.
void AppendToTextList(TextList& list, Text text);

}  // namespace services
