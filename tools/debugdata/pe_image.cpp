/*
 * Parses the headers of a PE32 file held in memory. The DOS header leads to the PE signature, the
 * COFF header gives the section count and symbol table, and the optional header gives the
 * preferred image base. Each section header gives a name and a byte range, which is checked
 * against the file. Section returns views into the object's own copy of the bytes, valid while it
 * lives.
 */
#include "tools/debugdata/pe_image.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "rt/byte_io.h"

namespace {

constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kSymbolSize = 18;

}  // namespace

TPeImage::TPeImage(std::string bytes) : bytes_(std::move(bytes)) {
    const std::string_view file(bytes_);
    try {
        TByteReader dos(file);
        if (dos.Take(2) != "MZ") throw std::runtime_error("not a PE file");
        // The 32-bit value at 0x3C gives where the PE signature lies; two bytes are already read.
        dos.Skip(0x3C - 2);
        TByteReader pe(file.substr(dos.U32()));
        if (pe.Take(4) != std::string_view("PE\0\0", 4)) throw std::runtime_error("not a PE file");
        pe.U16();  // machine
        const std::uint16_t sectionCount = pe.U16();
        pe.U32();  // time stamp
        const std::uint32_t symbolTable = pe.U32(), symbolCount = pe.U32();
        const std::uint16_t optionalSize = pe.U16();
        pe.U16();  // characteristics
        TByteReader optional(pe.Take(optionalSize));
        if (optional.U16() != kPe32Magic) throw std::runtime_error("not a PE32 image");
        // ImageBase lies at offset 28 of a PE32 optional header; the magic took 2.
        optional.Skip(26);
        imageBase_ = optional.U32();
        // Names longer than 8 bytes are "/offset" into the string table that
        // follows the symbols.
        const std::size_t strings = static_cast<std::size_t>(symbolTable) + symbolCount * kSymbolSize;
        for (std::uint16_t i = 0; i < sectionCount; ++i) {
            // Section headers follow the optional header directly, which is why its bytes were
            // taken whole.
            TByteReader header(pe.Take(kSectionHeaderSize));
            std::string_view shortName = header.Take(8);
            shortName = shortName.substr(0, shortName.find('\0'));
            const std::uint32_t virtualSize = header.U32();
            header.U32();  // virtual address
            const std::uint32_t rawSize = header.U32(), rawOffset = header.U32();
            std::string name(shortName);
            // With the symbol table at 0x5000 and 10 symbols, strings start at 0x50B4, so "/4"
            // names the text at 0x50B8.
            if (!name.empty() && name[0] == '/' && symbolTable != 0) {
                const std::size_t at = strings + std::stoul(name.substr(1));
                if (at < file.size()) name = std::string(file.substr(at, file.find('\0', at) - at));
            }
            // The raw size is padded to the file alignment, so a smaller nonzero virtual size is
            // taken: 0x1234 against 0x1400 gives 0x1234.
            const std::size_t size = virtualSize != 0 && virtualSize < rawSize ? virtualSize : rawSize;
            // The size is checked against what is left after the offset, so offset plus size is
            // never summed and can't wrap.
            if (rawOffset > file.size() || size > file.size() - rawOffset)
                throw std::runtime_error("section " + name + " lies outside the file");
            sections_[name] = {rawOffset, size};
        }
    } catch (const EReadError&) {
        // A read past the bytes anywhere in the headers becomes this error.
        throw std::runtime_error("the PE headers are cut short");
    }
}

std::string_view TPeImage::Section(const std::string& name) const {
    auto it = sections_.find(name);
    if (it == sections_.end()) return {};
    return std::string_view(bytes_).substr(it->second.first, it->second.second);
}

TPeImage ReadPeImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return TPeImage(s.str());
}
