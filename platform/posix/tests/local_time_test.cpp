// The local time read from a zone file against the C library's, zone by zone of the
// system's time zone files; and the zones and files left to the C library.
#include "platform/posix/local_time.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using platform::posix::CivilTime;
using platform::posix::ZoneLocalTime;

const std::string ZONES = "/usr/share/zoneinfo";

bool IsZoneFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return in && std::string(magic, 4) == "TZif";
}

// The zone names under the directory, as TZ gives them; the copies under posix/ and
// right/ (leap seconds) are left out.
void CollectZones(const std::string& directory, const std::string& prefix,
                  std::vector<std::string>& names) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "posix" || name == "right") continue;
    std::string path = directory + "/" + name;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      CollectZones(path, prefix + name + "/", names);
    } else if (S_ISREG(status.st_mode) && IsZoneFile(path)) {
      names.push_back(prefix + name);
    }
  }
  closedir(listing);
  std::sort(names.begin(), names.end());
}

class InZone {
 public:
  explicit InZone(const char* value) {
    const char* previous = getenv("TZ");
    hadValue_ = previous != nullptr;
    if (hadValue_) previous_ = previous;
    if (value == nullptr) {
      unsetenv("TZ");
    } else {
      setenv("TZ", value, 1);
    }
    tzset();
  }
  ~InZone() {
    if (hadValue_) {
      setenv("TZ", previous_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool hadValue_ = false;
  std::string previous_;
};

struct Mismatch {
  bool any = false;
  std::string text;
};

// Ours against the C library's at the instant, in the zone TZ now names.
void Compare(const char* value, long long instant, Mismatch& mismatch, long long& agreed) {
  CivilTime ours{};
  if (!ZoneLocalTime(value, instant, ours)) return;  // the C library answers this one
  time_t seconds = static_cast<time_t>(instant);
  struct tm theirs {};
  localtime_r(&seconds, &theirs);
  bool same = ours.year == theirs.tm_year + 1900 && ours.month == theirs.tm_mon + 1 &&
              ours.day == theirs.tm_mday && ours.hour == theirs.tm_hour &&
              ours.minute == theirs.tm_min && ours.second == theirs.tm_sec;
  if (same) {
    ++agreed;
    return;
  }
  if (mismatch.any) return;
  mismatch.any = true;
  char text[200];
  snprintf(text, sizeof text, "%s at %lld: ours %04d-%02d-%02d %02d:%02d:%02d, C library's %s",
           value == nullptr ? "(unset)" : value, instant, ours.year, ours.month, ours.day,
           ours.hour, ours.minute, ours.second, asctime(&theirs));
  mismatch.text = text;
}

long long OffsetAt(long long instant) {
  time_t seconds = static_cast<time_t>(instant);
  struct tm fields {};
  localtime_r(&seconds, &fields);
  return fields.tm_gmtoff;
}

// Every four weeks from 1900 to 2200, each change of offset found to the second and met
// at that second, a second and an hour before and after, and some far years of the rule.
void CompareZone(const char* value, Mismatch& mismatch, long long& agreed) {
  InZone zone(value);
  constexpr long long STEP = 28 * 86400;
  const long long first = -2208988800LL;  // 1900-01-01
  const long long last = 7258118400LL;    // 2200-01-01
  long long offset = OffsetAt(first);
  for (long long at = first; at < last && !mismatch.any; at += STEP) {
    Compare(value, at, mismatch, agreed);
    long long next = OffsetAt(at + STEP);
    if (next == offset) continue;
    long long low = at;  // offset at low, changed by high
    long long high = at + STEP;
    while (high - low > 1) {
      long long middle = low + (high - low) / 2;
      (OffsetAt(middle) == offset ? low : high) = middle;
    }
    for (long long near : {high - 3601, high - 1, high, high + 1, high + 3599})
      Compare(value, near, mismatch, agreed);
    offset = next;
  }
  for (long long far : {12622780800LL, 32503680000LL, 32519318400LL})  // 2370, 3000, July 3000
    Compare(value, far, mismatch, agreed);
}

TEST(LocalTime, AgreesWithTheCLibraryInEveryZoneOfTheSystem) {
  std::vector<std::string> names;
  CollectZones(ZONES, "", names);
  // Without the zone files this test would prove nothing: the test command installs
  // them (tzdata).
  ASSERT_GT(names.size(), 300u) << "the time zone files are missing from " << ZONES;
  long long agreed = 0;
  int answered = 0;
  for (const std::string& name : names) {
    Mismatch mismatch;
    long long before = agreed;
    CompareZone(name.c_str(), mismatch, agreed);
    EXPECT_FALSE(mismatch.any) << mismatch.text;
    if (agreed > before) ++answered;
  }
  // The zone files of a system today are all read here, none left to the C library.
  EXPECT_EQ(answered, static_cast<int>(names.size()));
  std::printf("%d zones, %lld instants agreed\n", answered, agreed);
}

TEST(LocalTime, TheZoneNamedInEveryFormTheCLibraryTakes) {
  ASSERT_TRUE(IsZoneFile(ZONES + "/Europe/Berlin"));
  char directory[] = "/tmp/riveton-zones-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  std::string copy = std::string(directory) + "/Home";
  {
    std::ifstream in(ZONES + "/Australia/Lord_Howe", std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
  const long long july = 1782864000LL;  // 2026-07-01, and 2027-01-01
  const long long january = july + 184 * 86400LL;
  for (const char* value : {static_cast<const char*>(nullptr), "Europe/Berlin", ":Europe/Berlin",
                            "/usr/share/zoneinfo/America/Sao_Paulo", ":Asia/Kolkata"}) {
    SCOPED_TRACE(value == nullptr ? "(unset)" : value);
    Mismatch mismatch;
    long long agreed = 0;
    InZone zone(value);
    Compare(value, july, mismatch, agreed);
    Compare(value, january, mismatch, agreed);
    EXPECT_EQ(agreed, IsZoneFile("/etc/localtime") || value != nullptr ? 2 : 0) << mismatch.text;
  }
  // TZDIR says where a name is looked for.
  setenv("TZDIR", directory, 1);
  {
    Mismatch mismatch;
    long long agreed = 0;
    InZone zone("Home");
    Compare("Home", july, mismatch, agreed);
    Compare("Home", january, mismatch, agreed);
    EXPECT_EQ(agreed, 2) << mismatch.text;
    CivilTime local{};
    ASSERT_TRUE(ZoneLocalTime("Home", july, local));
    EXPECT_EQ(local.hour, 10);  // Lord Howe Island, half an hour off the hour
    EXPECT_EQ(local.minute, 30);
    ASSERT_TRUE(ZoneLocalTime("Home", january, local));
    EXPECT_EQ(local.hour, 11);  // and half an hour of daylight saving in its summer
  }
  unsetenv("TZDIR");
  unlink(copy.c_str());
  rmdir(directory);
}

TEST(LocalTime, LeavesToTheCLibraryWhatItDoesNotRead) {
  char directory[] = "/tmp/riveton-zones-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  std::string whole;
  {
    std::ifstream in(ZONES + "/Europe/Berlin", std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(whole.size(), 100u);
  std::string cut = std::string(directory) + "/cut";
  std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
  std::string text = std::string(directory) + "/text";
  std::ofstream(text, std::ios::binary) << "TZif is not enough\n";
  std::string large = std::string(directory) + "/large";
  std::ofstream(large, std::ios::binary) << whole << std::string(70000, '\n');

  CivilTime local{};
  const long long instant = 1782864000LL;
  for (const std::string& value :
       {std::string("CET-1CEST,M3.5.0,M10.5.0/3"), std::string(""), std::string(":"),
        std::string("Nowhere/Such_Place"), std::string("../zoneinfo/Europe/Berlin"), cut, text,
        std::string(directory)}) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(ZoneLocalTime(value.c_str(), instant, local));
  }
  if (IsZoneFile(ZONES + "/right/UTC")) {  // leap seconds
    EXPECT_FALSE(ZoneLocalTime("right/UTC", instant, local));
  }
  // A file too large for any zone is not read at all.
  EXPECT_FALSE(ZoneLocalTime(large.c_str(), instant, local));
  for (const std::string& path : {cut, text, large}) unlink(path.c_str());
  rmdir(directory);
}

}  // namespace
