/*
 * Declares a C-style MP3 encoder interface: status codes, a packed configuration record and
 * functions that work on a stream handle. The order is beInitStream, beEncodeChunk as often as
 * needed, beDeinitStream, beGetLameTagFrame if the header frame is wanted, then beCloseStream. The
 * caller provides the output buffers, and results come back through pointers beside the status.
 * The asserts stop the build if a field of the record moves.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The encoder-DLL interface, written over libmp3lame.
namespace vantrel::encoder {

using HBE_STREAM = std::uintptr_t;
using BE_ERR = std::uint32_t;

inline constexpr BE_ERR BE_ERR_SUCCESSFUL = 0x00000000;
// The record is null or its dwConfig is not BE_CONFIG_LAME.
inline constexpr BE_ERR BE_ERR_INVALID_FORMAT = 0x00000001;
// Covers null pointers, a mode out of range, a bad chunk size and settings libmp3lame refuses.
inline constexpr BE_ERR BE_ERR_INVALID_FORMAT_PARAMETERS = 0x00000002;
// The stream table is full, or libmp3lame could not create an encoder.
inline constexpr BE_ERR BE_ERR_NO_MORE_HANDLES = 0x00000003;
// The handle was never given out or is already closed.
inline constexpr BE_ERR BE_ERR_INVALID_HANDLE = 0x00000004;
inline constexpr BE_ERR BE_ERR_BUFFER_TOO_SMALL = 0x00000005;

inline constexpr std::uint32_t BE_CONFIG_LAME = 256;
// 19 fields of 4 bytes make 76, and 255 reserved bytes bring it to 331.
inline constexpr std::size_t BE_CONFIG_SIZE = 331;
inline constexpr std::size_t BE_VERSION_SIZE = 268;

// The 331-byte configuration record, byte for byte (little-endian).
#pragma pack(push, 1)
struct EncoderConfig {
    std::uint32_t dwConfig;         // 0: configuration kind
    // OpenLame() reads neither this nor dwStructSize; dwConfig alone identifies the record.
    std::uint32_t dwStructVersion;  // 4
    std::uint32_t dwStructSize;     // 8
    std::uint32_t dwSampleRate;     // 12
    std::uint32_t dwReSampleRate;   // 16: 0 lets the encoder choose
    // Also fixes the PCM layout: one channel for MONO, interleaved pairs for the other modes.
    std::int32_t nMode;             // 20
    // The constant rate, or the lowest rate when bEnableVBR is set.
    std::uint32_t dwBitrate;        // 24
    // Read only with bEnableVBR.
    std::uint32_t dwMaxBitrate;     // 28
    // Selects only the speed and quality of the algorithm, not rates or mode.
    std::int32_t nPreset;           // 32
    // Not read by OpenLame(); in libmp3lame the output sample rate determines the MPEG version.
    std::uint32_t dwMpegVersion;    // 36
    std::uint32_t dwPsyModel;       // 40
    std::uint32_t dwEmphasis;       // 44
    std::uint32_t bPrivate;         // 48
    std::uint32_t bCRC;             // 52
    std::uint32_t bCopyright;       // 56
    std::uint32_t bOriginal;        // 60
    std::uint32_t bWriteVBRHeader;  // 64
    std::uint32_t bEnableVBR;       // 68
    // Read only with bEnableVBR; lower is better, and 12 is taken as 9.
    std::int32_t nVBRQuality;       // 72
    std::uint8_t reserved[255];     // 76..330: never written
};
#pragma pack(pop)
static_assert(sizeof(EncoderConfig) == BE_CONFIG_SIZE);
static_assert(offsetof(EncoderConfig, dwConfig) == 0);
static_assert(offsetof(EncoderConfig, dwStructVersion) == 4);
static_assert(offsetof(EncoderConfig, dwStructSize) == 8);
static_assert(offsetof(EncoderConfig, dwSampleRate) == 12);
static_assert(offsetof(EncoderConfig, dwReSampleRate) == 16);
static_assert(offsetof(EncoderConfig, nMode) == 20);
static_assert(offsetof(EncoderConfig, dwBitrate) == 24);
static_assert(offsetof(EncoderConfig, dwMaxBitrate) == 28);
static_assert(offsetof(EncoderConfig, nPreset) == 32);
static_assert(offsetof(EncoderConfig, dwMpegVersion) == 36);
static_assert(offsetof(EncoderConfig, dwPsyModel) == 40);
static_assert(offsetof(EncoderConfig, dwEmphasis) == 44);
static_assert(offsetof(EncoderConfig, bPrivate) == 48);
static_assert(offsetof(EncoderConfig, bCRC) == 52);
static_assert(offsetof(EncoderConfig, bCopyright) == 56);
static_assert(offsetof(EncoderConfig, bOriginal) == 60);
static_assert(offsetof(EncoderConfig, bWriteVBRHeader) == 64);
static_assert(offsetof(EncoderConfig, bEnableVBR) == 68);
static_assert(offsetof(EncoderConfig, nVBRQuality) == 72);
static_assert(offsetof(EncoderConfig, reserved) == 76);
static_assert(std::is_standard_layout_v<EncoderConfig>);

BE_ERR beInitStream(const EncoderConfig* config, std::uint32_t* samples, std::uint32_t* bufferSize,
                    HBE_STREAM* stream);
// samples counts values over all channels, at most one chunk and a multiple of the channel count.
// No output size is passed, so output must have the full bufferSize.
BE_ERR beEncodeChunk(HBE_STREAM stream, std::uint32_t samples, const std::int16_t* pcm,
                     std::uint8_t* output, std::uint32_t* outputBytes);
BE_ERR beDeinitStream(HBE_STREAM stream, std::uint8_t* output, std::uint32_t* outputBytes);
BE_ERR beCloseStream(HBE_STREAM stream);
void beVersion(std::uint8_t* version);  // fills BE_VERSION_SIZE bytes
// After beDeinitStream: the finished VBR header frame that replaces the
// placeholder at the start of the stream. *outputBytes is 0 when there is none.
BE_ERR beGetLameTagFrame(HBE_STREAM stream, std::uint8_t* output, std::uint32_t size,
                         std::uint32_t* outputBytes);

}  // namespace vantrel::encoder
