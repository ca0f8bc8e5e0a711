/*
 * Reads and writes the options stream of TBeaconModuleOptions. SaveToStream writes the current
 * layout field by field, strings as keyed length-prefixed text and option sets as their raw bytes.
 * ReadValues reads the same fields in the same order, but for data versions below 500 it skips
 * fields the version lacks, moves retired fields into their newer places and converts older
 * encodings. LoadFromStream reads into a copy of the current values, so fields a version does not
 * carry keep their present values, and commits the copy only after the whole stream has been read.
 */
#include "crash/report/options_stream.h"

#include <algorithm>

#include "crash/report/options.h"

void WriteOptionsString(std::string& out, std::string_view s) {
    // Example: "ab\r\n" is written as "ab" with length 2, while "a\r\nb\r\n" keeps all 6
    // characters because its first CR LF is not at the end.
    if (s.size() >= 2 && s.find("\r\n") == s.size() - 2) s.remove_suffix(2);
    PutI32(out, static_cast<std::int32_t>(s.size()));
    // XOR with the same key is its own inverse, so ReadOptionsString undoes it with the identical
    // step.
    for (char c : s) out += static_cast<char>(static_cast<std::uint8_t>(c) ^ OptionsStringKey);
}

std::string ReadOptionsString(TByteReader& in) {
    std::int32_t length = in.I32();
    // A length of 0 or less consumes only the 4-byte length field.
    if (length <= 0) return {};
    // Take checks the length against what is left before anything is allocated.
    std::string s(in.Take(static_cast<std::size_t>(length)));
    for (char& c : s) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ OptionsStringKey);
    return s;
}

std::array<std::uint8_t, 5> ConvertOlderShowOptions(const std::array<std::uint8_t, 4>& stored, std::uint8_t fifth) {
    std::string bits;
    // The bits are laid out as a '0'/'1' string, bit i taken from byte i div 8, with the caller's
    // fifth byte supplying bits 32 to 39.
    for (int i = 0; i < 40; ++i) {
        std::uint8_t byte = i < 32 ? stored[static_cast<std::size_t>(i / 8)] : fifth;
        bits += (byte >> (i % 8) & 1) ? '1' : '0';
    }
    // The older order had members that are gone since; drop their bits.
    bits.erase(4, 1);
    // Each erase works on the already shortened string, so together they drop original bits 4, 20
    // to 22 and 27 to 31; the 31 left keep their order, e.g. original bit 5 becomes bit 4, bit 23
    // becomes bit 19, and the fifth byte lands at bits 23 to 30. Bit 31 and the fifth result byte
    // stay zero.
    bits.erase(19, 3);
    bits.erase(23, 5);
    std::array<std::uint8_t, 5> r{};
    for (std::size_t i = 0; i < 31; ++i)
        if (bits[i] == '1') r[i / 8] = static_cast<std::uint8_t>(r[i / 8] | 1u << (i % 8));
    return r;
}

namespace {
// For each message kind, the first data version whose stream holds its text; kinds left at 0 are
// in every version. The 500 loops run after the 450 loop, so kinds 89, 94 and 95 end at 500.
struct TTextVersions {
    std::array<int, MessageTypeCount> First{};

