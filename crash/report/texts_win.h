#pragma once
// The font character set for the user's language.
#include <windows.h>

// The character set of the user locale's default ANSI code page (the
// system's ANSI code page when the locale gives no number);
// DEFAULT_CHARSET when the code page has no character set.
BYTE UserCharSet();
