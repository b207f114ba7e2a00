// services/line_input.cpp: OpenForInput, ReadLine, AtEndOfFile.
#include "services/line_input.h"

#include <cstdint>

#include "services/console.h"
#include "services/failure.h"
#include "services/path_expansion.h"
#include "services/text_store.h"

namespace services {
namespace {

constexpr char CARRIAGE_RETURN = 0x0D;
constexpr char LINE_FEED = 0x0A;
constexpr char END_OF_FILE_MARK = 0x1A;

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
    for (int i = 0; i < 4; ++i) same = same && Raised(path.data[i]) == device.name[i];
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

// HasNextByte when the buffer may need filling or the file is at its end.
bool HasNextByteBeyondBuffer(FileEntry& entry) {
  if (!entry.moreData) return false;
  if (entry.position == entry.count && !Refill(entry)) {
    entry.moreData = false;
    return false;
  }
  if (entry.buffer[entry.position] == END_OF_FILE_MARK) {
    entry.moreData = false;
    return false;
  }
  return true;
}

// Whether a byte is there to take, with the buffer filled as needed; false at the
// physical end or at a Ctrl-Z, which stays unread and ends the file for good.
inline bool HasNextByte(FileEntry& entry) {
  if (entry.moreData && entry.position < entry.count &&
      entry.buffer[entry.position] != END_OF_FILE_MARK) {
    return true;
  }
  return HasNextByteBeyondBuffer(entry);
}

// The bytes that a line takes as they are, whatever comes before or after them: all
// but CR, LF, NUL and Ctrl-Z. A table, since every byte of a file passes this test.
struct OrdinaryBytes {
  bool ordinary[256];
  constexpr OrdinaryBytes() : ordinary() {
    for (bool& entry : ordinary) entry = true;
    ordinary[static_cast<unsigned char>(CARRIAGE_RETURN)] = false;
    ordinary[static_cast<unsigned char>(LINE_FEED)] = false;
    ordinary[0] = false;
    ordinary[static_cast<unsigned char>(END_OF_FILE_MARK)] = false;
  }
};
constexpr OrdinaryBytes ORDINARY_BYTES;

// The bytes of a word below 20h, each marked by its top bit: CR, LF, NUL and Ctrl-Z
// are all below 20h, so a word without a mark holds none of them. Marks above the
// lowest one may be false (a borrow), the lowest is always true.
std::uintptr_t BytesBelowBlank(std::uintptr_t word) {
  constexpr std::uintptr_t ONES = ~std::uintptr_t{0} / 0xFF;
  constexpr std::uintptr_t HIGHS = ONES * 0x80;
  return (word - ONES * 0x20) & ~word & HIGHS;
}

// The bytes at `bytes` as a word whose lowest byte is the first of them, on either byte
// order: only the lowest mark above is sure, so the lowest byte must be the first.
std::uintptr_t WordAt(const char* bytes) {
  std::uintptr_t word;
  __builtin_memcpy(&word, bytes, sizeof word);
  static_assert(sizeof word == 4 || sizeof word == 8, "a word of four or eight bytes");
  if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) {
    if constexpr (sizeof word == 8) {
      word = __builtin_bswap64(word);
    } else {
      word = __builtin_bswap32(word);
    }
  }
  return word;
}

// The index of the first marked byte of a word made by WordAt.
int FirstMarkedByte(std::uintptr_t marks) {
  if constexpr (sizeof marks > sizeof(unsigned)) {
    return __builtin_ctzll(marks) / 8;
  } else {
    return __builtin_ctz(marks) / 8;
  }
}

// How many bytes from the start are ordinary, found a word at a time; a byte below 20h
// that ends nothing (a tab) is passed and the search goes on. Speed-critical: its gain
// over the table alone, byte by byte, is in doc/SPEED.md's table; benchmark any change
// with bench/compare.
[[gnu::always_inline]] inline int OrdinaryRun(const char* bytes, int count) {
  constexpr int WORD = static_cast<int>(sizeof(std::uintptr_t));
  int run = 0;
  while (run + WORD <= count) {
    std::uintptr_t marks = BytesBelowBlank(WordAt(bytes + run));
    if (marks == 0) {
      run += WORD;
      continue;
    }
    run += FirstMarkedByte(marks);
    if (!ORDINARY_BYTES.ordinary[static_cast<unsigned char>(bytes[run])]) return run;
    ++run;
  }
  while (run < count && ORDINARY_BYTES.ordinary[static_cast<unsigned char>(bytes[run])]) ++run;
  return run;
}

// Adds bytes to the line being read: 5 past MAX_LINE_LENGTH, 14 without room, as a
// byte-by-byte gathering would find first.
void TakeIntoLine(const char* bytes, int count) {
  int allowed = MAX_LINE_LENGTH - GrowingTextLength();
  int taken = count < allowed ? count : allowed;
  AppendBytesToGrowingText(bytes, taken);
  if (taken < count) RaiseFailure(ILLEGAL_FUNCTION_CALL, "ReadLine");
}

FileEntry& EntryForReading(FileNumber number, const char* place, ErrorNumber ifWriting) {
  FileEntry& entry = OpenFileEntry(number, place);
  if (entry.mode != FileMode::Reading) RaiseFailure(ifWriting, place);
  return entry;
}

}  // namespace

