#pragma once
// Lays out the name-and-value sections of a report: numbered items whose
// ": " separators stand in one column per section.
#include <string>
#include <vector>

#include "rt/object.h"

class TLogItem : public TObject {
public:
    explicit TLogItem(int firstHeaderNumber);

    // Empties the text; numbering starts again from the first header number.
    void Clear();
    void AddHeader(const std::string& title);
    // Takes the next item number even when not shown, so that numbers stay
    // fixed whatever the options hide.
    void AddItem(const std::string& name, const std::string& value, bool shown);
    // The aligned text ending in CR LF; empty when no item was shown.
    std::string GetString() const;

    int HeaderNumber() const { return headerNumber_; }
    int ItemNumber() const { return itemNumber_; }

private:
    struct TShownItem {
        std::string Head;                // "  h.i name"
        std::vector<std::string> Lines;  // the value's lines, laid out
    };
    struct TSection {
        std::string Title;
        std::vector<TShownItem> Items;
    };
    int firstHeaderNumber_;
    std::vector<TSection> sections_;
    int headerNumber_ = 0;
    int itemNumber_ = 0;
};

// The lines of a text split at CR LF, LF or CR.
std::vector<std::string> SplitTextLines(const std::string& text);

// A value as an item line carries it: ": " written as ":_", empty lines as
// ".", lines after the first prefixed by `indent`. Line breaks are CR LF, LF
// or CR on input and CR LF on output.
std::string LayOutItemValue(const std::string& value, const std::string& indent);
