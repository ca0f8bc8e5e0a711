#include "crash/dialogs/screenshot/octree_quantizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

std::uint32_t Word(TRgb c) { return std::uint32_t{c.R} << 16 | std::uint32_t{c.G} << 8 | c.B; }

// The order in which the tree holds its leaves: the bits of red, green and
// blue interleaved from the most significant down.
std::uint32_t TreeKey(TRgb c) {
    std::uint32_t key = 0;
    for (int bit = 7; bit >= 0; --bit)
        key = key << 3 | ((c.R >> bit) & 1u) << 2 | ((c.G >> bit) & 1u) << 1 | ((c.B >> bit) & 1u);
    return key;
}

TColorTable Quantize(const std::vector<TRgb>& pixels) {
    std::vector<std::uint32_t> words;
    for (TRgb c : pixels) words.push_back(Word(c));
    return OctreeColorTable(words.data(), words.size());
}

// A second tree written another way (owning pointers, std::list stacks), to
// hold the reduction against on pictures too large to work out by hand.
struct TRefNode {
    bool leaf = false;
    long long n = 0, r = 0, g = 0, b = 0;
    std::unique_ptr<TRefNode> kids[8];
};
struct TRefTree {
    TRefNode root;
    std::list<TRefNode*> open[8];
    int leaves = 0;
    int maxLeaves = 0;
    TRefTree() { open[0].push_front(&root); }
    void Add(TRgb c) {
        TRefNode* at = &root;
        for (int level = 0; !at->leaf; ++level) {
            int i = ((c.R >> (7 - level)) & 1) * 4 + ((c.G >> (7 - level)) & 1) * 2 + ((c.B >> (7 - level)) & 1);
            if (!at->kids[i]) {
                at->kids[i] = std::make_unique<TRefNode>();
                if (level + 1 == 8) {
                    at->kids[i]->leaf = true;
                    ++leaves;
                } else {
                    open[level + 1].push_front(at->kids[i].get());
                }
            }
            at = at->kids[i].get();
        }
        at->n += 1;
        at->r += c.R;
        at->g += c.G;
        at->b += c.B;
        while (leaves > 256) {
            int level = 7;
            while (level > 0 && open[level].empty()) --level;
            TRefNode* x = open[level].front();
            open[level].pop_front();
            for (auto& k : x->kids)
                if (k) {
                    x->n += k->n, x->r += k->r, x->g += k->g, x->b += k->b;
                    k.reset();
                    --leaves;
                }
            x->leaf = true;
            ++leaves;
        }
        maxLeaves = std::max(maxLeaves, leaves);
    }
    void Walk(const TRefNode* x, std::vector<TRgb>& out) const {
        if (x->leaf) {
            out.push_back({static_cast<std::uint8_t>(x->r / x->n), static_cast<std::uint8_t>(x->g / x->n),
                           static_cast<std::uint8_t>(x->b / x->n)});
            return;
        }
        for (const auto& k : x->kids)
            if (k) Walk(k.get(), out);
    }
};

TEST(OctreeQuantizer, FewColoursComeOutExactlyInTreeOrderThenBlack) {
    std::mt19937 rng(7);
    std::map<std::uint32_t, TRgb> distinct;  // by tree key
    while (distinct.size() < 200) {
        TRgb c{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
        distinct[TreeKey(c)] = c;
    }
    std::vector<TRgb> pixels;
    for (auto& [key, c] : distinct) pixels.push_back(c);
    std::shuffle(pixels.begin(), pixels.end(), rng);
    // Repeats change nothing when a leaf holds one colour.
    for (int i = 0; i < 1000; ++i) pixels.push_back(pixels[rng() % 200]);

    const TColorTable table = Quantize(pixels);
    std::size_t i = 0;
    for (auto& [key, c] : distinct) EXPECT_EQ(table[i++], c) << "entry " << i - 1;
    for (; i < 256; ++i) EXPECT_EQ(table[i], (TRgb{0, 0, 0})) << "entry " << i;
}

TEST(OctreeQuantizer, EdgePictures) {
    struct TCase {
        const char* name;
        std::vector<TRgb> pixels;
        std::vector<TRgb> expected;  // then black
    };
    const TCase cases[] = {
        {"no pixels", {}, {}},
        {"one colour", {{10, 20, 30}, {10, 20, 30}}, {{10, 20, 30}}},
        {"white before black", {{255, 255, 255}, {0, 0, 0}}, {{0, 0, 0}, {255, 255, 255}}},
        // Green outranks blue at the same level, red outranks both.
        {"channel order", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}},
    };
    for (const TCase& c : cases) {
        const TColorTable table = Quantize(c.pixels);
        for (std::size_t i = 0; i < 256; ++i)
            EXPECT_EQ(table[i], i < c.expected.size() ? c.expected[i] : TRgb{}) << c.name << " entry " << i;
    }
}

