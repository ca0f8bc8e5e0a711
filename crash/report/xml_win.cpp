/*
 * Saves the element's XML text to the named file through a string list.
 */
#include "crash/report/xml.h"
#include "rt/files_win.h"
#include "rt/string_list.h"

void TXMLItem::SaveXMLToFile(const std::string& fileName) {
    TStringList lines;
    lines.SetText(GetXMLText());
    WriteFileBytes(fileName, lines.Text());
}
