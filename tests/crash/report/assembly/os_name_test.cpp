/*
 * Checks that WindowsVersionName turns a platform, major and minor version, build and service pack
 * text into a name after "Microsoft Windows ". Also checks that ReportedBuildNumber keeps only the
 * low 16 bits of a 9x build.
 */
#include "crash/report/assembly/os_name.h"

#include <gtest/gtest.h>

namespace {

TEST(OsName, NamesEachVersionByPlatformMajorMinorAndServicePack) {
    using P = TOsPlatform;
    struct Case {
        TOsVersion v;
        const char* name;
    } cases[] = {
        {{P::Win9x, 4, 0, 950, ""}, "95"},
        {{P::Win9x, 4, 0, 1111, " B "}, "95 OSR 2"},
        {{P::Win9x, 4, 10, 1998, ""}, "98"},
        {{P::Win9x, 4, 10, 2222, " A"}, "98 SE"},
        {{P::Win9x, 4, 89, 2222, "B"}, "98"},
        {{P::Win9x, 4, 90, 3000, ""}, "ME"},
        {{P::Win9x, 4, 91, 3000, ""}, ""},
        {{P::NT, 4, 0, 1381, "Service Pack 6"}, "NT 4.0"},
        {{P::NT, 5, 0, 2195, ""}, "2000"},
        {{P::NT, 5, 1, 2600, "Service Pack 3"}, "XP"},
        {{P::NT, 5, 2, 3790, ""}, "2003"},
        {{P::NT, 5, 3, 3790, ""}, ""},
        {{P::NT, 6, 0, 6002, ""}, "Vista"},
        {{P::NT, 6, 1, 7601, "Service Pack 1"}, "7"},
        {{P::NT, 6, 2, 9200, ""}, "8"},
        {{P::NT, 6, 3, 9600, ""}, "8.1"},
        {{P::NT, 10, 0, 19045, ""}, "10"},
        {{P::NT, 10, 0, 21999, ""}, "10"},
        {{P::NT, 10, 0, 22000, ""}, "11"},
        {{P::NT, 10, 0, 26100, ""}, "11"},
        {{P::NT, 3, 51, 1057, ""}, ""},
        {{P::Other, 10, 0, 22000, ""}, ""},
    };
    // An unknown combination gives the prefix with nothing after it. On 9x the service pack letter
    // picks OSR 2 or SE, while on NT it is ignored. Version 10.0 reads as 11 from build 22000 on.
    for (const Case& c : cases)
        EXPECT_EQ(WindowsVersionName(c.v), std::string("Microsoft Windows ") + c.name)
            << c.v.Major << "." << c.v.Minor << " " << c.v.Build;
}

TEST(OsName, The9xFamilyReportsOnlyTheLowWordOfItsBuild) {
    // 0x040A08AE keeps only 0x08AE, while the NT build 0x15F90 stays whole.
    EXPECT_EQ(ReportedBuildNumber({TOsPlatform::Win9x, 4, 10, 0x040A08AE, "A"}), 0x08AEu);
    EXPECT_EQ(ReportedBuildNumber({TOsPlatform::NT, 10, 0, 0x00015F90, ""}), 0x15F90u);
}

}  // namespace
