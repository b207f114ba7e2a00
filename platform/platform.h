// platform/platform.h: the primitives that the portable core stands on.
//
// Each back end (platform/<host>/) implements every function here; the build links
// exactly one. The interface is shaped after what a DOS program has: a text screen
// and a BIOS keyboard, standard input and output that may be redirected, the command
// tail, the end of a process and, for the run-time services' one trap, a way back to
// the top level. Nothing here returns a host error code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// ---- The run's start and end ----

// The reply's part of the command line, as the host keeps it: on a host whose users
// type the tail as DOS keeps it, the bytes that followed the program's name; on one
// that takes options and operands apart, its one operand (ReadCommandLine). They stay
// valid until the process ends.
struct RawBytes {
  const char* data;
  int length;
};

// A literal's bytes, its terminating NUL aside.
template <int N>
constexpr RawBytes LiteralBytes(const char (&literal)[N]) {
  return RawBytes{literal, N - 1};
}
RawBytes CommandTailBytes();

// The same tail as the host spells the names of its files: on a host whose command line
// is wider than code page 437, that line in UTF-8, where the bytes above give a letter
// that code page 437 lacks as '?'; on a host whose names are the bytes above, those
// bytes. Paths are made of these bytes; the screen shows the bytes above.
RawBytes CommandTailNameBytes();

// What the command line asks for. ByTail: the services decide it from the command tail
// (a host whose users type the tail as DOS keeps it). A host whose commands take
// options and operands apart (a Unix command line) decides it itself: Reply, with the
// one operand as the tail (none: an empty tail), Help or Version; a command line its
// users would not type (an unknown option, several operands) it refuses before the
// program starts, as such a host's commands do.
enum class CommandLineAsks : unsigned char { ByTail, Reply, Help, Version };
CommandLineAsks ReadCommandLine();

// What the help text tells that differs by host, in code page 437: the command as its
// users type it, an example path of the host's own, and the host's parts of the rows
// that close it, each ended by LF, in this order: what the host calls the run's exit
// status; what else status 2 stands for there, words that follow "2 no reply named"
// (none for nothing else); what follows the failure's number in the list of statuses,
// the host's further statuses or how its batch files read them (none for nothing); and
// where the manual is. (The sentence around them is the program's. One text, not four
// fields: the record is copied whole, and the smallest host's data segment has no room
// to spare.) And two notes of the host's own, empty where it has none: how standard
// error tells the user to convert a reply whose lines end in LF alone to the reader's
// CR LF, and the line that asks for a key before the console's window closes. And how
// the help and the version end their lines where they go to a file or a pipe, for the
// scripts that read them: as the host's text files do.
struct HostHelp {
  RawBytes command;
  RawBytes examplePath;
  RawBytes closingParts;
  RawBytes lineFeedsNote{"", 0};
  RawBytes windowClosingLine{"", 0};
  RawBytes textLineEnd{"\r\n", 2};
};
HostHelp HostHelpTexts();

// The program's own words that only standard error gives, beyond a failure's number,
// and the outcome above the key wait where the console's window closes with the run.
// A host without standard error keeps none, and no room for them: each is empty.
enum class HostWords : unsigned char {
  HeldByAnotherProgram,  // 70: a sharing or lock violation, or the file changed meanwhile
  WriteProtected,        // 70: a write-protected disk
  HiddenFile,            // 53 for a file that is there, but no plain one to replace
  SystemFile,
  NotPlainFile,
  TooFewLines,             // 62: fewer than the header's seven lines
  TooFewLinesInLineFeeds,  // the same for a reply whose lines end in LF alone
  AlreadyInLineFeeds,      // a reply personalised already whose lines end in LF alone
  NoMessageHeader,         // a reply without a header, left as it was
  Personalised,            // the outcomes
  AlreadyPersonalised,
};
RawBytes HostWordsFor(HostWords which);

// Removes every provisional file still there (the file it was to replace stays as it
// was), puts back every host setting that the start of the run took over (terminal or
// console modes, break and critical-error handling) and ends the process with
// `status`, the run's outcome (0 personalised or already personalised, help or the
// version; 1 no message header; 2 no reply named or a command line the host's users
// would not type; else the failure's number), on every host: a batch file must not
// read a failure as success.
[[noreturn]] void EndProcess(int status);

// ---- Memory ----

struct MemoryBlock {
  char* base;
  std::size_t size;
};
// One block for the text store, reserved once; the host may commit its pages only
// when they are first touched. A size of 0 means the host gave nothing.
MemoryBlock ReserveTextStoreMemory();

// ---- The top level ----

using TopLevelStep = void (*)();