    constexpr TTextVersions() {
        for (int i : {8, 9, 10, 11, 18, 19, 20, 26, 41, 47, 48, 52}) First[static_cast<std::size_t>(i)] = 450;
        for (int i = 75; i <= 95; ++i) First[static_cast<std::size_t>(i)] = 450;
        for (int i : {12, 13, 21, 27, 46, 89, 94, 95}) First[static_cast<std::size_t>(i)] = 500;
        for (int i = 54; i <= 61; ++i) First[static_cast<std::size_t>(i)] = 500;
        for (int i = 68; i <= 74; ++i) First[static_cast<std::size_t>(i)] = 500;
        First[16] = 421;
        First[17] = 420;
    }
};
constexpr TTextVersions textVersions;

bool Bool(TByteReader& in) { return in.U8() != 0; }

template <typename Set>
Set ReadSet(TByteReader& in) {
    typename Set::Storage bytes{};
    for (auto& b : bytes) b = in.U8();
    return Set::FromBytes(bytes);
}

template <typename Set>
void WriteSet(std::string& out, const Set& set) {
    for (std::uint8_t b : set.Bytes()) PutU8(out, b);
}

// A field the version lacks is not read and keeps the value v held; a field cut short throws from
// the reader, leaving v half filled.
void ReadValues(TByteReader& in, TBeaconOptionValues& v, int version) {
    const bool older = version < 500;
    v.ActivateLog = Bool(in);
    v.ActivateHandle = Bool(in);
    v.LogOptions = ReadSet<TLogOptions>(in);
    if (older) {
        std::uint8_t show = in.U8();
        // Below 450 the lowest bit is flipped before the test: a stored 0 turns the dialog on, a
        // stored 1 turns it off.
        if (version < 450) show ^= 1;
        v.ExceptionDialogOptions.Set(edoShowExceptionDialog, show != 0);
    }
    v.AppendLogs = Bool(in);
    if (version >= 450 && older) {
        v.CommonSendOptions.Set(sndSendEntireLog, Bool(in));
        v.CommonSendOptions.Set(sndSendScreenshot, Bool(in));
        v.CommonSendOptions.Set(sndShowSendDialog, Bool(in));
    }
    if (version >= 401) {
        v.SaveLogFile = Bool(in);
        v.ForegroundTab = static_cast<TForegroundType>(in.U8());
    }
    if (version >= 403 && older) v.ExceptionDialogOptions.Set(edoUseBugbeaconLookAndFeel, Bool(in));
    if (version >= 420) {
        v.FreezeActivate = Bool(in);
        v.FreezeTimeout = in.I32();
        // Versions 420 and 421 stored thousandths; integer division turns 2500 into 2.
        if (version < 422) v.FreezeTimeout /= 1000;
        v.FreezeMessage = ReadOptionsString(in);
    }
    if (version >= 450) v.SMTPFrom = ReadOptionsString(in);
    if (version >= 420) v.SMTPHost = ReadOptionsString(in);
    if (version >= 450) v.SMTPPort = in.U16();
    if (version >= 421) {
        v.SMTPUserID = ReadOptionsString(in);
        v.SMTPPassword = ReadOptionsString(in);
        v.TerminateBtnOperation = static_cast<TTerminateBtnOperation>(in.U8());
    }
    v.ShowTerminateBtn = Bool(in);
    v.ErrorsNumberToSave = in.I32();
    v.ErrorsNumberToShowTerminateBtn = in.I32();
    v.EMailAddresses = ReadOptionsString(in);
    v.EMailSubject = ReadOptionsString(in);
    v.EMailSendMode = static_cast<TEmailSendMode>(in.U8());
    // Below 450 only whether to send is kept: any sending mode becomes the SMTP client when an
    // SMTP host is known (read from 420 on, else the one v already held) and the e-mail client
    // otherwise.
    if (version < 450 && v.EMailSendMode != esmNoSend)
        v.EMailSendMode = v.SMTPHost.empty() ? esmEmailClient : esmSMTPClient;
    if (older) {
        std::array<std::uint8_t, 4> stored{};
        for (auto& b : stored) b = in.U8();
        // Versions below 500 stored four bytes, so the fifth byte passed in is the one v held
        // before this read.
        v.ShowOptions = TShowOptions::FromBytes(ConvertOlderShowOptions(stored, v.ShowOptions.Bytes()[4]));
        if (version < 450) in.Skip(1);
    } else {
        v.ShowOptions = ReadSet<TShowOptions>(in);
    }
    v.OutputPath = ReadOptionsString(in);
    if (!older) {
        v.WebSendMode = static_cast<TWebSendMode>(in.U8());
        v.WebURL = ReadOptionsString(in);
        v.WebUserID = ReadOptionsString(in);
        v.WebPassword = ReadOptionsString(in);
        v.WebPort = in.I32();
        v.AttachedFiles = ReadOptionsString(in);
        v.CommonSendOptions = ReadSet<TCommonSendOptions>(in);
        v.ExceptionDialogOptions = ReadSet<TExceptionDialogOptions>(in);
        v.AutoCloseDialogSecs = in.I32();
        v.SupportURL = ReadOptionsString(in);
        v.HTMLLayout = ReadOptionsString(in);
        v.CallStackOptions = ReadSet<TCallStackOptions>(in);
        v.BehaviourOptions = ReadSet<TBehaviourOptions>(in);
        v.AutoCrashOperation = static_cast<TTerminateBtnOperation>(in.U8());
        v.AutoCrashNumber = in.I32();
        v.AutoCrashMinutes = in.I32();
    }
    // Both filter lists are rebuilt from the pairs; a count of 0 or less leaves both empty.
    std::int32_t pairs = in.I32();
    v.ExceptionClassName.Clear();
    v.ExceptionMessage.Clear();
    for (std::int32_t i = 0; i < pairs; ++i) {
        v.ExceptionClassName.Add(ReadOptionsString(in));
        v.ExceptionMessage.Add(ReadOptionsString(in));
    }
    v.EMailMessage = ReadOptionsString(in);
    // Only kinds the version carries are read; the others keep their current texts.
    for (int i = 0; i < MessageTypeCount; ++i)
        if (TextStoredInVersion(static_cast<TMessageType>(i), version))
            v.CustomizedTexts[static_cast<std::size_t>(i)] = ReadOptionsString(in);
}
}  // namespace

