// personaliser/screens.h: the program's own screens.
#pragma once

namespace personaliser {

// Clears the screen and shows the banner; the cursor ends at row 10, column 1.
void ShowBannerScreen();

// Clears the screen, shows how to call the program, waits for a key and ends it.
[[noreturn]] void ShowUsageScreen();
// Print where the cursor stands, without clearing and without a key wait, and end the
// program: the help text (the title rows, what the program does, and the host's own
// part: how to call it, what its end tells, where the manual is), or the version and
// the licence.
[[noreturn]] void ShowHelp();
[[noreturn]] void ShowVersion();

}  // namespace personaliser
