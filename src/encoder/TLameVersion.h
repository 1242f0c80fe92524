#pragma once

#include <array>
#include <cstdint>

namespace vantrel::encoder {

// The encoder library's version record; only its first four bytes are read.
class TLameVersion {
public:
    TLameVersion();  // asks the encoder library for its version
    void Assign(const TLameVersion& source);

    std::uint8_t DLLMajorVersion() const { return area_[0]; }
    std::uint8_t DLLMinorVersion() const { return area_[1]; }
    std::uint8_t MajorVersion() const { return area_[2]; }
    std::uint8_t MinorVersion() const { return area_[3]; }
    void SetDLLMajorVersion(std::uint8_t v) { area_[0] = v; }
    void SetDLLMinorVersion(std::uint8_t v) { area_[1] = v; }
    void SetMajorVersion(std::uint8_t v) { area_[2] = v; }
    void SetMinorVersion(std::uint8_t v) { area_[3] = v; }

private:
    std::array<std::uint8_t, 268> area_{};  // BE_VERSION_SIZE
};

}  // namespace vantrel::encoder
