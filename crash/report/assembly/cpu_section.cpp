/*
 * Builds the report's CPU section as text: a block of registers taken from an optional captured
 * context and, when the memory can be read, sixteen rows that pair stack words with memory bytes.
 * CpuSection uses the loSaveCPUSection log option to decide whether anything beyond a title and a
 * rule appears. DumpLines reads only through the caller's TMemoryReader, so how memory is reached
 * is decided outside this file.
 */
#include "crash/report/assembly/cpu_section.h"

#include <cstdio>
#include <cstring>

#include "rt/strings.h"

namespace {

// Number of dump rows. The stack buffer holds 4 bytes per row and the memory buffer 16, so each is
// read in one call: 64 bytes from ESP and 256 bytes from the address.
constexpr int kDumpLines = 16;

std::string DumpLines(const TCpuRegisters& r, std::uint32_t address, const TMemoryReader& read) {
    std::uint8_t stack[kDumpLines * 4];
    std::uint8_t memory[kDumpLines * 16];
    // Both reads must succeed before anything is written. An empty reader or one failed read gives
    // an empty dump, never a partial one.
    if (!read || !read(r.Esp, stack, sizeof stack) || !read(address, memory, sizeof memory)) return {};
    std::string out;
    for (int n = 0; n < kDumpLines; ++n) {
        std::uint32_t value;
        // memcpy moves the four stack bytes into a word without an unaligned pointer read. The
        // word takes the machine's byte order.
        std::memcpy(&value, stack + 4 * n, 4);
        // Example: with Esp 0012FF00, row 2 shows 0012FF08 and the word stored there on the left,
        // and address + 32 on the right.
        out += IntToHex(static_cast<std::uint32_t>(r.Esp + 4u * n), 8) + ": " + IntToHex(value, 8) + "   " +
               IntToHex(static_cast<std::uint32_t>(address + 16u * n), 8) + ": ";
        const std::uint8_t* bytes = memory + 16 * n;
        for (int i = 0; i < 16; ++i) out += " " + IntToHex(bytes[i], 2);
        out += " ";
        // Bytes outside printable ASCII (32 to 126) show as '.', so control bytes such as CR or LF
        // cannot break the report's lines.
        for (int i = 0; i < 16; ++i) out += bytes[i] < 32 || bytes[i] > 126 ? '.' : static_cast<char>(bytes[i]);
        out += "\r\n";
    }
    return out;
}

}  // namespace

std::string CpuSection(const std::optional<TCpuRegisters>& registers, std::uint32_t exceptionAddress,
                       const TMemoryReader& read, const TBeaconModuleOptions& options) {
    const std::string title = options.GetCustomizedTexts(mtCPU_Registers);
    // Without the option only a header is returned. Its rule is one longer than the title, to
    // cover the ':' that follows it.
    if (!options.LogOptions().Contains(loSaveCPUSection))
        return title + ":\r\n" + std::string(title.size() + 1, '-') + "\r\n";
    // A pointer to member lets one lambda format any register. Without a context each register
    // prints as four '?' and four blanks, which is eight characters, the same width as an 8-digit
    // hex value, so the columns stay aligned.
    auto reg = [&](std::uint32_t TCpuRegisters::*field) {
        return registers ? IntToHex((*registers).*field, 8) : std::string("????    ");
    };
    std::string stackTitle = options.GetCustomizedTexts(mtCPU_Stack) + ":";
    // A dump row's stack part, 8 + 2 + 8 + 3 characters, is 21 wide. Padding the stack title to 21
    // places the memory-dump title above the memory column. A longer title is left whole and
    // pushes that column to the right.
    if (stackTitle.size() < 21) stackTitle.append(21 - stackTitle.size(), ' ');
    return title + ":\r\n-----------------------------\r\n" +
           "EAX: " + reg(&TCpuRegisters::Eax) + "   EDI: " + reg(&TCpuRegisters::Edi) + "\r\n" +
           "EBX: " + reg(&TCpuRegisters::Ebx) + "   ESI: " + reg(&TCpuRegisters::Esi) + "\r\n" +
           "ECX: " + reg(&TCpuRegisters::Ecx) + "   ESP: " + reg(&TCpuRegisters::Esp) + "\r\n" +
           "EDX: " + reg(&TCpuRegisters::Edx) + "   EIP: " + reg(&TCpuRegisters::Eip) + "\r\n\r\n" + stackTitle +
           options.GetCustomizedTexts(mtCPU_MemoryDump) + ":\r\n" +
           "------------------   ---------------------------------------------------------------------------\r\n" +
           (registers ? DumpLines(*registers, exceptionAddress, read) : std::string());
}
