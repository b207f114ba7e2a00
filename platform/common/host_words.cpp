// platform/common/host_words.cpp: the words standard error gives, for the hosts that
// have one (Linux and Windows).
#include "platform/platform.h"

namespace platform {

// Turns a HostWords value into fixed English words, for a refused file, a reply too short or
// without a header, or the outcome of a run. A single switch picks a literal; nothing is formatted
// and no state is kept, so a value gives the same words at each call.
RawBytes HostWordsFor(HostWords which) {
  switch (which) {
    case HostWords::HeldByAnotherProgram:
      return LiteralBytes("Another program holds the file, or changed it meanwhile");
    case HostWords::WriteProtected:
      return LiteralBytes("The disk is write-protected");
    case HostWords::HiddenFile:
      return LiteralBytes("A hidden file, left alone");
    case HostWords::SystemFile:
      return LiteralBytes("A system file, left alone");
    case HostWords::NotPlainFile:
      return LiteralBytes("Not a plain file, left alone");
    case HostWords::TooFewLines:
      return LiteralBytes("Fewer than seven lines, too few for a message header");
    // The semicolon and blank at the end leave the sentence open for words put after it.
    case HostWords::TooFewLinesInLineFeeds:
      return LiteralBytes(
          "Fewer than seven lines, as its lines end in LF alone, the reader's in CR LF; ");
    case HostWords::AlreadyInLineFeeds:
      return LiteralBytes(
          "already personalised, but its lines end in LF alone, the reader's in CR LF; ");
    case HostWords::NoMessageHeader:
      return LiteralBytes("no message header; the reply is left as it was");
    case HostWords::Personalised:
      return LiteralBytes("personalised");
    case HostWords::AlreadyPersonalised:
      return LiteralBytes("already personalised");
  }
  // Reached only by a value that none of the cases names. The switch has no default, so a compiler
  // that checks for it can warn of an enumerator left out.
  return LiteralBytes("");
}

}  // namespace platform
