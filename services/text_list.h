// services/text_list.h: a sequence of texts of any length, kept in the text store.
#pragma once

#include <new>

#include "services/text.h"
#include "services/text_store.h"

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

// Adds the text at the end; 14 when the store has no room for it. Inline, since
// every line of a reply passes it.
inline void AppendToTextList(TextList& list, Text text) {
  void* room = StoreReserveAligned(static_cast<int>(sizeof(TextListNode)),
                                   static_cast<int>(alignof(TextListNode)));
  TextListNode* node = new (room) TextListNode{text, nullptr};
  if (list.last != nullptr) {
    list.last->next = node;
  } else {
    list.first = node;
  }
  list.last = node;
  ++list.count;
}

}  // namespace services
