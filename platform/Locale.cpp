// Program locale: the user's, with numbers always in the "C" form.
#include "platform/Locale.h"

#include <clocale>
#include <cstdio>

namespace vek {

void SetProgramLocale() {
    if (!std::setlocale(LC_ALL, "") && !std::setlocale(LC_ALL, "C")) std::printf("errore in setlocale\n");
    if (!std::setlocale(LC_NUMERIC, "C")) std::printf("errore in setlocale\n");
}

} // namespace vek
