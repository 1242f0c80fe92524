#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoder/LameEnc.h"
#include "encoder/TLameVersion.h"

namespace vantrel::encoder {

enum TLameMode : std::int32_t { STEREO = 0, JSTEREO = 1, DUALCHANNEL = 2, MONO = 3 };
enum MPEG_QUALITY : std::uint8_t {
    NORMAL_QUALITY = 0,
    LOW_QUALITY = 1,
    HIGH_QUALITY = 2,
    VOICE_QUALITY = 3
};

// 32-bit boolean as the record carries it; true is all bits set.
inline constexpr std::uint32_t LameTrue = 0xFFFFFFFF;
inline constexpr std::uint32_t LameFalse = 0;

// The MP3 encoder component: the settings, and four stream operations that
// return the encoder's result codes unchanged (0 success). Keeping the call
// order (Prepare, Encode..., Flush, [GetLameTagFrame], Close) is the caller's duty.
class TLameCoder {
public:
    TLameCoder();
    ~TLameCoder();
    TLameCoder(const TLameCoder&) = delete;
    TLameCoder& operator=(const TLameCoder&) = delete;

    // Copies the encoder settings only.
    void Assign(const TLameCoder& source);

    std::uint32_t SampleRate = 44100;
    TLameMode Mode = STEREO;
    std::uint32_t Bitrate = 128;
    std::uint32_t MaxBitrate = 320;
    MPEG_QUALITY Quality = NORMAL_QUALITY;
    std::uint32_t Private = LameFalse;
    std::uint32_t CRC = LameTrue;
    std::uint32_t Copyright = LameFalse;
    std::uint32_t Original = LameFalse;
    std::uint32_t WriteVBRHeader = LameFalse;
    std::int32_t VBRQuality = 4;

    std::uint32_t EnableVBR() const { return enableVBR_; }
    // Also writes WriteVBRHeader.
    void SetEnableVBR(std::uint32_t value);

    const std::vector<std::string>& InputFiles() const { return inputFiles_; }
    // Derives OutputFiles: each entry with its extension replaced by DefaultExt.
    void SetInputFiles(const std::vector<std::string>& files);
    const std::vector<std::string>& OutputFiles() const { return outputFiles_; }
    void SetOutputFiles(const std::vector<std::string>& files) { outputFiles_ = files; }
    std::string DefaultExt = ".mp3";
    std::string Mp3FileName;

    const TLameVersion& LameVersion() const { return version_; }
    const EncoderConfig& Config() const { return config_; }

    // Filled by PrepareStream.
    std::uint32_t Samples = 0;     // 16-bit values, all channels, per EncodeChunk
    std::uint32_t BufferSize = 0;  // bytes every output buffer must have at least
    HBE_STREAM StreamHandle = 0;

    BE_ERR PrepareStream();
    BE_ERR EncodeChunk(const std::int16_t* chunk, std::uint8_t* output, std::uint32_t& bytes);
    BE_ERR FlushStream(std::uint8_t* output, std::uint32_t& bytes);
    // After FlushStream, before CloseStream: the finished VBR header frame to
    // write over the start of the file; bytes is 0 when there is none.
    BE_ERR GetLameTagFrame(std::uint8_t* output, std::uint32_t size, std::uint32_t& bytes);
    BE_ERR CloseStream();

private:
    std::uint32_t enableVBR_ = LameFalse;
    std::vector<std::string> inputFiles_;
    std::vector<std::string> outputFiles_;
    TLameVersion version_;
    EncoderConfig config_{};
};

}  // namespace vantrel::encoder
