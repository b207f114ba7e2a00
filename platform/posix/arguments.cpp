// platform/posix/arguments.cpp: JoinArguments.
#include "platform/posix/arguments.h"

#include <stdlib.h>
#include <string.h>

namespace platform::posix {

RawBytes JoinArguments(int argc, char** argv) {
  size_t length = 0;
  for (int i = 1; i < argc; ++i) length += strlen(argv[i]) + (i > 1 ? 1 : 0);
  // A command line is far below 2 GiB; the services cut a tail to one text anyway.
  if (length > 0x7FFFFFFF) length = 0x7FFFFFFF;
  if (argc == 2) return RawBytes{argv[1], static_cast<int>(length)};  // nothing to join
  // A usual command line fits here; a run that never allocates never starts the
  // allocator. A longer one is kept until the next joining.
  static char usual[4096];
  static char* longer = nullptr;
  char* joined = usual;
  if (length >= sizeof usual) {
    free(longer);
    longer = static_cast<char*>(malloc(length + 1));
    if (longer == nullptr) return RawBytes{"", 0};
    joined = longer;
  }
  size_t at = 0;
  for (int i = 1; i < argc && at < length; ++i) {
    if (i > 1) joined[at++] = ' ';
    size_t part = strlen(argv[i]);
    if (part > length - at) part = length - at;
    memcpy(joined + at, argv[i], part);
    at += part;
  }
  joined[at] = 0;
  return RawBytes{joined, static_cast<int>(at)};
}

}  // namespace platform::posix
