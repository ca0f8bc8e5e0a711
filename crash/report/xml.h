#pragma once
// A minimal XML writer for the XML copy of stored crash reports: a tree of
// elements with attributes and an optional text value, printed with two
// blanks of indentation per level. No declaration; reads no XML.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt/object.h"

class TXMLItem;

// Owns its elements and frees them from the last to the first.
class TXMLItems {
public:
    TXMLItems() = default;
    TXMLItems(const TXMLItems&) = delete;
    TXMLItems& operator=(const TXMLItems&) = delete;
    ~TXMLItems();

    TXMLItem* AddItem(const std::string& name);
    TXMLItem* GetItem(int index) const;
    int Count() const { return static_cast<int>(items_.size()); }

private:
    friend class TXMLItem;
    std::vector<std::unique_ptr<TXMLItem>> items_;
};

class TXMLItem : public TObject {
public:
    explicit TXMLItem(std::string name);

    // A child at the end of the child list.
    TXMLItem* AddItem(const std::string& name);
    // Appends ` name="value"` (value escaped); the order is kept and a name
    // may repeat.
    void AddField(const std::string& name, std::string_view value);
    void SetValue(const std::string& text);

    // Codes 0-31, 34, 38, 39, 60, 62 and 127-255 as "&#" + three digits + ";".
    static std::string EncodedString(std::string_view text);

    // Prints this element and its subtree, every line ending in CR LF;
    // children are indented by two blanks more than their parent.
    void AppendXMLText(std::string& target);
    std::string GetXMLText();
    // Writes GetXMLText as text lines, each ending in CR LF. Windows only
    // (xml_win.cpp); EFCreateError / EWriteError on failure.
    void SaveXMLToFile(const std::string& fileName);

    const std::string& Name() const { return name_; }
    const std::string& Value() const { return value_; }
    const std::string& EncodedValue() const { return encodedValue_; }
    const std::string& Attributes() const { return attributes_; }
    const std::string& Indent() const { return indent_; }
    void SetIndent(std::string indent) { indent_ = std::move(indent); }
    TXMLItems& Items() { return children_; }
    TXMLItem* Parent() const { return parent_; }

private:
    std::string name_;
    std::string value_;
    std::string encodedValue_;
    std::string attributes_;
    std::string indent_;
    TXMLItems children_;
    TXMLItem* parent_ = nullptr;
};
