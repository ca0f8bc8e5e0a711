#pragma once
// Maps colours to the index of the nearest entry of a colour table: the
// least squared distance in RGB, the lowest index among equals.
#include <array>
#include <cstdint>
#include <memory>

#include "crash/dialogs/screenshot/octree_quantizer.h"

class TNearestColorMap {
public:
    explicit TNearestColorMap(const TColorTable& table);

    // Index for a 0x00RRGGBB word.
    std::uint8_t IndexOf(std::uint32_t bgrx) {
        const std::uint32_t key = bgrx & 0xFFFFFF;
        TSlot& slot = cache_[Hash(key)];
        if (slot.Key != key + 1) {
            slot.Key = key + 1;
            // Neighbouring pixels are alike: the last answer bounds the search.
            slot.Index = Search(RgbOfBgrx(key), last_);
        }
        return last_ = slot.Index;
    }
    // The same, searched without the cache; `hint`, any index, only makes
    // the search shorter.
    std::uint8_t Search(TRgb c, std::uint8_t hint = 0) const;

private:
    static constexpr int kCacheBits = 15;
    static std::uint32_t Hash(std::uint32_t key) { return (key * 2654435761u) >> (32 - kCacheBits); }
    struct TSlot {
        std::uint32_t Key = 0;  // colour + 1; 0 is an empty slot
        std::uint8_t Index = 0;
    };
    struct TEntry {
        std::int32_t R, G, B;
        std::uint8_t Index;
    };
    // Entries by red (then index), each colour once, for a search that
    // stops when red alone is farther than the best found.
    std::array<TEntry, 256> byRed_;
    std::array<TRgb, 256> table_;
    std::uint8_t last_ = 0;
    int count_ = 0;
    std::unique_ptr<TSlot[]> cache_;
};
