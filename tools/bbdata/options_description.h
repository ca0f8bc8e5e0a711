#pragma once
// The text form in which a program describes the crash reporter options it
// stores ("BBDATA"). One option per line, "Name = value"; options not named
// keep their defaults:
//
//   # a comment
//   ActivateLog = True
//   SMTPPort = 2525
//   EMailSendMode = esmSMTPClient
//   LogOptions = [loSaveModulesSection, loSaveCPUSection]
//   SMTPHost = "127.0.0.1"
//   Text[mtDialog_Caption] = "Ошибка."
//   ExceptionFilter = "EAbort", ""
//
// Texts are UTF-8 in the file and stored in code page 1251; escapes \" \\ \r
// \n \t and \xHH are understood. Every ExceptionFilter line adds one class
// name and message pair.
#include <string>
#include <string_view>

#include "crash/report/options.h"

// Applies the description to the options. The first mistake raises
// EConvertError naming the line.
void ApplyOptionsDescription(std::string_view text, TBeaconModuleOptions& options);

// UTF-8 to code page 1251; EConvertError for a character it lacks or a
// broken sequence.
std::string Utf8ToCp1251(std::string_view text);
