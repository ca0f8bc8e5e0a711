/*
 * Connects the in-memory tar and gzip code to files on disk. TTGZWriter collects entries in a
 * TTarArchive, then compresses the finished tar once and writes it to its path on Close or in its
 * destructor. TTGZExtractor reads a whole archive, inflates it and hands the tar to ExtractTar
 * with a TFolderTarSink, which joins each safe relative path to its folder.
 */
#include "crash/delivery/tgz_win.h"

#include <windows.h>

#include <exception>

#include "rt/exception.h"
#include "rt/files_win.h"
#include "rt/paths.h"
#include "rt/strings.h"

double FileTimeUTC(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a) || (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    const std::uint64_t ticks = (static_cast<std::uint64_t>(a.ftLastWriteTime.dwHighDateTime) << 32) |
                                a.ftLastWriteTime.dwLowDateTime;
    // FILETIME counts 100 ns since 1601-01-01, which is date-time -109205.
    const double ms = static_cast<double>(ticks / 10000);
    return ms / 86400000.0 - 109205.0;
}

TTGZWriter::TTGZWriter(std::string archivePath)
    : path_(std::move(archivePath)), unwinding_(std::uncaught_exceptions()) {}

TTGZWriter::~TTGZWriter() noexcept(false) {
    if (closed_) return;
    // More exceptions in flight than at construction means this object is being destroyed during
    // unwinding, so an error from Close is dropped.
    if (std::uncaught_exceptions() > unwinding_) {
        try {
            Close();
        } catch (...) {
        }
    } else {
        Close();
    }
}

void TTGZWriter::AddFile(const std::string& filePath, const std::string& nameInArchive) {
    std::string name = ExtractFileName(nameInArchive.empty() ? filePath : nameInArchive);
    std::string data = ReadFileBytes(filePath);
    AddStream(data, name, FileTimeUTC(filePath));
}

void TTGZWriter::AddStream(std::string_view data, const std::string& name, double time) {
    if (closed_) throw ETGZError("Archive already written: " + path_);
    tar_.AddStream(data, name, time);
}

void TTGZWriter::Close() {
    if (closed_) return;
    // Set before the work is done, so a Close that fails is not tried again by the destructor.
    closed_ = true;
    std::string gz = MakeGZip(tar_.Finish(), GZipStoredName(path_));
    WriteFileBytes(path_, gz);
}

void TFolderTarSink::MakeFolder(const std::string& relativePath) {
    std::string path = folder_ + relativePath;
    if (!ForceDirectories(path)) throw EFCreateError("Cannot create folder \"" + path + "\"");
}

void TFolderTarSink::WriteFile(const std::string& relativePath, std::string_view data, double) {
    std::string path = folder_ + relativePath;
    std::string parent = ExtractFilePath(path);
    if (!ForceDirectories(parent)) throw EFCreateError("Cannot create folder \"" + parent + "\"");
    WriteFileBytes(path, data);
}

TTGZExtractor::TTGZExtractor(const std::string& archivePath, const std::string& folder) {
    TFolderTarSink sink(IncludeTrailingBackslash(Trim(folder)));
    ExtractTar(ExtractGZipStream(ReadFileBytes(archivePath)), sink, &skipped_);
}
