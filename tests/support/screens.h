// tests/support/screens.h: the program's screens as a user sees them.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "riveton_version.h"
#include "tests/support/error_texts.h"

namespace screens {

inline const std::vector<std::string> TITLE_ROWS = {
    "RIVETON  - Designed to Personalize your Offline Mail Replies",
    "",
    "RIVETON " RIVETON_VERSION_TEXT " Free software for offline mail readers.",
    "Use it, copy it and share it freely; it comes with no warranty.",
};

inline std::vector<std::string> UsageRows() {
  std::vector<std::string> rows = TITLE_ROWS;
  for (const char* row : {"", "", " No Command Line options Found.", "", "", " SYNTAX:", "",
                          "RIVETON [FULL PATH TO REPLY.MSG FILE]",
                          "  Example:", "RIVETON C:\\SLMR\\MR$WORK\\REPLY.MSG", "", "",
                          "Press Any Key To Continue..."}) {
    rows.push_back(row);
  }
  return rows;
}

// The rows of `text`, each as long as fits in `columns`, broken at blanks.
inline std::vector<std::string> BrokenBetweenWords(const std::string& text, std::size_t columns) {
  std::vector<std::string> rows(1);
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t blank = std::min(text.find(' ', from), text.size());
    std::string word = text.substr(from, blank - from);
    if (rows.back().empty()) {
      rows.back() = word;
    } else if (rows.back().size() + 1 + word.size() <= columns) {
      rows.back() += " " + word;
    } else {
      rows.push_back(word);
    }
    from = blank + 1;
  }
  return rows;
}

// What the help tells of a host: the command, an example path, what the host calls the
// exit status, what else 2 stands for there and what follows the failure's number in the
// list (empty for nothing), and where the manual is.
struct HelpHost {
  std::string command;
  std::string example;
  std::string statusName;
  std::string noReplyNamedAlso;
  std::string statusesAfter;
  std::string manual;
};

enum class Host { Linux, Windows, Dos };
inline HelpHost HelpHostOf(Host host) {
  switch (host) {
    case Host::Linux:
      return {"riveton",        "~/qwk/work/REPLY.MSG",
              "Exit status",    "or a bad command line",
              "128+N signal N", "man riveton (in a build folder: man -l riveton.1)"};
    case Host::Windows:
      return {"RIVETON",       "C:\\QWK\\WORK\\REPLY.MSG",
              "Exit status",   "",
              "as ERRORLEVEL", "README.TXT, beside RIVETON.EXE in the Windows zip"};
    case Host::Dos:
      break;
  }
  return {"RIVETON",    "C:\\QWK\\WORK\\REPLY.MSG",
          "Errorlevel", "",
          "",           "RIVETON.DOC, beside RIVETON.COM (FreeDOS: %DOSDIR%\\DOC\\RIVETON)"};
}

// The help text: the title rows, what the program does, the host's usage, and the exit
// statuses in one sentence, broken between words within 76 columns.
inline std::vector<std::string> HelpRows(const HelpHost& host) {
  std::vector<std::string> rows = TITLE_ROWS;
  for (const char* row :
       {"", "RIVETON personalises an offline mail reader's reply file: the header of the",
        "message answered becomes lines that name it, and the reply text is framed.", ""}) {
    rows.push_back(row);
  }
  rows.push_back("Usage:    " + host.command + " [FULL PATH TO REPLY.MSG FILE]");
  rows.push_back("Example:  " + host.command + " " + host.example);
  rows.push_back("Also:     --help (-h, /?) shows this text, --version (-V) the version.");
  rows.push_back("");
  std::string statuses = host.statusName +
                         ": 0 personalised (or already), 1 no message header (the reply is left "
                         "as it was), 2 no reply named";
  if (!host.noReplyNamedAlso.empty()) statuses += " " + host.noReplyNamedAlso;
  statuses += ", else the failure line's number (53 no such file, 61 disk full, ...)";
  if (!host.statusesAfter.empty()) statuses += ", " + host.statusesAfter;
  for (const std::string& row : BrokenBetweenWords(statuses + ".", 76)) rows.push_back(row);
  rows.push_back("Manual:   " + host.manual);
  return rows;
}
inline std::vector<std::string> HelpRows(Host host) {
  return HelpRows(HelpHostOf(host));
}

// The missing-header screen from its first row, for a path shown (in capitals) on the
// row of its words: the words, the path and "!!" on row 3, then the advice and the key
// wait.
inline const std::string NO_HEADER_START = "THERE IS NO MESSAGE HEADER IN FILE ";
inline std::vector<std::string> MissingHeaderRows(const std::string& pathShown) {
  return {"",
          "",
          NO_HEADER_START + pathShown + "!!",
          " Unable to Process Message.",
          "",
          "Change your SLMR Replies option to include message header in replies.",
          "",
          "",
          "Press Any Key to Quit..."};
}

// What a request for the version prints.
inline const std::vector<std::string> VERSION_ROWS = {
    "RIVETON " RIVETON_VERSION_TEXT,
    "Copyright (c) 2026 the RIVETON developers. MIT (Expat) licence.",
};

inline std::vector<std::string> BannerRows() {
  std::vector<std::string> rows = TITLE_ROWS;
  for (const char* row : {"", "", " Working...", "", ""}) rows.push_back(row);
  return rows;
}

