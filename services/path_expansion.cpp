// services/path_expansion.cpp: ExpandPath.
#include "services/path_expansion.h"

#include "services/failure.h"
#include "services/text_store.h"

namespace services {
namespace {

// The only separator written to a full path; a typed slash is read as one but not copied.
// DropLastName and the search for the last name look for this byte alone, so the current directory
// must use it too.
constexpr char SEPARATOR = '\\';
constexpr int SHORT_BASE_LENGTH = 8;
constexpr int SHORT_EXTENSION_LENGTH = 3;

bool IsSeparator(char byte) {
  return byte == '\\' || byte == '/';
}
bool IsLetter(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}
bool IsWildcard(char byte) {
  return byte == '*' || byte == '?';
}

// Bytes no name may hold: those below 20h and what the host refuses.
bool IsForbidden(char byte, const char* refused) {
  // Without the cast, bytes from 80h up would be negative where char is signed, and would be
  // refused as control characters.
  if (static_cast<unsigned char>(byte) < 0x20) return true;
  for (; *refused != 0; ++refused) {
    if (byte == *refused) return true;
  }
  return false;
}

// For failures after BeginGrowingText: the unfinished text is given up before the failure leaves
// the function. Earlier checks call RaiseFailure directly.
[[noreturn]] void Refuse(ErrorNumber number, const char* place) {
  AbandonGrowingText();
  RaiseFailure(number, place);
}

// A piece of the given name, pointing into the caller's bytes, with no NUL behind it.
struct Name {
  const char* bytes;
  int length;
  // A shorter `other` stops the loop at its NUL, which matches no byte of a name because NUL is
  // refused beforehand; a longer one fails the last test.
  bool operator==(const char* other) const {
    int i = 0;
    for (; i < length; ++i) {
      if (other[i] != bytes[i]) return false;
    }
    return other[i] == 0;
  }
};

// True for an empty name too, so a caller that cares tests the length itself.
bool AllDots(Name name) {
  for (int i = 0; i < name.length; ++i) {
    if (name.bytes[i] != '.') return false;
  }
  return true;
}

// Appends "\NAME" fitted to eight-plus-three as DOS's own commands fit a name: the
// characters after the eighth before the dot and after the third behind it are
// dropped (REPLYMSG1 is REPLYMSG, REPLY.MSGX is REPLY.MSG). A second dot is refused.
void AppendShortName(Name name, const char* place) {
  if (name.bytes[0] == '.') Refuse(BAD_FILE_NAME, place);
  AppendToGrowingText(SEPARATOR);
  bool inExtension = false;
  int baseLength = 0;
  int extensionLength = 0;
  // The loop runs on past dropped characters so that a later dot is still seen: REPLYMSG1.TXT
  // becomes REPLYMSG.TXT.
  for (int i = 0; i < name.length; ++i) {
    char byte = Raised(name.bytes[i]);
    if (byte == '.') {
      if (inExtension) Refuse(BAD_FILE_NAME, place);
      inExtension = true;
      AppendToGrowingText('.');
    } else if (!inExtension && baseLength < SHORT_BASE_LENGTH) {
      AppendToGrowingText(byte);
      ++baseLength;
    } else if (inExtension && extensionLength < SHORT_EXTENSION_LENGTH) {
      AppendToGrowingText(byte);
      ++extensionLength;
    }
  }
}

void AppendLongName(Name name, int maxNameLength, NameCase nameCase, const char* place) {
  // A long name is refused when too long, not cut as a short one is.
  if (name.length > maxNameLength) Refuse(BAD_FILE_NAME, place);
  AppendToGrowingText(SEPARATOR);
  for (int i = 0; i < name.length; ++i) {
    AppendToGrowingText(nameCase == NameCase::Raised ? Raised(name.bytes[i]) : name.bytes[i]);
  }
}

// Back to the separator before the last name; false at the root.
bool DropLastName(int rootLength) {
  int length = GrowingTextLength();
  if (length <= rootLength) return false;
  const char* bytes = GrowingTextBytes();
  while (length > rootLength && bytes[length - 1] != SEPARATOR) --length;
  // The separator goes with the name: C:\MAIL\SUB becomes C:\MAIL, then C:, which is the root
  // length of 2, and a further call gives false.
  TruncateGrowingText(length - 1);
  return true;
}

// `start` must be in capitals, since only the name's letters are raised for the comparison.
bool StartsWith(Text name, const char* start) {
  int i = 0;
  for (; start[i] != 0; ++i) {
    if (i >= name.length || Raised(name.data[i]) != start[i]) return false;
  }
  return true;
}

// The end of the one name that starts at `at`.
int NameEnd(Text name, int at) {
  while (at < name.length && !IsSeparator(name.data[at])) ++at;
  return at;
}

// Appends "\SERVER\SHARE" after the first backslash, from the two names at `at`; gives
// where the path goes on.
int AppendShareRoot(Text name, int at, const platform::FileNameRules& rules, NameCase nameCase,
                    const char* place) {
  // Separators are skipped only before the second name, so a third backslash in front of the
  // server leaves an empty name, which is refused. For \\SERVER\SHARE\DIR, `at` goes from 2 to 8
  // and then to 14.
  for (int part = 0; part < 2; ++part) {
    while (part > 0 && at < name.length && IsSeparator(name.data[at])) ++at;
    int end = NameEnd(name, at);
    Name found{name.data + at, end - at};
    bool wildcard = false;
    for (int j = 0; j < found.length; ++j) wildcard = wildcard || IsWildcard(found.bytes[j]);
    if (found.length == 0 || wildcard || AllDots(found)) Refuse(BAD_FILE_NAME, place);
    AppendLongName(found, rules.maxNameLength, nameCase, place);
    at = end;
  }
  return at;
}

bool PlatformCurrentDirectory(char drive, char* target, int capacity, int& length) {
  return platform::CurrentDirectory(drive, target, capacity, length);
}

}  // namespace

FullPath ExpandPath(GivenPath path, Wildcards wildcards, const char* place) {
  PathContext context{platform::NameRules(), platform::CurrentDrive(), PlatformCurrentDirectory};
  if (path.isTyped && context.rules.longNames)
    return ExpandPathIn(context, path.typed, wildcards, place, NameCase::AsGiven);
  return ExpandPathIn(context, path.text, wildcards, place);
}

// Writes the root, then the current directory for a relative name, then each name in turn, with ..
// taking the last one off again. With \MAIL current on C:, ..\reply.msg grows as C:, C:\MAIL, C:
// and C:\REPLY.MSG.
FullPath ExpandPathIn(const PathContext& context, Text name, Wildcards wildcards, const char* place,
                      NameCase nameCase) {
  const platform::FileNameRules& rules = context.rules;
  int at = 0;
  char drive = context.currentDrive;
  // A share, typed as \\SERVER\SHARE or in the host's long form \\?\UNC\SERVER\SHARE;
  // the long form of a drive, \\?\C:\, is the drive.
  bool share = false;
  if (rules.networkShares) {
    if (StartsWith(name, "\\\\?\\UNC\\")) {
      share = true;
      at = 8;
    } else if (StartsWith(name, "\\\\?\\")) {
      at = 4;
      // The separator after the colon is required, so a path in this form is not taken as relative
      // to a current directory.
      bool driveFollows = name.length > 6 && IsLetter(name.data[4]) && name.data[5] == ':' &&
                          IsSeparator(name.data[6]);
      if (!driveFollows) RaiseFailure(BAD_FILE_NAME, place);
    } else if (name.length >= 2 && IsSeparator(name.data[0]) && IsSeparator(name.data[1])) {
      share = true;
      at = 2;
    }
  }
  if (!share && name.length >= at + 2 && name.data[at + 1] == ':' && IsLetter(name.data[at])) {
    drive = Raised(name.data[at]);
    at += 2;
  }
  // Starts behind the prefix and the drive, so their own colon and question mark are not tested.
  for (int i = at; i < name.length; ++i) {
    if (IsForbidden(name.data[i], rules.refusedCharacters)) RaiseFailure(BAD_FILE_NAME, place);
  }
  // A path that ends in a separator, in . or .., or is a root, names a directory.
  bool directory = name.length > at && IsSeparator(name.data[name.length - 1]);

  BeginGrowingText(place);
  if (share) {
    AppendToGrowingText(SEPARATOR);
    at = AppendShareRoot(name, at, rules, nameCase, place);
  } else {
    AppendToGrowingText(drive);
    AppendToGrowingText(':');
  }
  // The part that .. cannot remove: 2 bytes for C:, 14 for \\SERVER\SHARE.
  const int rootLength = GrowingTextLength();
  // A drive with nothing after it counts as relative: C: alone stands for that drive's current
  // directory.
  bool relative = !share && (at >= name.length || !IsSeparator(name.data[at]));
  if (relative) {
    int capacity = rules.maxFullPathLength + 1;
    // One byte more than the capacity, for the separator put in front of the directory.
    char* room = GrowingTextRoom(capacity + 1);
    room[0] = SEPARATOR;
    int length = 0;
    if (!context.currentDirectory(drive, room + 1, capacity, length))
      Refuse(DEVICE_UNAVAILABLE, place);
    // At the drive's root the length is 0 and the separator is not kept, since the next name
    // brings its own.
    if (length > 0) ExtendGrowingText(1 + length);
  }

  int i = at;
  while (i < name.length && IsSeparator(name.data[i])) ++i;
  while (i < name.length) {
    int start = i;
    while (i < name.length && !IsSeparator(name.data[i])) ++i;
    Name part{name.data + start, i - start};
    while (i < name.length && IsSeparator(name.data[i])) ++i;
    bool last = i >= name.length;

    bool wildcard = false;
    for (int j = 0; j < part.length; ++j) wildcard = wildcard || IsWildcard(part.bytes[j]);
    if (wildcard && (!last || wildcards == Wildcards::Refused)) Refuse(BAD_FILE_NAME, place);

    if (part == ".") {
      directory = directory || last;
      continue;
    }
    if (part == "..") {
      if (!DropLastName(rootLength)) Refuse(BAD_FILE_NAME, place);
      directory = directory || last;
      continue;
    }
    // Only three dots or more get this far, as . and .. are handled above.
    if (AllDots(part)) Refuse(BAD_FILE_NAME, place);
    if (rules.longNames) {
      AppendLongName(part, rules.maxNameLength, nameCase, place);
    } else {
      AppendShortName(part, place);
    }
  }

  // No name is left, as after C:\MAIL\.., so the root gets the separator that a name would have
  // brought.
  if (GrowingTextLength() == rootLength) {
    AppendToGrowingText(SEPARATOR);
    directory = true;
  }
  if (GrowingTextLength() > rules.maxFullPathLength) Refuse(BAD_FILE_NAME, place);

  FullPath result{};
  result.namesDirectory = directory;
  const char* bytes = GrowingTextBytes();
  // The loop ends because the text has a separator by now, from a name or from the root step
  // above. For a root the last name is empty and starts at the text's end.
  result.lastNameStart = GrowingTextLength();
  while (bytes[result.lastNameStart - 1] != SEPARATOR) --result.lastNameStart;
  for (int j = result.lastNameStart; j < GrowingTextLength(); ++j) {
    result.hasWildcard = result.hasWildcard || IsWildcard(bytes[j]);
  }
  AppendToGrowingText('\0');
  Text text = FinishGrowingText();
  // The NUL is stored for callers that pass the bytes to the host, but is not counted in the
  // length.
  result.text = Text{text.data, text.length - 1};
  return result;
}

// Both sides are raised, because a path expanded with NameCase::AsGiven keeps its small letters.
bool SameFullPath(Text a, Text b) {
  if (a.length != b.length) return false;
  for (int i = 0; i < a.length; ++i) {
    if (Raised(a.data[i]) != Raised(b.data[i])) return false;
  }
  return true;
}

}  // namespace services
