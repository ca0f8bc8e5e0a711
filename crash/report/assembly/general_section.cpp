/*
 * Turns a TGeneralFacts record into the report's general section. BuildGeneralSection feeds a
 * TLogItem with headers and labelled items in a fixed order of six groups. Each label comes from
 * the options' customized texts, and the show options decide whether each item is visible. The
 * fixed first line and an empty line go in front. Two small helpers shape single values: the
 * exception address and the exception message.
 */
#include "crash/report/assembly/general_section.h"

#include "crash/report/log/log_item.h"
#include "rt/strings.h"

// Address 0 means no known address and gives an empty item. Otherwise, for example, 4198400
// becomes 00401000.
std::string ExceptionAddressText(std::uint32_t address) { return address ? IntToHex(address, 8) : std::string(); }

std::string MessageWithFullStop(const std::string& message) {
    // Blanks and line ends after the last word are no end of a sentence.
    std::string text = TrimRight(message);
    // An empty message stays empty instead of becoming a lone '.', and a final '.' is not doubled.
    // For example, "Access violation  " becomes "Access violation.".
    if (text.empty() || text.back() == '.') return text;
    return text + ".";
}

std::string BuildGeneralSection(const TGeneralFacts& f, const TBeaconModuleOptions& options) {
    const TShowOptions& show = options.ShowOptions();
    // Collects every header and item in call order; GetString renders them all once, at the end.
    TLogItem log(0);
    auto header = [&](TMessageType title) { log.AddHeader(options.GetCustomizedTexts(title)); };
    // The item is passed on in every case, with false as the third argument unless the caller
    // allows it and the show options contain its option. So one veto from either side is enough to
    // hide it.
    auto item = [&](TMessageType label, TShowOption option, const std::string& value, bool allowed = true) {
        log.AddItem(options.GetCustomizedTexts(label), value, allowed && show.Contains(option));
    };

    header(mtLog_AppHeader);
    item(mtLog_AppStartDate, soAppStartDate, f.AppStartDate);
    item(mtLog_AppName, soAppName, f.AppName);
    item(mtLog_AppVersionNumber, soAppVersionNumber, f.AppVersion);
    item(mtLog_AppParameters, soAppParameters, f.AppParameters);
    item(mtLog_AppCompilationDate, soAppCompilationDate, f.AppCompilationDate);

    header(mtLog_ExcHeader);
    item(mtLog_ExcDate, soExcDate, f.ExcDate);
    item(mtLog_ExcAddress, soExcAddress, ExceptionAddressText(f.ExcAddress));
    item(mtLog_ExcModule, soExcModule, f.ExcModule);
    // Without an exception object, the type and the message fall back to fixed English texts, not
    // to the options' customized texts.
    item(mtLog_ExcType, soExcType, f.HasObject ? f.ExcClass : "Unknown exception type.");
    item(mtLog_ExcMessage, soExcMessage,
         f.HasObject && f.IsException ? MessageWithFullStop(f.ExcMessage) : "Unknown error message.");

    header(mtLog_ActCtrlsHeader);
    // For console and web programs the four active-control items are hidden, whatever the show
    // options say. GatherGeneralFacts leaves those facts empty for such programs.
    const bool windowed = !f.ConsoleOrWebProgram;
    item(mtLog_ActCtrlsFormClass, soActCtlsFormClass, f.FormClass, windowed);
    item(mtLog_ActCtrlsFormText, soActCtlsFormText, f.FormText, windowed);
    item(mtLog_ActCtrlsControlClass, soActCtlsControlClass, f.ControlClass, windowed);
    item(mtLog_ActCtrlsControlText, soActCtlsControlText, f.ControlText, windowed);

    header(mtLog_CmpHeader);
    item(mtLog_CmpName, soCmpName, f.CmpName);
    item(mtLog_CmpUser, soCmpUser, f.CmpUser);
    item(mtLog_CmpTotalMemory, soCmpTotalMemory, f.TotalMemory);
    item(mtLog_CmpFreeMemory, soCmpFreeMemory, f.FreeMemory);
    item(mtLog_CmpTotalDisk, soCmpTotalDisk, f.TotalDisk);
    item(mtLog_CmpFreeDisk, soCmpFreeDisk, f.FreeDisk);
    item(mtLog_CmpSystemUpTime, soCmpSysUpTime, f.UpTime);
    item(mtLog_CmpProcessor, soCmpProcessor, f.Processor);
    item(mtLog_CmpDisplayMode, soCmpDisplayMode, f.DisplayMode);

    header(mtLog_OSHeader);
    item(mtLog_OSType, soOSType, f.OSType);
    item(mtLog_OSBuildN, soOSBuildN, f.OSBuild);
    item(mtLog_OSUpdate, soOSUpdate, f.OSUpdate);
    item(mtLog_OSLanguage, soOSLanguage, f.OSLanguage);

    header(mtLog_NetHeader);
    item(mtLog_NetIP, soNetIP, f.NetIP);
    item(mtLog_NetSubmask, soNetSubmask, f.NetSubmask);
    item(mtLog_NetGateway, soNetGateway, f.NetGateway);
    item(mtLog_NetDNS1, soNetDNS1, f.NetDNS1);
    item(mtLog_NetDNS2, soNetDNS2, f.NetDNS2);
    item(mtLog_NetDHCP, soNetDHCP, f.NetDHCP);

    return std::string(kReportFirstLine) + "\r\n\r\n" + log.GetString();
}
