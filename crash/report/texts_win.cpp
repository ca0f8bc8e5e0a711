/*
 * Maps the user's ANSI code page to a font character set.
 */
#include "crash/report/texts_win.h"

#include <cstdint>
#include <cstdlib>

BYTE UserCharSet() {
    char answer[6] = {};
    UINT codePage = 0;
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, answer, sizeof answer) > 0) {
        char* end = nullptr;
        unsigned long n = std::strtoul(answer, &end, 10);
        // Used only when the whole reply parses as a number.
        if (end != answer && *end == '\0') codePage = static_cast<UINT>(n);
    }
    if (codePage == 0) codePage = GetACP();
    CHARSETINFO info{};
    // The code page is passed as the pointer's own value, as TCI_SRCCODEPAGE requires.
    if (!TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<std::uintptr_t>(codePage)), &info, TCI_SRCCODEPAGE))
        return DEFAULT_CHARSET;
    return static_cast<BYTE>(info.ciCharset);
}