bool TextStoredInVersion(TMessageType type, int version) {
    return type < MessageTypeCount && (version >= 500 || version >= textVersions.First[type]);
}

// Writes every field with nothing left out, in exactly the order ReadValues reads a version 500
// stream, followed by one string per entry of CustomizedTexts.
void TBeaconModuleOptions::SaveToStream(std::string& out) const {
    const TBeaconOptionValues& v = v_;
    PutU8(out, v.ActivateLog);
    PutU8(out, v.ActivateHandle);
    WriteSet(out, v.LogOptions);
    PutU8(out, v.AppendLogs);
    PutU8(out, v.SaveLogFile);
    PutU8(out, v.ForegroundTab);
    PutU8(out, v.FreezeActivate);
    PutI32(out, v.FreezeTimeout);
    WriteOptionsString(out, v.FreezeMessage);
    WriteOptionsString(out, v.SMTPFrom);
    WriteOptionsString(out, v.SMTPHost);
    PutU16(out, v.SMTPPort);
    WriteOptionsString(out, v.SMTPUserID);
    WriteOptionsString(out, v.SMTPPassword);
    PutU8(out, v.TerminateBtnOperation);
    PutU8(out, v.ShowTerminateBtn);
    PutI32(out, v.ErrorsNumberToSave);
    PutI32(out, v.ErrorsNumberToShowTerminateBtn);
    WriteOptionsString(out, v.EMailAddresses);
    WriteOptionsString(out, v.EMailSubject);
    PutU8(out, v.EMailSendMode);
    WriteSet(out, v.ShowOptions);
    WriteOptionsString(out, v.OutputPath);
    PutU8(out, v.WebSendMode);
    WriteOptionsString(out, v.WebURL);
    WriteOptionsString(out, v.WebUserID);
    WriteOptionsString(out, v.WebPassword);
    PutI32(out, v.WebPort);
    WriteOptionsString(out, v.AttachedFiles);
    WriteSet(out, v.CommonSendOptions);
    WriteSet(out, v.ExceptionDialogOptions);
    PutI32(out, v.AutoCloseDialogSecs);
    WriteOptionsString(out, v.SupportURL);
    WriteOptionsString(out, v.HTMLLayout);
    WriteSet(out, v.CallStackOptions);
    WriteSet(out, v.BehaviourOptions);
    PutU8(out, v.AutoCrashOperation);
    PutI32(out, v.AutoCrashNumber);
    PutI32(out, v.AutoCrashMinutes);
    // Filters are pairs: the shorter list is padded with empty strings.
    int pairs = std::max(v.ExceptionClassName.Count(), v.ExceptionMessage.Count());
    // Example: 3 class names and 1 message give 3 pairs, the last two with empty messages.
    PutI32(out, pairs);
    for (int i = 0; i < pairs; ++i) {
        WriteOptionsString(out, i < v.ExceptionClassName.Count() ? v.ExceptionClassName[i] : std::string());
        WriteOptionsString(out, i < v.ExceptionMessage.Count() ? v.ExceptionMessage[i] : std::string());
    }
    WriteOptionsString(out, v.EMailMessage);
    for (const std::string& text : v.CustomizedTexts) WriteOptionsString(out, text);
}

// A broken stream throws out of ReadValues before Commit, so v_ stays as it was while Bulk still
// publishes once and rethrows. The returned count is how far the reader got, which
// LoadOptionsFromBeaconData uses to find the data after the stream.
std::size_t TBeaconModuleOptions::LoadFromStream(std::string_view stream, int version) {
    std::size_t used = 0;
    // Read into a copy: a stream that breaks off changes nothing.
    Bulk([&] {
        TBeaconOptionValues values = v_;
        TByteReader in(stream);
        ReadValues(in, values, version);
        used = in.Position();
        Commit(std::move(values));
    });
    return used;
}
