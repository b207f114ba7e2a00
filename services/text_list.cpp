// services/text_list.cpp: AppendToTextList.
#include "services/text_list.h"

#include <new>

#include "services/text_store.h"

namespace services {

// Adds a text at the end without walking the list: the node is placed in the text store and linked
// from the former last node, or from first when empty.
void AppendToTextList(TextList& list, Text text) {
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
