#pragma once
// The report archive on disk: TTGZWriter packs files into a ".tgz",
// TTGZExtractor unpacks one into a folder.
#include <string>
#include <string_view>
#include <vector>

#include "crash/delivery/tar_reader.h"
#include "crash/delivery/tgz.h"
#include "rt/object.h"

// Builds the tar data in memory; Close (or the destructor) writes the
// compressed archive, replacing an existing file. Not a TObject: its
// destructor must be able to raise, which a noexcept base destructor forbids.
class TTGZWriter {
public:
    explicit TTGZWriter(std::string archivePath);
    TTGZWriter(const TTGZWriter&) = delete;
    TTGZWriter& operator=(const TTGZWriter&) = delete;
    // Writes the archive unless Close already did. An error writing it
    // propagates, except while another exception is unwinding the stack:
    // that one is the error the caller sees.
    ~TTGZWriter() noexcept(false);

    // Adds a whole file under the file-name part of `nameInArchive` (of the
    // path when empty), with its last-write time. EFOpenError / EReadError
    // when it cannot be read.
    void AddFile(const std::string& filePath, const std::string& nameInArchive = {});
    void AddStream(std::string_view data, const std::string& name, double time);
    // Appends the end block, compresses and writes the file. EZLibError,
    // EFCreateError or EWriteError on failure; afterwards nothing is added.
    void Close();

    const std::string& ArchivePath() const { return path_; }

private:
    std::string path_;
    TTarArchive tar_;
    bool closed_ = false;
    int unwinding_;  // exceptions in flight when constructed
};

// A file's last-write time (UTC) as a date-time value; 0 when it cannot be
// found or is a folder.
double FileTimeUTC(const std::string& path);

// Unpacks a ".tgz" into a folder; all work happens in the constructor.
// Entries that would leave the folder, links and special entries are
// skipped and listed in Skipped(). Missing subfolders are created.
class TTGZExtractor : public TObject {
public:
    TTGZExtractor(const std::string& archivePath, const std::string& folder);
    const std::vector<std::string>& Skipped() const { return skipped_; }

private:
    std::vector<std::string> skipped_;
};

// Writes extracted entries below a folder (with a trailing backslash).
class TFolderTarSink : public TTarSink {
public:
    explicit TFolderTarSink(std::string folder) : folder_(std::move(folder)) {}
    void MakeFolder(const std::string& relativePath) override;
    void WriteFile(const std::string& relativePath, std::string_view data, double time) override;

private:
    std::string folder_;
};
