// platform/posix/host.cpp: the process on Linux: start-up, the command line,
// memory for the text store, the top-level jump, signals and the end.
#include <setjmp.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/arguments.h"
#include "platform/posix/console.h"
#include "platform/posix/ending_signals.h"
#include "platform/posix/host.h"
#include "platform/posix/room_hooks.h"

namespace platform::posix {
namespace {

// Large enough for any reply a person writes; pages are committed only when used.
constexpr std::size_t TEXT_STORE_BYTES = std::size_t{256} << 20;
constexpr std::size_t SMALLEST_TEXT_STORE_BYTES = std::size_t{1} << 20;
constexpr uintptr_t LARGE_PAGE_BYTES = uintptr_t{2} << 20;

// The text store; whether its part past the first pages has been given large pages;
// how much of it has been made ready.
struct TextStoreMemory {
  uintptr_t start = 0;
  std::size_t size = 0;
  bool largePages = false;
  std::size_t ready = 0;
};
// What the start found: the command line and the text store's memory.
struct StartFound {
  ParsedCommandLine commandLine;
  TextStoreMemory textStore;
};
StartFound found;

constexpr std::size_t PAGE_BYTES = 4096;
constexpr long long READY_FILE_BYTES = 64 * 1024;
// Made ready at most: a reply far longer, or a file that is no reply at all, fills the
// store as far as it goes, a page or a large page at a time.
constexpr std::size_t MOST_READY_BYTES = std::size_t{8} << 20;
constexpr long long LONG_FILE_BYTES = 512 * 1024;

}  // namespace

// A file read fills the store with its lines and their list: about half as much again
// as its size. For a file of some length that much of the store is made ready in one
// call rather than a fault a page. A long file fills it past its first pages: from
// there on large pages, a fault each 2 MiB instead of each 4 KiB. A short one never
// gets there, and never pays for clearing a large page. Speed-critical: its gain and its
// cost at the peak are in doc/SPEED.md's table; benchmark any change with bench/compare.
void PrepareForReading(long long size) {
  TextStoreMemory& store = found.textStore;
  if (store.size == 0 || size < READY_FILE_BYTES) return;
  uintptr_t end = store.start + store.size;
  if (size >= LONG_FILE_BYTES && !store.largePages) {
    store.largePages = true;
    uintptr_t large = (store.start + 2 * LARGE_PAGE_BYTES - 1) & ~(LARGE_PAGE_BYTES - 1);
    if (large < end) madvise(reinterpret_cast<void*>(large), end - large, MADV_HUGEPAGE);
  }
  unsigned long long wanted = static_cast<unsigned long long>(size) / 2 * 3;
  if (wanted > MOST_READY_BYTES) wanted = MOST_READY_BYTES;
  if (wanted > store.size) wanted = store.size;
  std::size_t ready = (static_cast<std::size_t>(wanted) + PAGE_BYTES - 1) & ~(PAGE_BYTES - 1);
  // A host without the call faults the pages in as they are used.
  if (ready <= store.ready) return;
  madvise(reinterpret_cast<void*>(store.start + store.ready), ready - store.ready,
          MADV_POPULATE_WRITE);
  store.ready = ready;
}

void ShowPendingOutput() {
  FlushStandardOutput();
}

namespace {

// The step to take at the top level, and where that is.
struct TopLevel {
  TopLevelStep volatile next = nullptr;
  jmp_buf where{};
};
TopLevel topLevel;

// ---- Signals ----

struct sigaction previousFaultActions[sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0]];

// Any signal that would end the process ends the run with the reply as it was and the
// terminal put back, and then the process dies by the same signal, so that the shell
// that started it sees what ended it (128 + the signal's number). A fault of the
// program's own (the host's report of a bad access, an abort) still ends as that
// fault, with a core or a sanitizer's report, after the same cleaning up; a fault
// signal that another process sends is dropped where the run was started with it
// ignored.
void OnEndingSignal(int signalNumber, siginfo_t* information, void*) {
  int fault = FaultSignalIndex(signalNumber);
  bool ownFault = fault >= 0 && (information->si_code > 0 ||
                                 (signalNumber == SIGABRT && information->si_pid == getpid()));
  if (fault >= 0 && !ownFault && previousFaultActions[fault].sa_handler == SIG_IGN) return;
  if (fault >= 0 && !ownFault && KeepIfHeldBack(signalNumber)) return;
  RemoveProvisionalFilesFromSignal();
  RestoreTerminalFromSignal();
  if (ownFault) {
    sigaction(signalNumber, &previousFaultActions[fault], nullptr);
    // A fault comes again as the instruction is retried; an abort is raised again.
    if (information->si_code <= 0) raise(signalNumber);
    return;
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  raise(signalNumber);  // pending while this handler blocks it
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + signalNumber);  // not reached: the default action ends the process
}

void OnStopSignal(int) {
  RestoreTerminalFromSignal();
  kill(getpid(), SIGSTOP);
}

void OnContinueSignal(int) {
  ResumeTerminalFromSignal();
}
void OnWindowChange(int) {
  NoteTerminalResized();
}

void Handle(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
}

void Ignore(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigaction(signalNumber, &action, nullptr);
}

// Every run: a fault removes a named provisional file and puts the terminal back (the
// other ending signals are handled once there is either: CatchEndingSignals); a closed
// pipe on standard output loses the text and the run goes on; a file-size limit shows
// as a full disk.
void InstallSignalHandlers() {
  HandleFaultSignals(OnEndingSignal, previousFaultActions);
  Ignore(SIGPIPE);
  Ignore(SIGXFSZ);
}

// Only where the terminal was taken over: a stop and a resize have to give it back or
// take it again.
void InstallTerminalSignalHandlers() {
  Handle(SIGTSTP, OnStopSignal);
  Handle(SIGCONT, OnContinueSignal);
  Handle(SIGWINCH, OnWindowChange);
}

template <int N>
void WriteError(const char (&text)[N]) {
  WriteStandardError(text, N - 1);
}

// The status of a command line refused, as of no reply named.
constexpr int BAD_COMMAND_LINE_STATUS = 2;

// What a Unix command says of a command line it does not take, before it has touched
// anything; a name in it is shown as the terminal can show it.
[[noreturn]] void RefuseCommandLine(const ParsedCommandLine& parsed) {
  NoteTerminalEncoding();
  if (parsed.refusal == Refusal::UnknownOption) {
    WriteError("riveton: unknown option '");
    WriteStandardError(parsed.option.data, parsed.option.length);
    WriteError("'\nTry 'riveton --help'.\n");
  } else {
    WriteError(
        "riveton: one reply at a time; quote a path with blanks: riveton 'My Mail/REPLY.MSG'\n");
  }
  exit(BAD_COMMAND_LINE_STATUS);
}

}  // namespace