// Calls `first`. While it runs, RestartAtTopLevel(next) abandons every frame below
// this call, with their return points, and calls `next` in their place. Returns when
// the step that was called last returns.
void RunAtTopLevel(TopLevelStep first);
[[noreturn]] void RestartAtTopLevel(TopLevelStep next);

// ---- Console channels, fixed when the run starts ----

// Whether standard input is the keyboard, and standard output the screen, as the start
// of the run found them; not changed for the run.
bool StandardInputIsConsole();
bool StandardOutputIsConsole();

// Whether a key wait takes a key from the keyboard. Not where the screen's rows go
// elsewhere (a pipe to a pager, a file) while the keyboard is a terminal that a pager
// may be reading too: the wait is then no wait, and the terminal is left alone. (A host
// that runs one program at a time always takes the key.)
bool KeyWaitsTakeKeys();

// Whether the console's window is the run's own and closes when the run ends (started
// from a desktop, or a file dropped on the program), so that the outcome can be read
// only if the run waits for a key at its end.
bool ConsoleClosesWithRun();

// Where standard error goes, as the start of the run found it: nowhere the program
// writes (a host whose callers read none), the terminal that the screen's rows are
// on, or anywhere else (a file, a pipe, another terminal, the terminal while standard
// output is not).
enum class ErrorChannel : unsigned char { None, Screen, Elsewhere };
ErrorChannel StandardErrorChannel();

// Adds bytes to standard error; an LF ends a line, as the host ends lines there. The
// bytes are ASCII but for names, spelt as CommandTailNameBytes spells them; what the
// channel cannot show of a name (a control, a byte that is no letter) goes out as '?'.
// A failed write is lost without a report.
void WriteStandardError(const char* bytes, int count);

// ---- The text screen; rows and columns count from 1 ----

struct ScreenSize {
  int columns;  // W
  int rows;     // R; the text area is rows 1 to R-1
};
// The screen's size now; at least 1 column and 2 rows.
ScreenSize CurrentScreenSize();

// Paints the screen again from what the program has shown, where something befell it
// meanwhile (a stop and a continue, a change of its size); nothing otherwise, and
// nothing on a host where nothing can. Called before each printed item.
void BringScreenUpToDate();

struct ScreenPosition {
  int row;
  int column;
};
// Where the visible cursor stands now.
ScreenPosition ReadScreenCursor();

// Shows the code page 437 character in the cell, in the screen's plain colours (light
// grey on black; a terminal's own).
void PutScreenCell(int row, int column, unsigned char character);

// Shows the cursor. A column of W+1 is the pending wrap: the cursor shows in column
// W, and the host may end that line before it hands the screen back.
void PlaceScreenCursor(int row, int column);

// Rows 2 to R-1 move up one row, row 1 is lost and row R-1 becomes blank.
void ScrollTextAreaUp();

// Blanks every row of the screen, row R included, and never writes to a redirected
// standard output; the cursor goes to row 1, column 1.
void ClearWholeScreen();

// Sounds the console's bell; nothing where it has none.
void SoundBell();

// ---- Names on the screen, as the host spells them ----

// One letter of a name spelt as CommandTailNameBytes spells names, and how it is shown.
struct NameLetter {
  int length;               // bytes of the name it takes, at least 1
  int columns;              // cells it takes on the screen: 1, or 2 for a wide letter
  unsigned char character;  // the code page 437 character that stands for it: ASCII as
                            // it is, '?' for what is no printable text or what the code
                            // page lacks
  std::uint32_t letter;     // the letter the screen shows in its place (Unicode); 0:
                            // the screen shows `character`
  bool outputAsSpelt;       // redirected output carries the name's own bytes of it, not
                            // `character`
};
// The letter that begins `bytes` (at least one byte).
NameLetter NextNameLetter(const char* bytes, int length);

// Shows a letter that NextNameLetter gave in the cell and, for a wide one (`columns`
// 2), in the cell after it, in the screen's plain colours.
void PutScreenLetter(int row, int column, std::uint32_t letter, int columns);

// ---- The keyboard ----

// A key as the PC BIOS reports it: a character, or character 0 and the key's scan
// code for a key that yields no character.
struct PcKey {
  unsigned char character;
  unsigned char scanCode;
};

enum class KeyboardResult { NoKey, Key, InputEnded };

// What a key is taken for: a key wait of a screen, where every key is the program's
// (on a host with signals, the interrupt and quit keys too), or the keyboard read as
// a file (the device KYBD:), where the host's interrupt and quit keys keep their
// meaning so that a reading without end can be stopped.
enum class KeyboardUse : unsigned char { KeyWait, DeviceInput };

