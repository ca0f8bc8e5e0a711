#include "crash/dialogs/screenshot/nearest_color.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Every entry tried: the least squared distance, the first index among equals.
std::uint8_t BruteNearest(const TColorTable& t, TRgb c) {
    int best = 1 << 30, index = 0;
    for (int i = 0; i < 256; ++i) {
        const int dr = t[i].R - c.R, dg = t[i].G - c.G, db = t[i].B - c.B;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best) best = d, index = i;
    }
    return static_cast<std::uint8_t>(index);
}

TRgb Random(std::mt19937& rng) {
    return {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
}

TEST(NearestColorMap, AgreesWithTryingEveryEntry) {
    std::mt19937 rng(3);
    struct TCase {
        const char* name;
        int colours;  // the rest of the table stays black
        bool sameRed;
    };
    const TCase cases[] = {{"full table", 256, false}, {"few colours, black padding", 5, false},
                           {"one red for all", 256, true}, {"single colour", 1, false}};
    for (const TCase& c : cases) {
        TColorTable table{};
        for (int i = 0; i < c.colours; ++i) {
            table[i] = Random(rng);
            if (c.sameRed) table[i].R = 100;
        }
        if (c.colours == 256) table[200] = table[17];  // a repeat: the lower index wins
        TNearestColorMap map(table);
        for (int i = 0; i < 20000; ++i) {
            const TRgb p = i < 256 ? table[i] : Random(rng);
            const std::uint32_t word = std::uint32_t{p.R} << 16 | std::uint32_t{p.G} << 8 | p.B;
            ASSERT_EQ(map.IndexOf(word), BruteNearest(table, p)) << c.name << " " << int(p.R) << "," << int(p.G) << "," << int(p.B);
            // Again, now from the cache.
            ASSERT_EQ(map.IndexOf(word | 0xAB000000u), BruteNearest(table, p)) << c.name;
        }
    }
}

TEST(NearestColorMap, TiesGoToTheLowerIndex) {
    TColorTable table{};
    table[0] = {10, 0, 0};
    table[1] = {0, 0, 10};  // as far from (5,0,5) as entry 0
    table[2] = {0, 0, 10};
    table[3] = {20, 20, 20};
    TNearestColorMap map(table);
    EXPECT_EQ(map.Search({5, 0, 5}), 0);
    EXPECT_EQ(map.Search({0, 0, 9}), 1);
    // Black entries from 4 on repeat nothing earlier: black is entry 4.
    EXPECT_EQ(map.Search({0, 0, 0}), 4);
}

}  // namespace
