// This program's own code, as the GNU disassembler lists it after the link,
// decodes to the same instruction lengths.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <string>

#include "tests/crash/capture/hook/objdump_listing.h"

TEST(InsnLength, AgreesWithObjdumpOnThisProgram) {
    char exe[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    ASSERT_GT(n, 4u);
    std::string path(exe, n - 4);
    path += ".lst";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path << " is written by the build";
    const listing::TResult result = listing::CheckListing(in);
    std::cout << "[ objdump  ] " << result.Checked << " instructions checked, " << result.Mismatches
              << " mismatches, " << result.Skipped << " lines that are no whole instruction\n";
    EXPECT_GT(result.Checked, 100000u);
    EXPECT_EQ(result.Mismatches, 0u);
    for (const std::string& s : result.Samples) ADD_FAILURE() << s;
}