// Takes one key out of the type-ahead buffer. With `wait` false it never waits (the
// personaliser does not use that: PollKey does); with `wait` true it blocks until a key
// comes. InputEnded: the keyboard is gone.
KeyboardResult ReadKeyboard(PcKey& key, bool wait, KeyboardUse use);

// Throws away every key typed so far.
void DiscardTypedKeys();

// Returns after the time; keys typed meanwhile stay typed.
void PauseMilliseconds(int milliseconds);

// ---- Redirected standard input and output ----

// The next byte of standard input (0 to 255), or -1 when none is left.
int ReadStandardInputByte();

// Adds bytes to standard output. A failed or short write is lost without a report.
void WriteStandardOutput(const char* bytes, int count);

// ---- Files: conditions ----

// What the host reports when a file operation does not succeed, in DOS's terms. The
// services turn a condition into an ErrorNumber, one table per operation.
enum class FileCondition : unsigned char {
  None,
  // Refusals of the call itself.
  FileNotFound,      // the last name does not exist
  PathNotFound,      // a directory of the path does not exist
  InvalidDrive,      // no such drive
  NoFreeHandle,      // too many open files
  AccessDenied,      // permissions, a directory where a file is needed, a read-only file
  SharingViolation,  // another holder of the file does not share it
  LockViolation,     // a region is locked by another holder
  DirectoryFull,     // a creation finds no room for one more entry
  DiskFull,          // found only after the bytes were taken (when flushing to the disk)
  NoMoreFiles,       // a directory search found nothing (more)
  NotEnoughMemory,
  InvalidName,  // the host cannot take the name (too long, a byte it refuses)
  OtherRefusal,
  // Device failures: what DOS reports through its critical-error path.
  WriteProtected,
  UnknownUnit,
  DriveNotReady,
  UnknownMedia,
  WriteFault,
  OutOfPaper,
  DeviceFailure,  // data, seek, sector, read or general failure
};

// ---- Drives, directories and names ----

struct FileNameRules {
  bool longNames;              // names as the host keeps them; otherwise eight-plus-three
  int maxFullPathLength;       // of a full path, drive included
  int maxNameLength;           // of one name in a path
  bool networkShares = false;  // \\SERVER\SHARE stands where a drive does
  // What no name may hold besides the bytes below 20h and the wildcards; a colon
  // right after the drive letter is the drive's. DOS's set unless the host says less.
  const char* refusedCharacters = "\"+,:;<=>[]|";
};
// The rules of the host's names, the same for the whole run.
FileNameRules NameRules();

// The current drive's letter, A to Z.
char CurrentDrive();

// The drive's current directory without drive and leading separator ("" at the root),
// names separated by a backslash. False when the drive has none (it does not exist), or
// when the directory takes more than `capacity` bytes.
bool CurrentDirectory(char drive, char* target, int capacity, int& length);

// ---- Open files ----
//
// A path is always a full path as the services make it: a drive, a colon and names
// separated by backslashes ("C:\MAIL\REPLY.MSG"), or on a host with network shares the
// share in place of the drive ("\\SERVER\SHARE\REPLY.MSG"), ended by NUL. Its letters
// are raised to capitals, except on a host with long names where the path came from the
// command line: its names then keep the case they were typed in, so that a host whose
// names tell case apart can look for that spelling first, and are spelt in the bytes of
// CommandTailNameBytes.

using FileHandle = int;
enum class OpenMode : unsigned char { Read, Write };

// The bytes of one transfer to or from a file: as the host's own programs move them, or
// more where a provisional file hides every partial state and only the speed can tell.
// The build of each back end gives it (RIVETON_FILE_TRANSFER_BYTES).
inline constexpr int FILE_TRANSFER_BYTES = RIVETON_FILE_TRANSFER_BYTES;

// Opens an existing file, the position at its start. Reading shares the file with
// other readers, writing with nobody; a directory, and for writing a read-only file,
// is AccessDenied. A plain file read is held for the run from its opening on, CloseFile
// or not, until it is replaced or the run ends: another run of the program that opens
// it meets SharingViolation where the host grants the hold's lock, a writer of this
// run's own does not. A host may hold less (fewer files at once, a hold that this run's
// writer ends, none where one program runs at a time), and may also refuse a file to
// read, SharingViolation, that another program has open or locked, so that nothing
// stands in the way of its replacement. The personaliser opens files to read only:
// OpenForOutput writes.
FileCondition OpenFile(const char* path, OpenMode mode, FileHandle& handle);

// Creates the file empty, with no special attributes (an existing one is cut to 0, a
// read-only one is AccessDenied). The personaliser does not use it: OpenForOutput does.
FileCondition CreateFile(const char* path, FileHandle& handle);

