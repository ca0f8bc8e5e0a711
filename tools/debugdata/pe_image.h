#pragma once
// The parts of a linked PE file that the debug data is made from: its
// preferred base and its sections, found by name (the long names of the
// DWARF sections stand in the COFF string table).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class TPeImage {
public:
    // Raises std::runtime_error when the bytes are not a PE32 image.
    explicit TPeImage(std::string bytes);

    std::uint32_t ImageBase() const { return imageBase_; }
    // The section's bytes (without the file's padding); empty when there is
    // none.
    std::string_view Section(const std::string& name) const;

private:
    std::string bytes_;
    std::uint32_t imageBase_ = 0;
    std::map<std::string, std::pair<std::size_t, std::size_t>> sections_;  // offset and size in bytes_
};

TPeImage ReadPeImage(const std::string& path);
