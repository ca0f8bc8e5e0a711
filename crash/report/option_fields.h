/*
 * Lists every module option once as X(name, type, default, setter kind). Each user defines X to
 * turn an entry into a field, a setter or an assignment, then passes it to BEACON_OPTION_FIELDS.
 * The order of entries is the order of those expansions, and so also the order in which Assign
 * calls the setters. Active and the customized texts are not listed and are handled by hand.
 */
#pragma once
// The table of a module's options: name, type, default and how it is set.
// Values, getters, setters, Assign, equality and the build tool's option
// descriptions are all made from it, so an option is one line here. (The
// options stream reads and writes its fields by hand: its layout changes
// with the data version.)
//
// Setter PLAIN: stores the value and publishes. Setter OWN: written by hand
// (it does more than store).
//
// A default with commas in it stands in parentheses.

// Expands to what follows the setter kind only for a PLAIN setter.
#define BEACON_IF_PLAIN(Setter, ...) BEACON_IF_PLAIN_##Setter(__VA_ARGS__)
// Token pasting picks this macro when the setter kind is PLAIN; it gives its arguments back
// unchanged, commas included, so a whole function definition can pass through it.
#define BEACON_IF_PLAIN_PLAIN(...) __VA_ARGS__
// OWN swallows its arguments, so no setter is generated and the class defines Set<name> by hand,
// as it does for FreezeActivate and ErrorsNumberToSave.
#define BEACON_IF_PLAIN_OWN(...)

// The setter kind must be PLAIN or OWN, because BEACON_IF_PLAIN pastes it into a macro name. The
// default is an expression written out wherever an entry is expanded. Commas inside its braces
// would otherwise split it into extra macro arguments, hence the parentheses around the set
// defaults. Calls such as AllShowOptions() and DefaultHTMLLayout() run at each use of the
// expansion. Of the OWN entries, ErrorsNumberToSave's setter raises values below 1 to 1.
// FreezeActivate's setter stores and publishes, and Commit sets it after the other fields,
// together with Active.
#define BEACON_OPTION_FIELDS(X)                                                                                  \
    X(SMTPFrom, std::string, std::string(DefaultSMTPFrom), PLAIN)                                              \
    X(SMTPHost, std::string, {}, PLAIN)                                                                        \
    X(SMTPUserID, std::string, {}, PLAIN)                                                                      \
    X(SMTPPassword, std::string, {}, PLAIN)                                                                    \
    X(SMTPPort, std::uint16_t, 25, PLAIN)                                                                      \
    X(TerminateBtnOperation, TTerminateBtnOperation, tbRestart, PLAIN)                                         \
    X(FreezeActivate, bool, false, OWN)                                                                        \
    X(FreezeTimeout, std::int32_t, 60, PLAIN)                                                                  \
    X(FreezeMessage, std::string, "The application seems to be frozen.", PLAIN)                                \
    X(ShowOptions, TShowOptions, AllShowOptions(), PLAIN)                                                      \
    X(ExceptionClassName, TStringList, {}, PLAIN)                                                              \
    X(ExceptionMessage, TStringList, {}, PLAIN)                                                                \
    X(ActivateLog, bool, false, PLAIN)                                                                         \
    X(ActivateHandle, bool, true, PLAIN)                                                                       \
    X(AppendLogs, bool, false, PLAIN)                                                                          \
    X(ShowTerminateBtn, bool, true, PLAIN)                                                                     \
    X(SaveLogFile, bool, true, PLAIN)                                                                          \
    X(LogOptions, TLogOptions, (TLogOptions{loSaveModulesSection, loSaveCPUSection}), PLAIN)                   \
    X(CommonSendOptions, TCommonSendOptions,                                                                   \
      (TCommonSendOptions{sndShowSendDialog, sndSendScreenshot, sndSendLastHTMLPage}), PLAIN)                  \
    X(ForegroundTab, TForegroundType, ftGeneral, PLAIN)                                                        \
    X(ErrorsNumberToSave, std::int32_t, 32, OWN)                                                               \
    X(ErrorsNumberToShowTerminateBtn, std::int32_t, 3, PLAIN)                                                  \
    X(OutputPath, std::string, {}, PLAIN)                                                                      \
    X(EMailAddresses, std::string, {}, PLAIN)                                                                  \
    X(EMailSubject, std::string, {}, PLAIN)                                                                    \
    X(EMailMessage, std::string, {}, PLAIN)                                                                    \
    X(EMailSendMode, TEmailSendMode, esmNoSend, PLAIN)                                                         \
    X(WebSendMode, TWebSendMode, wsmNoSend, PLAIN)                                                             \
    X(AttachedFiles, std::string, {}, PLAIN)                                                                   \
    X(ExceptionDialogOptions, TExceptionDialogOptions,                                                         \
      (TExceptionDialogOptions{edoShowExceptionDialog, edoSendEmailChecked, edoAttachScreenshotChecked,        \
                               edoShowCopyToClipOption, edoShowDetailsButton}),                                \
      PLAIN)                                                                                                   \
    X(AutoCloseDialogSecs, std::int32_t, 0, PLAIN)                                                             \
    X(SupportURL, std::string, {}, PLAIN)                                                                      \
    X(HTMLLayout, std::string, DefaultHTMLLayout(), PLAIN)                                                     \
    X(AutoCrashOperation, TTerminateBtnOperation, tbRestart, PLAIN)                                            \
    X(AutoCrashNumber, std::int32_t, 10, PLAIN)                                                                \
    X(AutoCrashMinutes, std::int32_t, 1, PLAIN)                                                                \
    X(CallStackOptions, TCallStackOptions,                                                                     \
      (TCallStackOptions{csoShowDLLs, csoShowBPLs, csoShowBorlandThreads, csoShowWindowsThreads}), PLAIN)      \
    X(BehaviourOptions, TBehaviourOptions, (TBehaviourOptions{boUseMainModuleOptions, boCopyLogInCaseOfError}), \
      PLAIN)                                                                                                   \
    X(WebURL, std::string, {}, PLAIN)                                                                          \
    X(WebPort, std::int32_t, 0, PLAIN)                                                                         \
    X(WebPassword, std::string, {}, PLAIN)                                                                     \
    X(WebUserID, std::string, {}, PLAIN)
