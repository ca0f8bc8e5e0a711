// log_saver LOG: appends large numbered reports to the log and saves it, over
// and over, printing each number once its save is done. A test kills it at
// any moment and reads what is left.
#include <cstdio>
#include <string>

#include "crash/report/log/log_file.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string filler;
    for (int i = 0; i < 2000; ++i) filler += "  9.9 Filler: " + std::to_string(i) + " of a long report\r\n";
    for (;;) {
        TLogFile log(argv[1], false);
        const int number = log.GetCount() + 1;
        log.Append("Bugbeacon 5.1.12\r\n\r\nReport:\r\n--\r\n|" + std::to_string(number) + "|\r\n" + filler, 100000);
        log.Save();
        std::printf("%d\n", number);
        std::fflush(stdout);
    }
}
