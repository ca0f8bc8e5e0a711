/*
 * Counts pixels into an octree kept in one vector of nodes addressed by int32 index, and reuses
 * freed slots from a free list. Each level's interior nodes are threaded on a per-level reducible
 * list. AddColor descends to a level-8 leaf, adds the pixel to the leaf's sums, then folds nodes
 * from the deepest non-empty list while there are more than 256 leaves. ColorTable walks the tree
 * depth first and averages each leaf. A one-colour cache skips the descent for runs of equal
 * pixels, and every fold drops it, since a fold can free the cached leaf.
 */
#include "crash/dialogs/screenshot/octree_quantizer.h"

TOctreeQuantizer::TOctreeQuantizer() {
    reducible_.fill(kNone);
    nodes_.reserve(1024);
    root_ = NewNode(0);
}

// A reused slot is reset to a default TNode. Level-8 nodes become leaves and are counted in
// leafCount_. Every other node is pushed on the front of its level's reducible list, so the newest
// node of a level is folded first.
std::int32_t TOctreeQuantizer::NewNode(int level) {
    std::int32_t n;
    if (!free_.empty()) {
        n = free_.back();
        free_.pop_back();
        nodes_[static_cast<std::size_t>(n)] = TNode{};
    } else {
        n = static_cast<std::int32_t>(nodes_.size());
        nodes_.emplace_back();
    }
    TNode& node = nodes_[static_cast<std::size_t>(n)];
    node.Child.fill(kNone);
    if (level == 8) {
        node.Leaf = true;
        ++leafCount_;
    } else {
        node.NextReducible = reducible_[static_cast<std::size_t>(level)];
        reducible_[static_cast<std::size_t>(level)] = n;
    }
    return n;
}

void TOctreeQuantizer::FreeNode(std::int32_t n) { free_.push_back(n); }

// At each level, bit 7 - level of each channel picks the child: red is bit 2, green bit 1, blue
// bit 0. For example, (200, 50, 130) at level 0 gives 1<<2 | 0<<1 | 1 = 5. The loop also ends
// early at a node that a fold has turned into a leaf.
std::int32_t TOctreeQuantizer::LeafFor(TRgb c) {
    std::int32_t n = root_;
    for (int level = 0;; ++level) {
        if (nodes_[static_cast<std::size_t>(n)].Leaf) return n;
        const int shift = 7 - level;
        const int index = ((c.R >> shift) & 1) << 2 | ((c.G >> shift) & 1) << 1 | ((c.B >> shift) & 1);
        std::int32_t child = nodes_[static_cast<std::size_t>(n)].Child[static_cast<std::size_t>(index)];
        if (child == kNone) {
            child = NewNode(level + 1);  // may move nodes_: index again below
            nodes_[static_cast<std::size_t>(n)].Child[static_cast<std::size_t>(index)] = child;
        }
        n = child;
    }
}

void TOctreeQuantizer::AddColor(TRgb c) {
    std::int32_t leaf;
    if (lastValid_ && c == last_) {
        leaf = lastLeaf_;
    } else {
        leaf = LeafFor(c);
        last_ = c;
        lastLeaf_ = leaf;
        lastValid_ = true;
    }
    // The pixel is summed before any fold, so a fold that follows carries it into the parent with
    // the rest.
    TNode& node = nodes_[static_cast<std::size_t>(leaf)];
    ++node.PixelCount;
    node.Red += c.R;
    node.Green += c.G;
    node.Blue += c.B;
    while (leafCount_ > kMaxColors) Reduce();
}

void TOctreeQuantizer::AddBgrx(const std::uint32_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) AddColor(RgbOfBgrx(pixels[i]));
}

// Level 7's nodes are folded first. A level only comes up once every deeper level's list is empty,
// so all children being folded are already leaves.
void TOctreeQuantizer::Reduce() {
    int level = 7;
    while (level > 0 && reducible_[static_cast<std::size_t>(level)] == kNone) --level;
    const std::int32_t n = reducible_[static_cast<std::size_t>(level)];
    if (n == kNone) return;  // only a lone root is left: nothing to fold
    TNode& node = nodes_[static_cast<std::size_t>(n)];
    reducible_[static_cast<std::size_t>(level)] = node.NextReducible;
    node.NextReducible = kNone;
    int removed = 0;
    for (std::int32_t& child : node.Child) {
        if (child == kNone) continue;
        const TNode& c = nodes_[static_cast<std::size_t>(child)];
        node.PixelCount += c.PixelCount;
        node.Red += c.Red;
        node.Green += c.Green;
        node.Blue += c.Blue;
        FreeNode(child);
        child = kNone;
        ++removed;
    }
    node.Leaf = true;
    // Folding k children removes k leaves and adds one. For example, 257 leaves and a node with 3
    // children give 255. The cached leaf may be one of those freed, hence lastValid_ is cleared.
    leafCount_ = leafCount_ - removed + 1;
    lastValid_ = false;
}

// used advances for every leaf reached, but only the first 256 that have pixels get an entry. The
// average truncates: sums of 10 and 11 over 2 pixels give 10.
void TOctreeQuantizer::Emit(std::int32_t n, TColorTable& table, int& used) const {
    const TNode& node = nodes_[static_cast<std::size_t>(n)];
    if (node.Leaf) {
        if (used < kMaxColors && node.PixelCount > 0)
            table[static_cast<std::size_t>(used)] = {static_cast<std::uint8_t>(node.Red / node.PixelCount),
                                                     static_cast<std::uint8_t>(node.Green / node.PixelCount),
                                                     static_cast<std::uint8_t>(node.Blue / node.PixelCount)};
        ++used;
        return;
    }
    for (std::int32_t child : node.Child)
        if (child != kNone) Emit(child, table, used);
}

TColorTable TOctreeQuantizer::ColorTable() const {
    TColorTable table{};
    int used = 0;
    Emit(root_, table, used);
    return table;
}

// With no pixels the root keeps no children, and the table stays all black.
TColorTable OctreeColorTable(const std::uint32_t* pixels, std::size_t count) {
    TOctreeQuantizer q;
    q.AddBgrx(pixels, count);
    return q.ColorTable();
}