// The failure line of a number: the program's own ("RIVETON unable to Continue.  " and
// the reason) for the numbers that have one, the generic one for every other number.
// The one statement of them for every test.
inline const std::string OWN_FAILURE_START = "RIVETON unable to Continue.  ";
inline constexpr std::pair<int, const char*> OWN_FAILURE_REASONS[] = {
    {7, "Insufficient memory."}, {53, "Cannot find file containing Reply text."},
    {57, "Device I/O error."},   {61, "Disk Full."},
    {71, "Disk Not ready."},     {75, "Path/File access error."},
    {76, "Path Not Found."}};
inline const std::string GENERIC_FAILURE_START = "RIVETON run-time services v1.0: error number  ";
inline std::string FailureLine(int number) {
  for (const auto& [known, reason] : OWN_FAILURE_REASONS) {
    if (known == number) return OWN_FAILURE_START + reason;
  }
  return GENERIC_FAILURE_START + std::to_string(number) + "  occurred.";
}

// Whether the output holds a failure line, of any number.
inline bool ShowsAFailureLine(const std::string& output) {
  return output.find(OWN_FAILURE_START) != std::string::npos ||
         output.find(GENERIC_FAILURE_START) != std::string::npos;
}

// The line in the failure line's place for a reply personalised already.
inline const std::string ALREADY_PERSONALISED = "Already personalised; the reply is left as it is.";

// The exit status a run's output stands for on a host with a shell: the number of
// its last failure line, 1 after the missing-header screen, 2 after the usage screen,
// else 0 (a personalised reply, one personalised already, help, the version).
inline int StatusShownBy(const std::string& output) {
  std::size_t at = output.rfind(GENERIC_FAILURE_START);
  if (at != std::string::npos) return std::stoi(output.substr(at + GENERIC_FAILURE_START.size()));
  at = output.rfind(OWN_FAILURE_START);
  if (at != std::string::npos) {
    for (const auto& [number, reason] : OWN_FAILURE_REASONS) {
      if (output.compare(at + OWN_FAILURE_START.size(), std::string(reason).size(), reason) == 0)
        return number;
    }
  }
  if (output.find(NO_HEADER_START) != std::string::npos) return 1;
  if (output.find(" No Command Line options Found.") != std::string::npos) return 2;
  return 0;
}

// What standard error says of a failure where the number's own text would mislead.
inline const std::string HELD_BY_ANOTHER_PROGRAM =
    "Another program holds the file, or changed it meanwhile";
inline const std::string WRITE_PROTECTED = "The disk is write-protected";
inline const std::string HIDDEN_FILE = "A hidden file, left alone";
inline const std::string SYSTEM_FILE = "A system file, left alone";
inline const std::string NOT_PLAIN_FILE = "Not a plain file, left alone";
inline const std::string TOO_FEW_LINES = "Fewer than seven lines, too few for a message header";
// The Linux program's, for a reply whose lines end in LF alone: too short, or personalised
// already.
inline const std::string LINE_FEEDS_HINT =
    "its lines end in LF alone, the reader's in CR LF; convert it with unix2dos, or sed -i "
    "'s/$/\\r/'";
inline const std::string TOO_FEW_LINES_IN_LINE_FEEDS =
    "Fewer than seven lines, as " + LINE_FEEDS_HINT;

// The start of every line of the program's own on standard error (or the screen in its
// place), for a run on the path as given.
inline std::string ErrorLineStart(const std::string& path) {
  return "riveton: " + path + ": ";
}
// What ends the line of a failure.
inline std::string ErrorNumberText(int number) {
  return "(error " + std::to_string(number) + ")";
}

// The line standard error gets for a failure of a run on the path as given: the words of
// its number unless the cause has words of its own.
inline std::string ErrorLine(const std::string& path, int number, const std::string& words = "") {
  return ErrorLineStart(path) + (words.empty() ? support::ErrorTextOf(number) : words) + " " +
         ErrorNumberText(number);
}

// Standard error's line for a reply without a header, where it is not the screen.
inline std::string NoHeaderLine(const std::string& path) {
  return ErrorLineStart(path) + "no message header; the reply is left as it was";
}

// The line in the failure line's place, and standard error's, for a reply personalised
// already whose lines end in LF alone.
inline const std::string ALREADY_PERSONALISED_IN_LINE_FEEDS =
    "Already personalised; its lines end in LF alone: convert them with unix2dos.";
inline std::string AlreadyInLineFeedsLine(const std::string& path) {
  return ErrorLineStart(path) + "already personalised, but " + LINE_FEEDS_HINT;
}

// What became of the reply, above the key wait where the console's window closes with
// the run.
inline std::string OutcomeLine(const std::string& path, bool personalisedAlready) {
  return ErrorLineStart(path) + (personalisedAlready ? "already personalised" : "personalised");
}

// The rows as redirected output carries them: each ended by CR LF.
inline std::string AsRedirectedOutput(const std::vector<std::string>& rows) {
  std::string bytes;
  for (const std::string& row : rows) bytes += row + "\r\n";
  return bytes;
}

// The rows as Linux's text files carry them, each ended by LF: the help and the version
// written to a file or a pipe there.
inline std::string AsLinuxText(const std::vector<std::string>& rows) {
  std::string bytes;
  for (const std::string& row : rows) bytes += row + "\n";
  return bytes;
}

}  // namespace screens