// Reads up to `count` bytes at the position into `target`; `got` is how many came,
// 0 at the end of the file (a device or pipe may give fewer and more later).
FileCondition ReadFile(FileHandle handle, char* target, int count, int& got);

// One write of the bytes. A full disk is no condition: `written` is then below `count`.
FileCondition WriteFile(FileHandle handle, const char* bytes, int count, int& written);

// Cuts the file at its position; a device or pipe has nothing to cut. The personaliser
// does not use it: OpenForOutput's file is cut before its first transfer.
FileCondition TruncateFile(FileHandle handle);

// Moves the position to the end of the file; a device or pipe has none to move to,
// and is left as it is.
FileCondition SeekToEnd(FileHandle handle);

// The handle is the caller's no more, whatever the result. A held file stays open for
// its hold until it is replaced or the run ends. A provisional file is ended by
// PutReplacementInPlace or DiscardReplacement, not here.
FileCondition CloseFile(FileHandle handle);

// Whether the handle is a character device (console, serial port, pipe), not a disk file.
bool IsCharacterDevice(FileHandle handle);

// ---- Replacing a file safely ----

// Starts the new file that is to replace the file the run read at `path` and holds, in
// the directory that file was read from (where a symbolic link in the path led when it
// was opened), exclusively and never through a link: without a name where the host
// allows it, else under a provisional name no other file has. Nothing else is
// replaced: where no file is, FileNotFound or PathNotFound; a file the run did not
// read, AccessDenied. The new file is removed at every end of the process that the run
// sees unless PutReplacementInPlace succeeded. A host may hold less where it knows
// less: one that keeps no record of what the run read takes the file at the path, and
// finds a missing one only when the new file is put in place; one without an exclusive
// creation makes the new file over whatever has its name.
FileCondition CreateReplacement(const char* path, FileHandle& handle);

// Gives the new file what guards the file it replaces as that stands now, flushes it
// to the disk, closes it and, in one step, gives it that file's name, provided the name
// still leads to the file the run read. A failure before that step leaves the replaced
// file as it was and nothing of the new file; a failure after it (the flush of the
// directory, where the host has one) leaves the new file in place. The handle is gone
// in every case. A host that has less to give (no protection, no way to tell what a
// name leads to, no one step from one name to the other) keeps what it can of this, and
// its back end says what.
FileCondition PutReplacementInPlace(FileHandle handle);

// Closes and removes the provisional file of a handle CreateReplacement gave; the
// replaced file stays as it was.
void DiscardReplacement(FileHandle handle);

// ---- Directories ----

// Room for the longest name the host keeps, in its own spelling, and a NUL. The build
// of each back end gives it (RIVETON_ENTRY_NAME_BYTES).
inline constexpr int ENTRY_NAME_BYTES = RIVETON_ENTRY_NAME_BYTES;

struct DirectoryEntry {
  char name[ENTRY_NAME_BYTES];  // as the host keeps it, ended by NUL
  bool ordinary;                // a plain file: not a directory, device, pipe or socket
  bool directory;
  bool readOnly;
  bool hidden;
  bool system;
};

// One search at a time: FindFirstEntry starts it in the directory at `directoryPath`
// (ended by its separator) and gives its first entry, . and .. left out; FindNextEntry
// the next. NoMoreFiles ends it. The personaliser does not use them: a name with a
// wildcard in RemoveFiles or CheckRemoveFiles does.
FileCondition FindFirstEntry(const char* directoryPath, DirectoryEntry& entry);
FileCondition FindNextEntry(DirectoryEntry& entry);

// The one entry that the path names, found by lookups alone (its directory is never
// listed): FileNotFound or PathNotFound when there is none. Ends any search.
FileCondition LookUpEntry(const char* path, DirectoryEntry& entry);

// Removes the file: AccessDenied for a directory or a read-only file. The personaliser
// does not use it: RemoveFiles does.
FileCondition DeleteFile(const char* path);

// Whether the host would let the file be removed and replaced, removing nothing, as far
// as it can tell beforehand: AccessDenied where the user may not (a directory the user
// may not change, a file whose owner a new file of this run could not have, a file or
// directory marked immutable), WriteProtected on a write-protected disk. A host that
// tells nothing before a write answers None.
FileCondition CheckDeleteAllowed(const char* path);

// ---- The clock ----

struct TimeOfDay {
  int hours;  // 0 to 23
  int minutes;
  int seconds;
  int hundredths;
};
// The local time of day now.
TimeOfDay ReadTimeOfDay();

struct CalendarDate {
  int year;
  int month;  // 1 to 12
  int day;
};
// The local date today.
CalendarDate ReadDate();

}  // namespace platform

// The portable program's entry, defined by the core and called by the back end's
// start-up once the host is prepared.
void RivetonMain();