TEST(OctreeQuantizer, The257thColourFoldsTheNewestDeepestNode) {
    // Reds 0..255 fill 256 leaves in 128 level-7 nodes, (2k, 2k+1) each;
    // (0,0,1) makes the 257th leaf beside red 0 and red 1, and the newest
    // level-7 node, reds 254 and 255, becomes one leaf.
    TOctreeQuantizer q;
    for (int r = 0; r < 256; ++r) q.AddColor({static_cast<std::uint8_t>(r), 0, 0});
    q.AddColor({255, 0, 0});
    q.AddColor({255, 0, 0});  // red 255 three times: (254 + 3 * 255) / 4 = 254
    EXPECT_EQ(q.LeafCount(), 256);
    q.AddColor({0, 0, 1});
    EXPECT_EQ(q.LeafCount(), 256);
    const TColorTable t = q.ColorTable();
    EXPECT_EQ(t[0], (TRgb{0, 0, 0}));
    EXPECT_EQ(t[1], (TRgb{0, 0, 1}));
    EXPECT_EQ(t[2], (TRgb{1, 0, 0}));
    for (int r = 2; r < 254; ++r) EXPECT_EQ(t[static_cast<std::size_t>(r + 1)], (TRgb{static_cast<std::uint8_t>(r), 0, 0}));
    EXPECT_EQ(t[255], (TRgb{254, 0, 0}));
}

TEST(OctreeQuantizer, WeightedAverageOfAFoldedNode) {
    // 254 leaves in level-7 nodes of their own, then (0,0,0) x1 and
    // (1,1,1) x7 in one node. Grey 128 makes the 257th leaf: first its own
    // new level-7 node folds (one child, no gain), then the shared node,
    // into 7 / 8 per channel: 0 by integer division, 1 if it rounded.
    TOctreeQuantizer q;
    for (int r = 2; r < 256; r += 2) q.AddColor({static_cast<std::uint8_t>(r), 255, 255});  // 127 leaves
    for (int g = 2; g < 256; g += 2) q.AddColor({0, static_cast<std::uint8_t>(g), 0});  // 127 leaves
    q.AddColor({0, 0, 0});
    for (int i = 0; i < 7; ++i) q.AddColor({1, 1, 1});
    EXPECT_EQ(q.LeafCount(), 256);
    q.AddColor({128, 128, 128});
    q.AddColor({128, 128, 128});
    EXPECT_EQ(q.LeafCount(), 256);
    const TColorTable t = q.ColorTable();
    // The folded leaf is first in tree order (all bits zero down to level 6).
    EXPECT_EQ(t[0], (TRgb{0, 0, 0}));
    int found = 0;
    for (const TRgb& c : t) found += c == TRgb{1, 1, 1};
    EXPECT_EQ(found, 0);
}

TEST(OctreeQuantizer, ManyColoursMatchASecondTreeAndNeverPass256Leaves) {
    struct TCase {
        const char* name;
        std::function<TRgb(int x, int y)> pixel;
        int w, h;
    };
    std::mt19937 rng(11);
    const TCase cases[] = {
        {"noise", [&](int, int) { return TRgb{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                                              static_cast<std::uint8_t>(rng())}; }, 300, 200},
        {"gradient", [](int x, int y) { return TRgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                                    static_cast<std::uint8_t>((x + y) / 2)}; }, 256, 256},
        {"bright", [](int x, int y) { return TRgb{255, static_cast<std::uint8_t>(200 + x % 56),
                                                  static_cast<std::uint8_t>(y)}; }, 400, 256},
    };
    for (const TCase& c : cases) {
        TOctreeQuantizer q;
        TRefTree ref;
        int maxLeaves = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const TRgb p = c.pixel(x, y);
                q.AddColor(p);
                ref.Add(p);
                maxLeaves = std::max(maxLeaves, q.LeafCount());
            }
        EXPECT_LE(maxLeaves, 256) << c.name;
        EXPECT_EQ(q.LeafCount(), ref.leaves) << c.name;
        std::vector<TRgb> expected;
        ref.Walk(&ref.root, expected);
        ASSERT_LE(expected.size(), 256u) << c.name;
        expected.resize(256);
        const TColorTable table = q.ColorTable();
        EXPECT_TRUE(std::equal(table.begin(), table.end(), expected.begin())) << c.name;
    }
}

TEST(OctreeQuantizer, BgrxWordsAreRedGreenBlueFromHighToLow) {
    const std::uint32_t words[] = {0xFF112233u, 0x00445566u};  // the top byte is ignored
    const TColorTable t = OctreeColorTable(words, 2);
    EXPECT_EQ(t[0], (TRgb{0x11, 0x22, 0x33}));
    EXPECT_EQ(t[1], (TRgb{0x44, 0x55, 0x66}));
}

}  // namespace
