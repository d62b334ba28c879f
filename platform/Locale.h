// The numeric locale of every program: "C", so that the core writes and
// reads '.' as the decimal point whatever the user's locale.
#pragma once

namespace vek {

// Takes the user's locale for texts and character classes, then fixes the
// numeric category to "C". Prints "errore in setlocale\n" when neither the
// user's locale nor "C" can be set; the program goes on.
void SetProgramLocale();

} // namespace vek
