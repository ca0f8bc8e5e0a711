#include "crash/report/assembly/report_text.h"

#include "crash/report/log/log_item.h"

void InsertCustomInformation(TReportText& report, const std::string& custom, const TBeaconModuleOptions& options) {
    if (custom.empty()) return;
    TLogItem section(6);
    section.AddHeader(options.GetCustomizedTexts(mtDialog_CustomDataHeader));
    section.AddItem("", custom, true);
    report.General += "\r\n" + section.GetString();
}

void AppendReproduceText(TReportText& report, const std::string& caption, const std::string& steps) {
    if (steps.empty()) return;
    // An empty line would end the section early for its readers.
    std::string text = steps;
    for (std::size_t at; (at = text.find("\r\n\r\n")) != std::string::npos;) text.erase(at, 2);
    // Behind the CPU section's two headers: the log reads it as the third
    // header and rule after the modules table.
    std::string& end = report.Cpu;
    while (end.size() >= 2 && end.compare(end.size() - 2, 2, "\r\n") == 0) end.resize(end.size() - 2);
    end += "\r\n\r\n" + caption + ":\r\n" + std::string(caption.size() + 1, '-') + "\r\n" + text + "\r\n\r\n";
}
