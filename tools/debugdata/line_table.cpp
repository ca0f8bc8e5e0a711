/*
 * Turns the program's line sequences and inlined calls into TCodeSequence rows relative to the
 * image base. SourceLines sweeps the sequences in address order and gathers the calls that overlap
 * each one. It splits each sequence at every row address and call boundary. At each point TPlaces
 * picks the innermost active call and walks its Parent chain to choose the place shown.
 * Neighbouring points with the same place merge into one row.
 */
#include "tools/debugdata/line_table.h"

#include <algorithm>

namespace {

struct TPlace {
    TFileIndex File;
    std::uint32_t Line;
};

// Keeps one own flag per program file, computed once, and resolves against program.Calls by
// reference.
class TPlaces {
public:
    TPlaces(const TDwarfProgram& program, const TOwnSource& own) : program_(program) {
        for (const std::string& f : program.Files) own_.push_back(own(f));
    }

    bool Own(TFileIndex f) const { return own_[f]; }

    // The place of code with this row, inside these inlined calls (the
    // innermost is the one with the smallest range, of equals the later entry,
    // as binutils picks it).
    TPlace Resolve(const TSourceRow& row, const std::vector<std::size_t>& active) const {
        const TInlinedCall* innermost = nullptr;
        for (std::size_t i : active) {
            const TInlinedCall& c = program_.Calls[i];
            if (!innermost || c.High - c.Low < innermost->High - innermost->Low ||
                (c.High - c.Low == innermost->High - innermost->Low && c.Order > innermost->Order))
                innermost = &c;
        }
        TPlace place{row.File, row.Line}, outermost = place;
        // A line of 0 names no line, so such a row never counts as own.
        bool ownFound = row.Line != 0 && Own(row.File);
        // Each own call site with a line replaces place on the way out, so the outermost wins:
        // lib.h:5 called from own.h:7 called from main.cpp:20 gives main.cpp:20.
        for (const TInlinedCall* c = innermost; c;
             c = c->Parent < 0 ? nullptr : &program_.Calls[static_cast<std::size_t>(c->Parent)]) {
            outermost = {c->File, c->Line};
            if (c->Line != 0 && Own(c->File)) {
                place = outermost;
                ownFound = true;
            }
        }
        return ownFound ? place : outermost;
    }

private:
    const TDwarfProgram& program_;
    std::vector<bool> own_;
};

// The rows of one sequence, one per address (of several at an address the
// last describes the code there), in address order.
std::vector<TSourceRow> RowsByAddress(const TSourceSequence& seq) {
    // The stable sort keeps the program's order among rows of one address, so the later row is the
    // one kept.
    std::vector<TSourceRow> rows = seq.Rows;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TSourceRow& a, const TSourceRow& b) { return a.Address < b.Address; });
    std::vector<TSourceRow> out;
    for (const TSourceRow& row : rows) {
        if (!out.empty() && out.back().Address == row.Address)
            out.back() = row;
        else
            out.push_back(row);
    }
    return out;
}

}  // namespace

std::vector<TCodeSequence> SourceLines(const TDwarfProgram& program, std::uint32_t imageBase, const TOwnSource& own) {
    const TPlaces places(program, own);
    std::vector<const TSourceSequence*> sequences;
    // Sequences without rows, empty ones and those starting below the image base are left out.
    for (const TSourceSequence& seq : program.Sequences)
        if (!seq.Rows.empty() && seq.Rows.front().Address >= imageBase && seq.End > seq.Rows.front().Address)
            sequences.push_back(&seq);
    std::sort(sequences.begin(), sequences.end(), [](const TSourceSequence* a, const TSourceSequence* b) {
        return a->Rows.front().Address < b->Rows.front().Address;
    });
    std::vector<std::size_t> calls;
    for (std::size_t i = 0; i < program.Calls.size(); ++i)
        if (program.Calls[i].Low >= imageBase) calls.push_back(i);
    // Sorted by Low, the calls are passed once by next over all sequences.
    std::sort(calls.begin(), calls.end(),
              [&](std::size_t a, std::size_t b) { return program.Calls[a].Low < program.Calls[b].Low; });

    std::vector<TCodeSequence> result;
    std::vector<std::size_t> carried;  // calls that reach past the sequence before
    std::size_t next = 0;
    for (const TSourceSequence* seq : sequences) {
        const std::vector<TSourceRow> rows = RowsByAddress(*seq);
        const std::uint64_t start = rows.front().Address, end = seq->End;
        // The calls that overlap the sequence, as events: (address, call, starts).
        std::vector<std::size_t> overlapping;
        for (std::size_t i : carried)
            if (program.Calls[i].High > start) overlapping.push_back(i);
        // Calls ending by the sequence's start are dropped for good.
        for (; next < calls.size() && program.Calls[calls[next]].Low < end; ++next)
            if (program.Calls[calls[next]].High > start) overlapping.push_back(calls[next]);
        carried.clear();
        // Calls reaching past this end are kept for the next sequence.
        for (std::size_t i : overlapping)
            if (program.Calls[i].High > end) carried.push_back(i);
        struct TEvent {
            std::uint64_t Address;
            std::size_t Call;
            bool Starts;
        };
        std::vector<TEvent> events;
        std::vector<std::uint64_t> points;
        for (const TSourceRow& row : rows) points.push_back(row.Address);
        for (std::size_t i : overlapping) {
            const TInlinedCall& c = program.Calls[i];
            // A call begun before the sequence starts at its start; the end event at High makes
            // ranges half-open.
            events.push_back({std::max(c.Low, start), i, true});
            events.push_back({c.High, i, false});
            if (c.Low > start) points.push_back(c.Low);
            if (c.High < end) points.push_back(c.High);
        }
        std::sort(events.begin(), events.end(), [](const TEvent& a, const TEvent& b) { return a.Address < b.Address; });
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());

        TCodeSequence out;
        out.End = static_cast<std::uint32_t>(end - imageBase);
        std::vector<std::size_t> active;
        std::size_t e = 0, r = 0;
        bool anyOwn = false;
        for (std::uint64_t point : points) {
            // Events at or before the point apply first, so a call ending there is already
            // inactive and one starting there active.
            for (; e < events.size() && events[e].Address <= point; ++e) {
                if (events[e].Starts)
                    active.push_back(events[e].Call);
                else if (auto at = std::find(active.begin(), active.end(), events[e].Call); at != active.end())
                    active.erase(at);
            }
            while (r + 1 < rows.size() && rows[r + 1].Address <= point) ++r;
            // r is the last row at or before the point; the first point is the first row's
            // address.
            const TPlace place = places.Resolve(rows[r], active);
            anyOwn = anyOwn || (place.Line != 0 && places.Own(place.File));
            const std::string& file = program.Files[place.File];
            if (!out.Rows.empty() && out.Rows.back().File == file && out.Rows.back().Line == place.Line) continue;
            out.Rows.push_back({static_cast<std::uint32_t>(point - imageBase), file, place.Line});
        }
        // The first point always makes a row, so a sequence with no own place keeps exactly that
        // row.
        if (!anyOwn) out.Rows.resize(1);
        result.push_back(std::move(out));
    }
    return result;
}

TOwnSource SourcesUnder(std::string folder) {
    // The slash keeps "src" from matching "srcx/a.c"; an empty folder becomes "/", and rfind at 0
    // tests the prefix.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return [folder](const std::string& path) { return path.rfind(folder, 0) == 0; };
}
