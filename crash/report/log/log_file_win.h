#pragma once
// The file tests behind the log's working-file fallback.
#include <string>

// Tests by opening; a file that the writable test created is deleted again.
bool IsReadableFile(const std::string& fileName);
bool IsWritableFile(const std::string& fileName);

// The name itself when the file can be used (read, or read and written);
// otherwise the same file name in "<UserProfile>\Bugbeacon\<program name
// without extension>\" when that one can be used; otherwise the name itself.
std::string GetWorkingFile(const std::string& fileName, bool readOnly);
