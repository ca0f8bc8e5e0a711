#pragma once
// The crash log: stored reports one after another, each ended by a
// terminator of three line breaks and parted by one more; readers that find
// a stored report's sections again, and its XML form. Files are reached only
// through log_file_win.cpp or a TLogStream, so the text handling runs
// anywhere.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "rt/object.h"

inline constexpr std::string_view kLogTerminator = "\r\n\r\n\r\n";
inline constexpr std::string_view kLogSeparator = "\r\n";
// A rule line followed by a table row: every report holds one.
inline constexpr std::string_view kLogReportMark = "-\r\n|";

// Where a log's bytes come from and go to.
class TLogStream {
public:
    virtual ~TLogStream() = default;
    // Everything from the current position to the end.
    virtual std::string ReadToEnd() = 0;
    virtual void Write(std::string_view bytes) = 0;
};

class TStringLogStream : public TLogStream {
public:
    explicit TStringLogStream(std::string data = {}) : Data(std::move(data)) {}
    std::string ReadToEnd() override;
    void Write(std::string_view bytes) override;

    std::string Data;
    std::size_t Position = 0;
};

class TLogFile : public TObject {
public:
    // An empty log that belongs to no file.
    TLogFile();
    // Windows only (log_file_win.cpp): the log of this file, or of its
    // working copy under the user profile when the file cannot be used; read
    // now when it exists.
    TLogFile(const std::string& fileName, bool readOnly);

    void LoadFromStream(TLogStream& stream);
    // What LoadFromStream does with the bytes it read: five bytes or fewer
    // hold no report.
    void LoadFromText(std::string_view text);
    // Replaces the reports by those of a text in the file format. Lone CRs
    // and LFs count as line breaks; a text without a final terminator is
    // read as if it had one.
    void ParseBuffer(std::string_view text);
    void SaveToStream(TLogStream& stream) const;
    // The reports in the file format: no separator after the last.
    std::string FileText() const;

    // Windows only. Writes the log beside itself and puts it in place in one
    // step, so that the file is always the old log or the new one; a file
    // that held no report is first moved aside, not overwritten.
    void Save();
    // Windows only: GetXML as a file, every line ending in CR LF.
    void SaveXMLCopy(const std::string& fileName);

    // Keeps the newest `maximum` reports, the new one included; a maximum
    // below 1 counts as 1.
    void Append(std::string_view report, int maximum);

    // Forgets every report; the file keeps them until the next Save.
    void Clear() { reports_.clear(); }
    int GetCount() const { return static_cast<int>(reports_.size()); }
    // A report's text with its terminator; empty out of range.
    std::string GetItem(int index) const;
    // FileText with a trailing CR LF.
    std::string GetText() const;

    // True when one stored report holds every named item with exactly the
    // given value (names and values pair up by position).
    bool FindItem(const std::vector<std::string>& names, const std::vector<std::string>& values) const;
    // The value of item `name` ("1.3") of report `index` as it was given:
    // line breaks CR LF, trimmed. Empty when absent.
    std::string FindItemValue(const std::string& name, int index) const;

    // A position in a report: from the first report mark, `count` times past
    // the next blank line, or past the next header and its rule. npos when a
    // mark is missing.
    static std::size_t SectionIndex(std::string_view text, int count, bool byBlankLines);

    std::string GetItem_Generals(int index) const;
    std::string GetItem_CallStack(int index) const;
    std::string GetItem_Modules(int index) const;
    std::string GetItem_CPU(int index) const;
    std::string GetItem_Reproduce(int index) const;
    // The first line from its 11th character on ("5.1.12").
    std::string GetLogVersion(int index) const;

    std::string GetItem_GeneralsXML(int index) const;
    std::string GetItem_CallStackXML(int index) const;
    std::string GetItem_ModulesXML(int index) const;
    std::string GetItem_CPUXML(int index) const;
    std::string GetItem_ReproduceXML(int index) const;
    std::string GetItem_XML(int index) const;
    std::string GetXML() const;

    const std::string& FileName() const { return fileName_; }
    // Deciphers the enciphered names of stored call stacks.
    const std::string& Password() const { return password_; }
    void SetPassword(std::string password) { password_ = std::move(password); }
    // The titles by which a thread's title row says it is another running
    // thread or the thread that resumed the one before; by default the
    // reporter's default texts.
    void SetThreadTitles(std::string running, std::string calling);
    // The file held something, but no report (Windows only).
    bool HeldNoLog() const { return heldNoLog_; }

private:
    bool InRange(int index) const { return index >= 0 && index < GetCount(); }

    std::string fileName_;
    bool heldNoLog_ = false;
    std::vector<std::string> reports_;
    std::string password_;
    std::string runningTitle_;
    std::string callingTitle_;
};

// Lone CRs and LFs become CR LF.
std::string NormalizeLineBreaks(std::string_view text);