void OpenForInput(GivenPath path, FileNumber number) {
  const char* place = "OpenForInput";
  if (path.text.IsEmpty()) RaiseFailure(BAD_FILE_NAME_OR_NUMBER, place);
  Device device = DeviceNamed(path.text);
  FullPath fullPath{};
  if (device == Device::None) fullPath = ExpandPath(path, Wildcards::Refused, place);
  // As the host refuses to read a directory.
  if (fullPath.namesDirectory) RaiseFailure(PATH_FILE_ACCESS_ERROR, place);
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
  if (!HasNextByte(entry)) RaiseFailure(INPUT_PAST_END_OF_FILE, "ReadLine");

  // Most lines of a file: ordinary bytes, then CR and LF, all in the buffer. Taken in
  // one step, as the rounds below would take them. Speed-critical: its gain is in
  // doc/SPEED.md's table; benchmark any change with bench/compare.
  if (!entry.characterDevice) {
    const char* next = entry.buffer + entry.position;
    int available = entry.count - entry.position;
    int run = OrdinaryRun(next, available);
    if (run <= MAX_LINE_LENGTH && run + 1 < available && next[run] == CARRIAGE_RETURN &&
        next[run + 1] == LINE_FEED) {
      Text line = StoreCopyAsGrown(next, run, "ReadLine");
      entry.position += run + 2;
      return line;
    }
  }

  BeginGrowingText("ReadLine");
  bool lastTakenWasLineFeed = false;
  // A device can send without end (NULs, which are dropped, among them): a line from
  // one ends after MAX_LINE_LENGTH bytes taken, whatever they are.
  int takenFromDevice = 0;
  while (HasNextByte(entry)) {
    const char* next = entry.buffer + entry.position;
    int available = entry.count - entry.position;
    int run = OrdinaryRun(next, available);
    if (entry.characterDevice) {
      takenFromDevice += run > 0 ? run : 1;
      if (takenFromDevice > MAX_LINE_LENGTH) RaiseFailure(ILLEGAL_FUNCTION_CALL, "ReadLine");
    }
    if (run > 0) {
      TakeIntoLine(next, run);
      entry.position += run;
      lastTakenWasLineFeed = false;
      continue;
    }
    char byte = entry.buffer[entry.position];
    ++entry.position;
    if (byte == CARRIAGE_RETURN && !lastTakenWasLineFeed) {
      // The line ends here; an LF right after the CR goes with it.
      if (HasNextByte(entry) && entry.buffer[entry.position] == LINE_FEED) ++entry.position;
      break;
    }
    if (byte == '\0') {  // dropped
      lastTakenWasLineFeed = false;
      continue;
    }
    TakeIntoLine(&byte, 1);  // an LF, or a CR right after an LF taken into the line
    lastTakenWasLineFeed = byte == LINE_FEED;
  }
  return FinishGrowingText();
}

Text PeekAhead(FileNumber number) {
  FileEntry& entry = EntryForReading(number, "PeekAhead", BAD_FILE_MODE);
  if (!HasNextByte(entry)) return Text{};
  return Text{entry.buffer + entry.position, entry.count - entry.position};
}

namespace detail {

bool AtEndOfFileBeyondBuffer(FileNumber number) {
  FileEntry& entry = EntryForReading(number, "AtEndOfFile", BAD_FILE_MODE);
  return !HasNextByte(entry);  // looks at the next byte and takes nothing
}

}  // namespace detail

}  // namespace services
