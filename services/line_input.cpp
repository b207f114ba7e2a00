// services/line_input.cpp: OpenForInput, ReadLine, AtEndOfFile, CloseFile.
#include "services/line_input.h"

#include "services/console.h"
#include "services/failure.h"
#include "services/line_output.h"
#include "services/path_expansion.h"
#include "services/text_store.h"

namespace services {
namespace {

constexpr char CARRIAGE_RETURN = 0x0D;
constexpr char LINE_FEED = 0x0A;
constexpr char END_OF_FILE_MARK = 0x1A;
constexpr int NO_BYTE = -1;

enum class Device : unsigned char {
  None,
  Keyboard,
  Screen,
  Console,
  Com1,
  Com2,
  Lpt1,
  Lpt2,
  Lpt3,
  Pipe
};

// "KYBD:", "COM1:..." and the like: five or more characters, the fifth a colon, the
// first four a device's name in any case.
Device DeviceNamed(Text path) {
  if (path.length < 5 || path.data[4] != ':') return Device::None;
  static constexpr struct {
    char name[5];
    Device device;
  } DEVICES[] = {{"KYBD", Device::Keyboard}, {"SCRN", Device::Screen}, {"CONS", Device::Console},
                 {"COM1", Device::Com1},     {"COM2", Device::Com2},   {"LPT1", Device::Lpt1},
                 {"LPT2", Device::Lpt2},     {"LPT3", Device::Lpt3},   {"PIPE", Device::Pipe}};
  for (const auto& device : DEVICES) {
    bool same = true;
    for (int i = 0; i < 4; ++i) {
      char byte = path.data[i];
      if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
      same = same && byte == device.name[i];
    }
    if (same) return device.device;
  }
  return Device::None;
}

// Fills the buffer with the next block; false at the physical end.
bool Refill(FileEntry& entry) {
  int got = 0;
  if (entry.keyboard) {
    got = TakeKeyAsBytes(entry.buffer);
  } else {
    platform::FileCondition condition =
        platform::ReadFile(entry.handle, entry.buffer, READ_BLOCK_SIZE, got);
    if (condition != platform::FileCondition::None) {
      RaiseFileFailure(FileOperation::Reading, condition, entry.characterDevice, "ReadLine");
    }
  }
  entry.count = got;
  entry.position = 0;
  return got > 0;
}

// The next byte of the file, or NO_BYTE at its end (the physical end or a Ctrl-Z,
// which stays unread).
int TakeByte(FileEntry& entry) {
  if (!entry.moreData) return NO_BYTE;
  if (entry.position == entry.count && !Refill(entry)) {
    entry.moreData = false;
    return NO_BYTE;
  }
  char byte = entry.buffer[entry.position];
  if (byte == END_OF_FILE_MARK) {
    entry.moreData = false;
    return NO_BYTE;
  }
  ++entry.position;
  return static_cast<unsigned char>(byte);
}

void PutBack(FileEntry& entry) {
  --entry.position;
}

FileEntry& EntryForReading(FileNumber number, const char* place, ErrorNumber ifWriting) {
  FileEntry& entry = OpenFileEntry(number, place);
  if (entry.mode != FileMode::Reading) RaiseFailure(ifWriting, place);
  return entry;
}

}  // namespace

void OpenForInput(Text path, FileNumber number) {
  const char* place = "OpenForInput";
  if (path.IsEmpty()) RaiseFailure(BAD_FILE_NAME_OR_NUMBER, place);
  Device device = DeviceNamed(path);
  FullPath fullPath{};
  if (device == Device::None) fullPath = ExpandPath(path, Wildcards::Refused, place);
  CheckFileNumber(number, place);
  if (FindFileEntry(number) != nullptr) RaiseFailure(FILE_ALREADY_OPEN, place);

  switch (device) {
    case Device::None:
      break;
    case Device::Keyboard: {
      FileEntry* entry = TakeFileEntry(number);
      if (entry == nullptr) RaiseFailure(OUT_OF_MEMORY, place);
      entry->mode = FileMode::Reading;
      entry->keyboard = true;
      entry->characterDevice = true;
      entry->moreData = true;
      return;
    }
    case Device::Pipe:
    case Device::Com1:  // no serial ports on this host
    case Device::Com2:
      RaiseFailure(DEVICE_UNAVAILABLE, place);
    default:
      RaiseFailure(BAD_FILE_MODE, place);  // the screen and the printers cannot be read
  }

  platform::FileHandle handle = -1;
  platform::FileCondition condition =
      platform::OpenFile(fullPath.text.data, platform::OpenMode::Read, handle);
  if (condition != platform::FileCondition::None) {
    RaiseFileFailure(FileOperation::OpeningForReading, condition, false, place);
  }
  FileEntry* entry = TakeFileEntry(number);
  if (entry == nullptr) {
    platform::CloseFile(handle);
    RaiseFailure(OUT_OF_MEMORY, place);
  }
  entry->mode = FileMode::Reading;
  entry->handle = handle;
  entry->fullPath = fullPath.text;
  entry->characterDevice = platform::IsCharacterDevice(handle);
  entry->moreData = true;
}

Text ReadLine(FileNumber number) {
  FileEntry& entry = EntryForReading(number, "ReadLine", INPUT_PAST_END_OF_FILE);
  int byte = TakeByte(entry);
  if (byte == NO_BYTE) RaiseFailure(INPUT_PAST_END_OF_FILE, "ReadLine");

  BeginGrowingText("ReadLine");
  bool lastTakenWasLineFeed = false;
  auto take = [&](char kept) {
    if (GrowingTextLength() == MAX_LINE_LENGTH) RaiseFailure(ILLEGAL_FUNCTION_CALL, "ReadLine");
    AppendToGrowingText(kept);
  };
  for (; byte != NO_BYTE; byte = TakeByte(entry)) {
    char kept = static_cast<char>(byte);
    if (kept == CARRIAGE_RETURN && !lastTakenWasLineFeed) {
      int next = TakeByte(entry);
      if (next != NO_BYTE && next != LINE_FEED) PutBack(entry);
      break;
    }
    if (kept == '\0') {
      lastTakenWasLineFeed = false;
      continue;
    }
    take(kept);
    lastTakenWasLineFeed = kept == LINE_FEED;
  }
  return FinishGrowingText();
}

bool AtEndOfFile(FileNumber number) {
  FileEntry& entry = EntryForReading(number, "AtEndOfFile", BAD_FILE_MODE);
  if (TakeByte(entry) == NO_BYTE) return true;
  PutBack(entry);
  return false;
}

void CloseFile(FileNumber number) {
  FileEntry* entry = number >= 1 && number <= 255 ? FindFileEntry(number) : nullptr;
  if (entry == nullptr) return;
  if (entry->mode == FileMode::Writing) {
    CloseFileOpenForWriting(*entry);
    return;
  }
  if (entry->keyboard) {
    ReleaseFileEntry(*entry);
    return;
  }
  platform::FileHandle handle = entry->handle;
  bool characterDevice = entry->characterDevice;
  ReleaseFileEntry(*entry);
  platform::FileCondition condition = platform::CloseFile(handle);
  if (condition != platform::FileCondition::None) {
    RaiseFileFailure(FileOperation::Closing, condition, characterDevice, "CloseFile");
  }
}

}  // namespace services
