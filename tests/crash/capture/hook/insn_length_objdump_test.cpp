// Every instruction of the mingw runtime libraries and of some of our own
// code, as the GNU disassembler lists it, must decode to the same length.
// The listing is made at build time when the cross tools are at hand.
#ifdef TARNIX_INSN_LISTING

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

#include "tests/crash/capture/hook/objdump_listing.h"

TEST(InsnLength, AgreesWithObjdumpOnCompiledCode) {
    std::ifstream in(TARNIX_INSN_LISTING);
    ASSERT_TRUE(in) << TARNIX_INSN_LISTING;
    const listing::TResult result = listing::CheckListing(in);
    std::cout << "[ objdump  ] " << result.Checked << " instructions checked, " << result.Mismatches
              << " mismatches, " << result.Skipped << " lines that are no whole instruction\n";
    RecordProperty("InstructionsChecked", static_cast<int>(result.Checked));
    // The listing is megabytes of code; an empty one means the step failed.
    EXPECT_GT(result.Checked, 100000u);
    EXPECT_EQ(result.Mismatches, 0u);
    for (const std::string& s : result.Samples) ADD_FAILURE() << s;
}

#endif
