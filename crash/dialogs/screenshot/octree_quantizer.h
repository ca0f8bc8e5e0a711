#pragma once
// Reduction of a picture to at most 256 colours by an octree: every colour
// goes down the tree by one bit of red, green and blue a level, and while
// there are more than 256 leaves the deepest node still open is folded
// into a leaf that averages its children.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TRgb {
    std::uint8_t R = 0, G = 0, B = 0;
    friend bool operator==(const TRgb&, const TRgb&) = default;
};

// 256 entries; those past the leaves found are black.
using TColorTable = std::array<TRgb, 256>;

// A pixel as GDI's 32-bit DIB rows hold it: 0x00RRGGBB (blue in the low byte).
constexpr TRgb RgbOfBgrx(std::uint32_t word) {
    return {static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word)};
}

class TOctreeQuantizer {
public:
    static constexpr int kMaxColors = 256;

    TOctreeQuantizer();
    TOctreeQuantizer(const TOctreeQuantizer&) = delete;
    TOctreeQuantizer& operator=(const TOctreeQuantizer&) = delete;

    void AddColor(TRgb c);
    // Pixels in order, each a 0x00RRGGBB word.
    void AddBgrx(const std::uint32_t* pixels, std::size_t count);

    int LeafCount() const { return leafCount_; }
    // The leaves depth first, children in index order, each the integer
    // average of the pixels it holds.
    TColorTable ColorTable() const;

private:
    static constexpr std::int32_t kNone = -1;
    struct TNode {
        bool Leaf = false;
        // 64-bit sums: a 32-bit sum of one channel overflows past about
        // 8.4 million pixels of one bright colour (a 4K screen).
        std::uint32_t PixelCount = 0;
        std::uint64_t Red = 0, Green = 0, Blue = 0;
        std::int32_t NextReducible = kNone;
        std::array<std::int32_t, 8> Child;
    };

    std::int32_t NewNode(int level);
    void FreeNode(std::int32_t n);
    std::int32_t LeafFor(TRgb c);
    void Reduce();
    void Emit(std::int32_t n, TColorTable& table, int& used) const;

    std::vector<TNode> nodes_;
    std::vector<std::int32_t> free_;
    std::array<std::int32_t, 8> reducible_;
    std::int32_t root_;
    int leafCount_ = 0;
    // The leaf the last colour went into, until a reduction frees leaves.
    bool lastValid_ = false;
    TRgb last_;
    std::int32_t lastLeaf_ = kNone;
};

// The quantiser's table for a run of 0x00RRGGBB pixels.
TColorTable OctreeColorTable(const std::uint32_t* pixels, std::size_t count);
