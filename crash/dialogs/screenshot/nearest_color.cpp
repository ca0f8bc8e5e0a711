/*
 * Answers nearest-colour queries for one colour table. The constructor keeps each distinct colour
 * once, sorted by red. Search starts at the query's red and walks outwards both ways, with the
 * hint's distance as the first bound. IndexOf in the header puts a hashed cache and the previous
 * answer in front of Search.
 */
#include "crash/dialogs/screenshot/nearest_color.h"

#include <algorithm>

TNearestColorMap::TNearestColorMap(const TColorTable& table) : table_(table), cache_(new TSlot[1u << kCacheBits]) {
    for (int i = 0; i < 256; ++i) {
        const TRgb& c = table[static_cast<std::size_t>(i)];
        // A repeated colour can only ever lose to its first index.
        bool seen = false;
        for (int k = 0; k < count_ && !seen; ++k)
            seen = byRed_[static_cast<std::size_t>(k)].R == c.R && byRed_[static_cast<std::size_t>(k)].G == c.G &&
                   byRed_[static_cast<std::size_t>(k)].B == c.B;
        if (!seen) byRed_[static_cast<std::size_t>(count_++)] = {c.R, c.G, c.B, static_cast<std::uint8_t>(i)};
    }
    // Red is the sort key so that Search can prune on red alone; for equal reds, the index keeps
    // the entries in table order.
    std::sort(byRed_.begin(), byRed_.begin() + count_, [](const TEntry& a, const TEntry& b) {
        return a.R != b.R ? a.R < b.R : a.Index < b.Index;
    });
}

std::uint8_t TNearestColorMap::Search(TRgb c, std::uint8_t hint) const {
    const TEntry* first = byRed_.data();
    const TEntry* last = first + count_;
    const std::int32_t r = c.R, g = c.G, b = c.B;
    // Start at the first entry whose red is not below the colour's and walk
    // outwards both ways.
    const TEntry* up = std::lower_bound(first, last, r, [](const TEntry& e, std::int32_t v) { return e.R < v; });
    const TEntry* down = up;
    const TRgb& h = table_[hint];
    // The hint seeds best with a real distance, so pruning starts at once. For example, a hint at
    // distance 100 stops each direction once the red gap reaches 11 (121 > 100). A hint that
    // duplicates an earlier colour still loses the tie to that lower index.
    std::int32_t best = (h.R - r) * (h.R - r) + (h.G - g) * (h.G - g) + (h.B - b) * (h.B - b);
    int bestIndex = hint;
    auto consider = [&](const TEntry& e) {
        const std::int32_t dr = e.R - r, dg = e.G - g, db = e.B - b;
        const std::int32_t d = dr * dr + dg * dg + db * db;
        if (d < best || (d == best && e.Index < bestIndex)) {
            best = d;
            bestIndex = e.Index;
        }
    };
    // Both directions advance in turn, and each stops by itself. Green and blue can only add to
    // the distance, so once the red gap squared exceeds best, nothing further that way can win.
    bool goUp = up != last, goDown = down != first;
    while (goUp || goDown) {
        if (goUp) {
            const std::int32_t dr = up->R - r;
            // The test is strict, so entries at exactly the best distance are still visited and
            // can win on a lower index.
            if (dr * dr > best) {
                goUp = false;
            } else {
                consider(*up);
                goUp = ++up != last;
            }
        }
        if (goDown) {
            // down points one past the next lower entry, so the candidate is down - 1. That is why
            // the loop stops when down reaches first.
            const std::int32_t dr = r - (down - 1)->R;
            if (dr * dr > best) {
                goDown = false;
            } else {
                consider(*--down);
                goDown = down != first;
            }
        }
    }
    return static_cast<std::uint8_t>(bestIndex);
}
