#include "crash/report/assembly/report_text.h"

#include "crash/report/log/log_item.h"

void InsertCustomInformation(TReportText& report, const std::string& custom, const TBeaconModuleOptions& options) {
    if (custom.empty()) return;
    TLogItem section(6);
    section.AddHeader(options.GetCustomizedTexts(mtDialog_CustomDataHeader));
    section.AddItem("", custom, true);
    report.General += "\r\n" + section.GetString();
}
