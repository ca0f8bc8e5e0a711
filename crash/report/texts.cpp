/*
 * Looks up the reporter's message texts and report-field labels in two constant tables indexed
 * directly by the enum value, so each table must list its rows in exactly the enum's order. Every
 * lookup checks the value against the enum's count and returns an empty view when it is at or
 * beyond it, instead of reading past the table. All returned views point at string literals and
 * stay valid for the whole run; DefaultCustomizedTexts is the only function that copies, building
 * an owned array of every default text.
 */
#include "crash/report/texts.h"

namespace {
// One row per TMessageType, at the enumerator's own position: Name is the enumerator spelled as in
// the enum, Text the default wording, kept exactly as written, including any '&' and CR LF.
struct TTextEntry {
    std::string_view Name;
    std::string_view Text;
};

// Names and default texts side by side, so that the order of one cannot
// drift from the other.
constexpr TTextEntry Texts[MessageTypeCount] = {
    {"mtInformationMsgCaption", "Information."},
    {"mtQuestionMsgCaption", "Question."},
    {"mtDialog_Caption", "Error."},
    {"mtDialog_ErrorMsgCaption",
     "An error has occurred during program execution.\r\n"
     "Please read the following information for further details."},
    {"mtDialog_GeneralCaption", "General"},
    {"mtDialog_GeneralHeader", "General Information"},
    {"mtDialog_CallStackCaption", "Call Stack"},
    {"mtDialog_CallStackHeader", "Call Stack Information"},
    {"mtDialog_ModulesCaption", "Modules"},
    {"mtDialog_ModulesHeader", "Modules Information"},
    {"mtDialog_CPUCaption", "CPU"},
    {"mtDialog_CPUHeader", "CPU Information"},
    {"mtDialog_CustomDataCaption", "Other"},
    {"mtDialog_CustomDataHeader", "Other Information"},
    {"mtDialog_OKButtonCaption", "&OK"},
    {"mtDialog_TerminateButtonCaption", "&Terminate"},
    {"mtDialog_RestartButtonCaption", "&Restart"},
    {"mtDialog_DetailsButtonCaption", "&Details"},
    {"mtDialog_SendMessage", "&Send this error via Internet"},
    {"mtDialog_ScreenshotMessage", "&Attach a Screenshot image"},
    {"mtDialog_CopyMessage", "&Copy to Clipboard"},
    {"mtDialog_SupportMessage", "Go to the Support Page"},
    {"mtLog_AppHeader", "Application"},
    {"mtLog_AppStartDate", "Start Date"},
    {"mtLog_AppName", "Name/Description"},
    {"mtLog_AppVersionNumber", "Version Number"},
    {"mtLog_AppParameters", "Parameters"},
    {"mtLog_AppCompilationDate", "Compilation Date"},
    {"mtLog_ExcHeader", "Exception"},
    {"mtLog_ExcDate", "Date"},
    {"mtLog_ExcAddress", "Address"},
    {"mtLog_ExcModule", "Module"},
    {"mtLog_ExcType", "Type"},
    {"mtLog_ExcMessage", "Message"},
    {"mtLog_ActCtrlsHeader", "Active Controls"},
    {"mtLog_ActCtrlsFormClass", "Form Class"},
    {"mtLog_ActCtrlsFormText", "Form Text"},
    {"mtLog_ActCtrlsControlClass", "Control Class"},
    {"mtLog_ActCtrlsControlText", "Control Text"},
    {"mtLog_CmpHeader", "Computer"},
    {"mtLog_CmpName", "Name"},
    {"mtLog_CmpUser", "User"},
    {"mtLog_CmpTotalMemory", "Total Memory"},
    {"mtLog_CmpFreeMemory", "Free Memory"},
    {"mtLog_CmpTotalDisk", "Total Disk"},
    {"mtLog_CmpFreeDisk", "Free Disk"},
    {"mtLog_CmpSystemUpTime", "System Up Time"},
    {"mtLog_CmpProcessor", "Processor"},
    {"mtLog_CmpDisplayMode", "Display Mode"},
    {"mtLog_OSHeader", "Operating System"},
    {"mtLog_OSType", "Type"},
    {"mtLog_OSBuildN", "Build #"},
    {"mtLog_OSUpdate", "Update"},
    {"mtLog_OSLanguage", "Language"},
    {"mtLog_NetHeader", "Network"},
    {"mtLog_NetIP", "IP Address"},
    {"mtLog_NetSubmask", "Submask"},
    {"mtLog_NetGateway", "Gateway"},
    {"mtLog_NetDNS1", "DNS 1"},
    {"mtLog_NetDNS2", "DNS 2"},
    {"mtLog_NetDHCP", "DHCP"},
    {"mtLog_CustInfoHeader", "Custom Information"},
    {"mtCallStack_Address", "Address"},
    {"mtCallStack_Name", "Module"},
    {"mtCallStack_Unit", "Unit"},
    {"mtCallStack_Class", "Class"},
    {"mtCallStack_Procedure", "Procedure/Method"},
    {"mtCallStack_Line", "Line"},
    {"mtCallStack_MainThread", "Main"},
    {"mtCallStack_ExceptionThread", "Exception Thread"},
    {"mtCallStack_RunningThread", "Running Thread"},
    {"mtCallStack_CallingThread", "Calling Thread"},
    {"mtCallStack_ThreadID", "ID"},
    {"mtCallStack_ThreadPriority", "Priority"},
    {"mtCallStack_ThreadClass", "Class"},
    {"mtSendDialog_Caption", "Send."},
    {"mtSendDialog_Message", "Message"},
    {"mtSendDialog_Resolving", "Resolving DNS..."},
    {"mtSendDialog_Connecting", "Connecting with server..."},
    {"mtSendDialog_Connected", "Connected with server."},
    {"mtSendDialog_Sending", "Sending message..."},
    {"mtReproduceDialog_Caption", "Request"},
    {"mtReproduceDialog_Request", "Please describe the steps to reproduce the error:"},
    {"mtReproduceDialog_OKButtonCaption", "&OK"},
    {"mtModules_Handle", "Handle"},
    {"mtModules_Name", "Name"},
    {"mtModules_Description", "Description"},
    {"mtModules_Version", "Version"},
    {"mtModules_Size", "Size"},
    {"mtModules_LastModified", "Modified"},
    {"mtModules_Path", "Path"},
    {"mtCPU_Registers", "Registers"},
    {"mtCPU_Stack", "Stack"},
    {"mtCPU_MemoryDump", "Memory Dump"},
    {"mtSend_SuccessMsg", "The message was sent successfully."},
    {"mtSend_FailureMsg", "Sorry, sending the message didn't work."},
};

// One row per TShowOption, at the enumerator's position: Name is the enumerator's spelling,
// Display is the section and the field label joined by '|'.
struct TShowEntry {
    std::string_view Name;
    std::string_view Display;
};

// Sized by ShowOptionCount, as Texts is by MessageTypeCount: too many rows fail to compile, but
// too few leave the trailing rows as empty views, which the lookups would then return for in-range
// values, so a new enumerator needs its row here at the same position and a raised count.
constexpr TShowEntry ShowOptions[ShowOptionCount] = {
    {"soAppStartDate", "Application|Start Date"},
    {"soAppName", "Application|Name"},
    {"soAppVersionNumber", "Application|Version Number"},
    {"soAppParameters", "Application|Parameters"},
    {"soAppCompilationDate", "Application|Compilation Date"},
    {"soExcDate", "Exception|Date"},
    {"soExcAddress", "Exception|Address"},
    {"soExcModule", "Exception|Module"},
    {"soExcType", "Exception|Type"},
    {"soExcMessage", "Exception|Message"},
    {"soActCtlsFormClass", "Active Controls|Form Class"},
    {"soActCtlsFormText", "Active Controls|Form Text"},
    {"soActCtlsControlClass", "Active Controls|Control Class"},
    {"soActCtlsControlText", "Active Controls|Control Text"},
    {"soCmpName", "Computer|Name"},
    {"soCmpUser", "Computer|User"},
    {"soCmpTotalMemory", "Computer|Total Memory"},
    {"soCmpFreeMemory", "Computer|Free Memory"},
    {"soCmpTotalDisk", "Computer|Total Disk"},
    {"soCmpFreeDisk", "Computer|Free Disk"},
    {"soCmpSysUpTime", "Computer|System Up Time"},
    {"soCmpProcessor", "Computer|Processor"},
    {"soCmpDisplayMode", "Computer|Display Mode"},
    {"soOSType", "Operating System|Type"},
    {"soOSBuildN", "Operating System|Build #"},
    {"soOSUpdate", "Operating System|Update"},
    {"soOSLanguage", "Operating System|Language"},
    {"soNetIP", "Network|IP Address"},
    {"soNetSubmask", "Network|Submask"},
    {"soNetGateway", "Network|Gateway"},
    {"soNetDNS1", "Network|DNS 1"},
    {"soNetDNS2", "Network|DNS 2"},
    {"soNetDHCP", "Network|DHCP"},
};
}  // namespace

