// Whether the locale's variables name UTF-8, as the C library would choose among them.
#include "platform/posix/locale_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LocaleNames, TheLocaleVariablesTellAUtf8Terminal) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "en_GB.utf8", true},
      {nullptr, nullptr, "de_DE.UTF-8@euro", true},
      {nullptr, nullptr, "en_US", false},  // no code set named: not told UTF-8
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
      {"C", nullptr, "en_US.UTF-8", false},  // LC_ALL first
      {"", "C.UTF-8", "C", true},            // an empty one is not set
      {nullptr, "POSIX", "C.UTF-8", false},  // LC_CTYPE before LANG
      {nullptr, nullptr, "xx.UTF-80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcCtype ? c.lcCtype : "-") + " " +
                 (c.lang ? c.lang : "-"));
    EXPECT_EQ(platform::posix::LocaleNamesUtf8(c.lcAll, c.lcCtype, c.lang), c.utf8);
  }
}

}  // namespace
