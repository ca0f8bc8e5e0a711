/*
 * Builds and prints the element tree: fields and values are escaped as they are set, so printing
 * only joins stored strings, with each child's indentation recomputed from its parent on every
 * print.
 */
#include "crash/report/xml.h"

#include <stdexcept>

TXMLItems::~TXMLItems() {
    while (!items_.empty()) items_.pop_back();
}

TXMLItem* TXMLItems::AddItem(const std::string& name) {
    items_.push_back(std::make_unique<TXMLItem>(name));
    return items_.back().get();
}

TXMLItem* TXMLItems::GetItem(int index) const {
    // Any index outside 0 to Count() - 1 throws std::out_of_range.
    if (index < 0 || index >= Count()) throw std::out_of_range("TXMLItems index " + std::to_string(index));
    return items_[static_cast<std::size_t>(index)].get();
}

TXMLItem::TXMLItem(std::string name) : name_(std::move(name)) {}

TXMLItem* TXMLItem::AddItem(const std::string& name) {
    TXMLItem* child = children_.AddItem(name);
    // Only this path sets the parent; an element added through Items().AddItem keeps a null
    // Parent.
    child->parent_ = this;
    return child;
}

void TXMLItem::AddField(const std::string& name, std::string_view value) {
    attributes_ += ' ';
    attributes_ += name;
    attributes_ += "=\"";
    attributes_ += EncodedString(value);
    attributes_ += '"';
}

void TXMLItem::SetValue(const std::string& text) {
    // Equal text returns early, skipping a second encoding; since both strings start empty,
    // SetValue("") on a new element changes nothing.
    if (text == value_) return;
    value_ = text;
    encodedValue_ = EncodedString(text);
}

std::string TXMLItem::EncodedString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 32 || c == '"' || c == '&' || c == '\'' || c == '<' || c == '>' || c >= 127) {
            out += "&#";
            // Three digits every time, hundreds first: '<' (60) becomes "&#060;" and byte 200
            // becomes "&#200;".
            out += static_cast<char>('0' + c / 100);
            out += static_cast<char>('0' + c / 10 % 10);
            out += static_cast<char>('0' + c % 10);
            out += ';';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void TXMLItem::AppendXMLText(std::string& target) {
    target += indent_;
    target += '<';
    target += name_;
    target += attributes_;
    if (encodedValue_.empty() && children_.Count() == 0) {
        target += "/>\r\n";
        return;
    }
    target += '>';
    target += encodedValue_;
    if (children_.Count() > 0) {
        target += "\r\n";
        for (auto& child : children_.items_) {
            // Overwrites any indent set on the child, so only the root's SetIndent lasts through
            // printing.
            child->indent_ = indent_ + "  ";
            child->AppendXMLText(target);
        }
        target += indent_;
    }
    target += "</";
    target += name_;
    target += ">\r\n";
}

std::string TXMLItem::GetXMLText() {
    std::string s;
    AppendXMLText(s);
    return s;
}
