#pragma once
// The reporter's customizable texts and the labels of the report's general
// fields.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Every text the reporter shows or writes is one of these kinds.
enum TMessageType : std::uint8_t {
    mtInformationMsgCaption,
    mtQuestionMsgCaption,
    mtDialog_Caption,
    mtDialog_ErrorMsgCaption,
    mtDialog_GeneralCaption,
    mtDialog_GeneralHeader,
    mtDialog_CallStackCaption,
    mtDialog_CallStackHeader,
    mtDialog_ModulesCaption,
    mtDialog_ModulesHeader,
    mtDialog_CPUCaption,
    mtDialog_CPUHeader,
    mtDialog_CustomDataCaption,
    mtDialog_CustomDataHeader,
    mtDialog_OKButtonCaption,
    mtDialog_TerminateButtonCaption,
    mtDialog_RestartButtonCaption,
    mtDialog_DetailsButtonCaption,
    mtDialog_SendMessage,
    mtDialog_ScreenshotMessage,
    mtDialog_CopyMessage,
    mtDialog_SupportMessage,
    mtLog_AppHeader,
    mtLog_AppStartDate,
    mtLog_AppName,
    mtLog_AppVersionNumber,
    mtLog_AppParameters,
    mtLog_AppCompilationDate,
    mtLog_ExcHeader,
    mtLog_ExcDate,
    mtLog_ExcAddress,
    mtLog_ExcModule,
    mtLog_ExcType,
    mtLog_ExcMessage,
    mtLog_ActCtrlsHeader,
    mtLog_ActCtrlsFormClass,
    mtLog_ActCtrlsFormText,
    mtLog_ActCtrlsControlClass,
    mtLog_ActCtrlsControlText,
    mtLog_CmpHeader,
    mtLog_CmpName,
    mtLog_CmpUser,
    mtLog_CmpTotalMemory,
    mtLog_CmpFreeMemory,
    mtLog_CmpTotalDisk,
    mtLog_CmpFreeDisk,
    mtLog_CmpSystemUpTime,
    mtLog_CmpProcessor,
    mtLog_CmpDisplayMode,
    mtLog_OSHeader,
    mtLog_OSType,
    mtLog_OSBuildN,
    mtLog_OSUpdate,
    mtLog_OSLanguage,
    mtLog_NetHeader,
    mtLog_NetIP,
    mtLog_NetSubmask,
    mtLog_NetGateway,
    mtLog_NetDNS1,
    mtLog_NetDNS2,
    mtLog_NetDHCP,
    mtLog_CustInfoHeader,
    mtCallStack_Address,
    mtCallStack_Name,
    mtCallStack_Unit,
    mtCallStack_Class,
    mtCallStack_Procedure,
    mtCallStack_Line,
    mtCallStack_MainThread,
    mtCallStack_ExceptionThread,
    mtCallStack_RunningThread,
    mtCallStack_CallingThread,
    mtCallStack_ThreadID,
    mtCallStack_ThreadPriority,
    mtCallStack_ThreadClass,
    mtSendDialog_Caption,
    mtSendDialog_Message,
    mtSendDialog_Resolving,
    mtSendDialog_Connecting,
    mtSendDialog_Connected,
    mtSendDialog_Sending,
    mtReproduceDialog_Caption,
    mtReproduceDialog_Request,
    mtReproduceDialog_OKButtonCaption,
    mtModules_Handle,
    mtModules_Name,
    mtModules_Description,
    mtModules_Version,
    mtModules_Size,
    mtModules_LastModified,
    mtModules_Path,
    mtCPU_Registers,
    mtCPU_Stack,
    mtCPU_MemoryDump,
    mtSend_SuccessMsg,
    mtSend_FailureMsg,
};

constexpr int MessageTypeCount = 96;

using TCustomizedTexts = std::array<std::string, MessageTypeCount>;

// The text a new options object starts with.
std::string_view DefaultCustomizedText(TMessageType type);
// All default texts, in TMessageType order.
TCustomizedTexts DefaultCustomizedTexts();
// The enumerator's own name ("mtDialog_Caption"); empty when out of range.
std::string_view MessageTypeName(TMessageType type);

// One field of the report's general section each.
enum TShowOption : std::uint8_t {
    soAppStartDate,
    soAppName,
    soAppVersionNumber,
    soAppParameters,
    soAppCompilationDate,
    soExcDate,
    soExcAddress,
    soExcModule,
    soExcType,
    soExcMessage,
    soActCtlsFormClass,
    soActCtlsFormText,
    soActCtlsControlClass,
    soActCtlsControlText,
    soCmpName,
    soCmpUser,
    soCmpTotalMemory,
    soCmpFreeMemory,
    soCmpTotalDisk,
    soCmpFreeDisk,
    soCmpSysUpTime,
    soCmpProcessor,
    soCmpDisplayMode,
    soOSType,
    soOSBuildN,
    soOSUpdate,
    soOSLanguage,
    soNetIP,
    soNetSubmask,
    soNetGateway,
    soNetDNS1,
    soNetDNS2,
    soNetDHCP,
};

constexpr int ShowOptionCount = 33;

// "Group|Label", e.g. "Computer|System Up Time"; empty when out of range.
std::string_view ShowOptionDisplayName(TShowOption option);
// The enumerator's own name ("soCmpSysUpTime"); empty when out of range.
std::string_view ShowOptionName(TShowOption option);
