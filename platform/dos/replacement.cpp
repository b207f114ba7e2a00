// platform/dos/replacement.cpp: a file replaced on DOS: the new file is written under
// a provisional name beside it (REPLY.$RV), and takes its name once complete by the
// smallest window DOS allows, a removal of the old file and a rename.
#include "platform/dos/dos_file_call.h"
#include "platform/dos/dos_host.h"
#include "platform/platform.h"

namespace platform::dos {
namespace {

// A provisional file beside the file it is to replace.
struct Replacement {
  bool inUse = false;
  std::uint16_t handle = 0;
  char provisional[MAX_PATH + 4];
  char target[MAX_PATH + 4];
};
Replacement replacements[2];

// The provisional name: the target's directory and base name, with the extension
// $RV ($RW for a target that has $RV itself), so that a file left by a killed run
// has the name the next run clears.
void ProvisionalPathFor(const char* target, char* provisional) {
  CopyText(provisional, target);
  int length = LengthOf(provisional);
  int nameStart = length;
  while (nameStart > 0 && provisional[nameStart - 1] != '\\') --nameStart;
  int dot = length;
  for (int i = nameStart; i < length; ++i) {
    if (provisional[i] == '.') dot = i;
  }
  bool ownExtension = dot + 4 == length && provisional[dot + 1] == '$' &&
                      provisional[dot + 2] == 'R' && provisional[dot + 3] == 'V';
  provisional[dot] = '.';
  provisional[dot + 1] = '$';
  provisional[dot + 2] = 'R';
  provisional[dot + 3] = ownExtension ? 'W' : 'V';
  provisional[dot + 4] = 0;
}

Replacement* ReplacementFor(std::uint16_t handle) {
  for (Replacement& replacement : replacements) {
    if (replacement.inUse && replacement.handle == handle) return &replacement;
  }
  return nullptr;
}

}  // namespace

void RemoveProvisionalFiles() {
  for (Replacement& replacement : replacements) {
    if (!replacement.inUse) continue;
    CloseFile(replacement.handle);
    DeleteFile(replacement.provisional);
    replacement.inUse = false;
  }
}

}  // namespace platform::dos

namespace platform {

using dos::Registers;

// DOS keeps no record of what the run read: the file at the path is the one replaced,
// and a missing one is found only when the new file is put in place. The provisional
// file is created exclusively from DOS 3 on; before, over whatever has its name.
FileCondition CreateReplacement(const char* path, FileHandle& handle) {
  dos::Replacement* replacement = nullptr;
  for (dos::Replacement& free : dos::replacements) {
    if (!free.inUse) replacement = &free;
  }
  if (replacement == nullptr || dos::LengthOf(path) > dos::MAX_PATH)
    return FileCondition::NoFreeHandle;
  dos::CopyText(replacement->target, path);
  dos::ProvisionalPathFor(path, replacement->provisional);
  DeleteFile(replacement->provisional);  // one left by a killed run
  Registers registers;
  std::uint16_t create = dos::DosVersion() >= 0x0300 ? 0x5B00 : 0x3C00;  // create new: DOS 3 on
  FileCondition condition = dos::CallWithPath(create, replacement->provisional, 0, registers);
  if (condition != FileCondition::None) return condition;
  replacement->handle = registers.ax;
  replacement->inUse = true;
  handle = registers.ax;
  return FileCondition::None;
}

// DOS has no protection to give, no way to tell what a name leads to and no rename
// onto an existing name: the replaced file is removed and the new one then renamed,
// and should that rename fail, the whole new file stays under its provisional name.
FileCondition PutReplacementInPlace(FileHandle handle) {
  dos::Replacement* replacement = dos::ReplacementFor(static_cast<std::uint16_t>(handle));
  if (replacement == nullptr) return CloseFile(handle);
  replacement->inUse = false;
  // Closing writes DOS's buffers of the file to the disk.
  FileCondition condition = CloseFile(replacement->handle);
  if (condition == FileCondition::None) condition = DeleteFile(replacement->target);
  if (condition != FileCondition::None) {
    DeleteFile(replacement->provisional);
    return condition;
  }
  // DOS renames onto no existing name: the reply is deleted first, the smallest window
  // DOS allows. Should the rename fail now, the provisional file, which holds the whole
  // new reply, is kept.
  Registers registers;
  registers.di = dos::Offset(replacement->target);
  return dos::CallWithPath(0x5600, replacement->provisional, 0, registers);
}

void DiscardReplacement(FileHandle handle) {
  dos::Replacement* replacement = dos::ReplacementFor(static_cast<std::uint16_t>(handle));
  CloseFile(handle);
  if (replacement == nullptr) return;
  DeleteFile(replacement->provisional);
  replacement->inUse = false;
}

FileCondition CheckDeleteAllowed(const char*) {
  // DOS tells a write-protected disk only when it is written; the attributes the
  // search reports are all it can say beforehand, and the services have checked them.
  return FileCondition::None;
}

}  // namespace platform