void StartHost(int argc, char** argv) {
  found.commandLine = ParseArguments(argc, argv);
  if (found.commandLine.refusal != Refusal::None) RefuseCommandLine(found.commandLine);
  InstallSignalHandlers();
  StartTerminal();
  if (TerminalTakenOver()) InstallTerminalSignalHandlers();
}

}  // namespace platform::posix

namespace platform {

RawBytes CommandTailBytes() {
  return posix::found.commandLine.tail;
}

RawBytes CommandTailNameBytes() {
  return CommandTailBytes();
}

CommandLineAsks ReadCommandLine() {
  return posix::found.commandLine.asks;
}

HostHelp HostHelpTexts() {
  HostHelp help{LiteralBytes("riveton"), LiteralBytes("~/qwk/work/REPLY.MSG"),
                LiteralBytes("Exit status\n"
                             "or a bad command line\n"
                             "128+N signal N\n"
                             "man riveton (in a build folder: man -l riveton.1)\n"),
                LiteralBytes("convert it with unix2dos, or sed -i 's/$/\\r/'")};
  // Linux's text ends a line in LF; a terminal whose keys are raw (its output too) needs
  // the carriage return besides.
  if (!posix::OutputIsTerminalDevice()) help.textLineEnd = LiteralBytes("\n");
  return help;
}

MemoryBlock ReserveTextStoreMemory() {
  for (std::size_t size = posix::TEXT_STORE_BYTES; size >= posix::SMALLEST_TEXT_STORE_BYTES;
       size /= 2) {
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) continue;
    posix::found.textStore =
        posix::TextStoreMemory{reinterpret_cast<uintptr_t>(block), size, false, 0};
    return MemoryBlock{static_cast<char*>(block), size};
  }
  return MemoryBlock{nullptr, 0};
}

void RunAtTopLevel(TopLevelStep first) {
  posix::topLevel.next = first;
  setjmp(posix::topLevel.where);
  posix::topLevel.next();
}

void RestartAtTopLevel(TopLevelStep next) {
  posix::topLevel.next = next;
  longjmp(posix::topLevel.where, 1);
}

void EndProcess(int status) {
  posix::RemoveProvisionalFiles();
  posix::RestoreTerminal();
  exit(status);
}

}  // namespace platform