// Returns the default text for the kind, e.g. mtDialog_OKButtonCaption gives "&OK". The comparison
// is on the integer value, so static_cast<TMessageType>(96), equal to MessageTypeCount, gives an
// empty view.
std::string_view DefaultCustomizedText(TMessageType type) {
    return type < MessageTypeCount ? Texts[type].Text : std::string_view();
}

// Copies each default text into an owned std::string in TMessageType order, so the caller can
// change its array without touching the table; slot i holds the text of enumerator i.
TCustomizedTexts DefaultCustomizedTexts() {
    TCustomizedTexts texts;
    for (int i = 0; i < MessageTypeCount; ++i) texts[i] = Texts[i].Text;
    return texts;
}

// Same range rule as DefaultCustomizedText, but reads the Name column: mtDialog_Caption gives
// "mtDialog_Caption", and any value from MessageTypeCount up gives empty.
std::string_view MessageTypeName(TMessageType type) {
    return type < MessageTypeCount ? Texts[type].Name : std::string_view();
}

// Reads the Display column: soNetDNS1 gives "Network|DNS 1"; a value of ShowOptionCount (33) or
// more gives an empty view.
std::string_view ShowOptionDisplayName(TShowOption option) {
    return option < ShowOptionCount ? ShowOptions[option].Display : std::string_view();
}

// Reads the Name column of the same table, so an option's name and display text always come from
// one row.
std::string_view ShowOptionName(TShowOption option) {
    return option < ShowOptionCount ? ShowOptions[option].Name : std::string_view();
}
