// services/file_removal.cpp: the files a name or pattern matches, checked and removed,
// or only checked.
#include "services/file_removal.h"

#include "platform/platform.h"
#include "services/failure.h"
#include "services/file_conditions.h"
#include "services/file_table.h"
#include "services/path_expansion.h"
#include "services/text_store.h"

namespace services {
namespace {

using platform::FileCondition;

int LengthOf(const char* name) {
  int length = 0;
  while (name[length] != 0) ++length;
  return length;
}

// The eleven characters of a name as DOS compares it: eight for the base, three for
// the extension, blank-padded; in a pattern * fills the rest of its part with ?.
void ElevenCharacterForm(const char* name, int length, char form[11]) {
  // Blanks stand for the places a name does not fill. The pattern RE*.T? becomes RE, six ?, T, ?
  // and one blank, so it accepts RE.TX and RE12.T but not RE.TXT.
  for (int i = 0; i < 11; ++i) form[i] = ' ';
  int i = 0;
  // Characters past the eighth are dropped, yet the loop runs on to the dot so that i ends where
  // the extension begins. After a * the base is already full and the rest of it is ignored.
  for (int at = 0; i < length && name[i] != '.'; ++i) {
    if (name[i] == '*') {
      while (at < 8) form[at++] = '?';
    } else if (at < 8) {
      form[at++] = Raised(name[i]);
    }
  }
  // Without a dot the extension stays blank, so the pattern * accepts README but not README.TXT.
  if (i < length && name[i] == '.') ++i;
  for (int at = 8; i < length; ++i) {
    if (name[i] == '*') {
      while (at < 11) form[at++] = '?';
    } else if (at < 11 && name[i] != '.') {
      form[at++] = Raised(name[i]);
    }
  }
}

bool ShortNameMatches(Text pattern, const char* name) {
  char wanted[11];
  char found[11];
  ElevenCharacterForm(pattern.data, pattern.length, wanted);
  ElevenCharacterForm(name, LengthOf(name), found);
  for (int i = 0; i < 11; ++i) {
    // Only a ? in the pattern is wild, and it also accepts a blank, that is, a place the name does
    // not fill.
    if (wanted[i] != '?' && wanted[i] != found[i]) return false;
  }
  return true;
}

// Walks both texts once and goes back only to the last *. For A*BC on ABBC the run is first empty,
// B fits, C fails on the second B; the run then grows to one character and BC fits the rest.
bool LongNameMatches(Text pattern, const char* name) {
  int length = LengthOf(name);
  int p = 0;
  int n = 0;
  int starAt = -1;  // the last * seen, and where in the name its run ends now
  int runEnd = 0;
  while (n < length) {
    if (p < pattern.length &&
        (pattern.data[p] == '?' || Raised(pattern.data[p]) == Raised(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.length && pattern.data[p] == '*') {
      starAt = p++;
      runEnd = n;
    } else if (starAt >= 0) {
      // Lengthens the run of the last * by one character and tries the pattern after it again.
      // Earlier stars need no second try, since the last one can take up whatever a longer run of
      // theirs would.
      p = starAt + 1;
      n = ++runEnd;
    } else {
      return false;
    }
  }
  while (p < pattern.length && pattern.data[p] == '*') ++p;
  // The name is used up here, so anything but stars left in the pattern means the name is too
  // short: A? fails on A, while A* matches.
  return p == pattern.length;
}

// The directory part of the full path with its separator, as a text ended by NUL.
Text DirectoryPart(const FullPath& fullPath) {
  char* bytes = StoreReserve(fullPath.lastNameStart + 1);
  __builtin_memcpy(bytes, fullPath.text.data, static_cast<std::size_t>(fullPath.lastNameStart));
  bytes[fullPath.lastNameStart] = 0;
  return Text{bytes, fullPath.lastNameStart};
}

Text MatchPath(Text directory, const char* name) {
  int nameLength = LengthOf(name);
  char* bytes = StoreReserve(directory.length + nameLength + 1);
  __builtin_memcpy(bytes, directory.data, static_cast<std::size_t>(directory.length));
  __builtin_memcpy(bytes + directory.length, name, static_cast<std::size_t>(nameLength) + 1);
  return Text{bytes, directory.length + nameLength};
}

enum class Removal : unsigned char { Remove, CheckOnly };

// The checks on one file the name matches, then its removal or the host's word on it.
void RemoveMatch(const platform::DirectoryEntry& entry, Text path, Removal removal,
                 const char* place) {
  // Tested before the read-only mark, so a file that is both open and read-only gives 55, not 75.
  if (FindFileEntryForPath(path) != nullptr) RaiseFailure(FILE_ALREADY_OPEN, place);
  if (entry.readOnly) RaiseFailure(PATH_FILE_ACCESS_ERROR, place);
  FileCondition refusal = removal == Removal::Remove ? platform::DeleteFile(path.data)
                                                     : platform::CheckDeleteAllowed(path.data);
  if (refusal != FileCondition::None)
    RaiseFileFailure(FileOperation::Removing, refusal, false, place);
}

// The read-only mark is left out on purpose of the match: such a file must reach RemoveMatch and
// be refused there, not be passed over in silence.
bool Matchable(const platform::DirectoryEntry& entry) {
  return entry.ordinary && !entry.directory && !entry.hidden && !entry.system;
}

// Why a file that is there matches no removal: 53 all the same, as DOS finds none.
FailureCause UnmatchableCause(const platform::DirectoryEntry& entry) {
  if (!entry.ordinary || entry.directory) return FailureCause::NotPlainFile;
  return entry.hidden ? FailureCause::HiddenFile : FailureCause::SystemFile;
}

void ForEachMatch(GivenPath name, Removal removal, const char* place) {
  FullPath fullPath = ExpandPath(name, Wildcards::AllowedInLastName, place);
  platform::DirectoryEntry entry{};

  // A name without wildcards is that one file, looked up, never searched for.
  if (!fullPath.hasWildcard) {
    FileCondition condition = platform::LookUpEntry(fullPath.text.data, entry);
    if (condition == FileCondition::FileNotFound || condition == FileCondition::PathNotFound ||
        condition == FileCondition::NoMoreFiles) {
      RaiseFailure(FILE_NOT_FOUND, place);
    }
    if (condition != FileCondition::None)
      RaiseFileFailure(FileOperation::Searching, condition, false, place);
    if (!Matchable(entry)) RaiseFailure(FILE_NOT_FOUND, UnmatchableCause(entry), place);
    RemoveMatch(entry, fullPath.text, removal, place);
    return;
  }

  Text directory = DirectoryPart(fullPath);
  Text pattern{fullPath.text.data + fullPath.lastNameStart,
               fullPath.text.length - fullPath.lastNameStart};
  bool longNames = platform::NameRules().longNames;
  bool matched = false;
  FileCondition condition = platform::FindFirstEntry(directory.data, entry);
  for (; condition == FileCondition::None; condition = platform::FindNextEntry(entry)) {
    if (!Matchable(entry) || !NameMatches(pattern, entry.name, longNames)) continue;
    matched = true;
    RemoveMatch(entry, MatchPath(directory, entry.name), removal, place);
  }
  if (condition != FileCondition::NoMoreFiles)
    RaiseFileFailure(FileOperation::Searching, condition, false, place);
  if (!matched) RaiseFailure(FILE_NOT_FOUND, place);
}

}  // namespace

bool NameMatches(Text pattern, const char* name, bool longNames) {
  return longNames ? LongNameMatches(pattern, name) : ShortNameMatches(pattern, name);
}

void RemoveFiles(GivenPath name) {
  ForEachMatch(name, Removal::Remove, "RemoveFiles");
}

void CheckRemoveFiles(GivenPath name) {
  ForEachMatch(name, Removal::CheckOnly, "RemoveFiles");
}

}  // namespace services
