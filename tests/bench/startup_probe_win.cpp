// A program that starts its application object and ends: linked with the
// reporter and without, it shows what the reporter adds to a start
// (intercept_bench). Both load the window libraries, as tarnix.exe does.
#include "rt/application_win.h"

int main() {
    TApplication application;
    application.Initialize();
    return 0;
}
