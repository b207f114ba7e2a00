// personaliser/screens.h: the program's own screens.
#pragma once

namespace personaliser {

// Clears the screen and shows the banner; the cursor ends at row 10, column 1.
void ShowBannerScreen();

// Clears the screen, shows how to call the program, waits for a key and ends it.
[[noreturn]] void ShowUsageScreen();
// Prints the usage screen's rows where the cursor stands, without clearing and without
// a key wait, and ends the program: the answer to a request for help on a host with
// a shell.
[[noreturn]] void ShowHelp();

}  // namespace personaliser
