// fuzz/path_expansion_fuzzer.cpp: any name, in either name form, becomes a well-formed
// full path or fails with 64 or 68.
#include <cstdint>
#include <string>

#include "services/path_expansion.h"
#include "tests/support/fake_platform.h"
#include "tests/support/path_contexts.h"
#include "tests/support/service_run.h"

namespace {

bool IsWildcard(char c) {
  return c == '*' || c == '?';
}

// The shape every full path has.
bool WellFormed(const std::string& path, const services::FullPath& full, bool longNames,
                int longest) {
  // The shortest full path is a root such as C:\, three characters with a capital drive letter.
  if (path.size() < 3 || path[0] < 'A' || path[0] > 'Z' || path[1] != ':' || path[2] != '\\')
    return false;
  if (static_cast<int>(path.size()) > longest) return false;
  if (full.text.data[full.text.length] != '\0') return false;
  if (full.lastNameStart < 3 || full.lastNameStart > static_cast<int>(path.size()) ||
      path[full.lastNameStart - 1] != '\\')
    return false;
  if (path.find('\\', static_cast<std::size_t>(full.lastNameStart)) != std::string::npos)
    return false;
  if (path.size() > 3 && path.back() == '\\') return false;
  bool wildcard = false;
  // The bound includes path.size() so that the root gets one pass with an empty name, the only
  // place where one is allowed. After the last name, at becomes size + 1 and the loop ends.
  for (std::size_t at = 3; at <= path.size();) {
    std::size_t end = path.find('\\', at);
    if (end == std::string::npos) end = path.size();
    std::string name = path.substr(at, end - at);
    if (path.size() > 3 && name.empty()) return false;
    if (name == "." || name == "..") return false;
    bool last = end == path.size();
    for (char c : name) {
      if (IsWildcard(c)) {
        // A wildcard may stand in the last name only, never in a directory.
        if (!last) return false;
        wildcard = true;
      }
    }
    // Short names have at most eight characters, then optionally one dot and up to three more,
    // with no small letters. README.TXT passes: its dot is at 6, and 10 - 6 - 1 leaves 3.
    if (!longNames) {
      if (!name.empty() && name[0] == '.') return false;
      std::size_t dot = name.find('.');
      if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return false;
      std::size_t base = dot == std::string::npos ? name.size() : dot;
      if (base > 8 || (dot != std::string::npos && name.size() - dot - 1 > 3)) return false;
      for (char c : name) {
        if (c >= 'a' && c <= 'z') return false;
      }
    }
    at = end + 1;
  }
  // The flag must agree both ways: set when the path has a wildcard, clear when it has none.
  return wildcard == full.hasWildcard;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Bit 0 of the first byte picks the name form and bit 1 whether wildcards are allowed; the rest
  // is the name, which is empty for an input of one byte.
  bool longNames = (data[0] & 1) != 0;
  services::Wildcards wildcards =
      (data[0] & 2) != 0 ? services::Wildcards::AllowedInLastName : services::Wildcards::Refused;
  std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
  const services::PathContext& context = longNames ? support::LONG_PATHS : support::DOS_PATHS;
  fake::ResetHost();
  // Starts true because an expansion that fails yields no path to judge; such a run is checked by
  // its failure number alone.
  bool formed = true;
  support::ServiceRun run = support::RunServices([&] {
    services::FullPath full =
        services::ExpandPathIn(context, support::AsText(name), wildcards, "Fuzz");
    std::string path = support::AsString(full.text);
    formed = WellFormed(path, full, longNames, context.rules.maxFullPathLength);
    // With wildcards refused, a name that has one must fail rather than come back as a path.
    if (wildcards == services::Wildcards::Refused && full.hasWildcard) formed = false;
  });
  if (!formed) __builtin_trap();
  if (run.failure != 0 && run.failure != 64 && run.failure != 68) __builtin_trap();
  return 0;
}
