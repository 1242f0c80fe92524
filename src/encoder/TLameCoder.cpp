/*
 * Carries the encoder settings into the record that the encoder library's be* calls take, and runs
 * one stream through them. PrepareStream fills the record and receives the chunk size, the buffer
 * size and the handle; the later stream calls pass that handle on and return the library's result
 * unchanged. The file lists are kept apart from this: no stream call reads them.
 */
#include "encoder/TLameCoder.h"

namespace vantrel::encoder {

TLameCoder::TLameCoder() = default;

// Closes a stream the caller left open; a handle already closed is refused
// harmlessly, as handles are never reused.
TLameCoder::~TLameCoder() {
    if (StreamHandle) beCloseStream(StreamHandle);
}

void TLameCoder::Assign(const TLameCoder& source) {
    SampleRate = source.SampleRate;
    Mode = source.Mode;
    Bitrate = source.Bitrate;
    MaxBitrate = source.MaxBitrate;
    Quality = source.Quality;
    Private = source.Private;
    CRC = source.CRC;
    Copyright = source.Copyright;
    Original = source.Original;
    WriteVBRHeader = source.WriteVBRHeader;
    // Set directly, because SetEnableVBR would overwrite the WriteVBRHeader just copied.
    enableVBR_ = source.enableVBR_;
    VBRQuality = source.VBRQuality;
}

void TLameCoder::SetEnableVBR(std::uint32_t value) {
    enableVBR_ = value;
    // A caller who wants the two to differ must set WriteVBRHeader after this call.
    WriteVBRHeader = value;
}

void TLameCoder::SetInputFiles(const std::vector<std::string>& files) {
    inputFiles_ = files;
    outputFiles_.clear();
    for (const std::string& file : inputFiles_) {
        const std::size_t name = file.find_last_of('/');
        const std::size_t dot = file.find_last_of('.');
        // A dot counts only after the last slash: "a/b.wav" gives "a/b.mp3", while "my.dir/take"
        // becomes "my.dir/take.mp3".
        const bool hasExt = dot != std::string::npos && (name == std::string::npos || dot > name);
        outputFiles_.push_back((hasExt ? file.substr(0, dot) : file) + DefaultExt);
    }
}

BE_ERR TLameCoder::PrepareStream() {
    config_.dwConfig = BE_CONFIG_LAME;
    config_.dwStructVersion = 1;
    config_.dwStructSize = BE_CONFIG_SIZE;
    config_.dwSampleRate = SampleRate;
    config_.dwReSampleRate = 0;
    config_.nMode = Mode;
    config_.dwBitrate = Bitrate;
    config_.dwMaxBitrate = MaxBitrate;
    config_.nPreset = Quality;
    config_.dwMpegVersion = 1;
    config_.dwPsyModel = 0;
    config_.dwEmphasis = 0;
    config_.bPrivate = Private;
    config_.bCRC = CRC;
    config_.bCopyright = Copyright;
    config_.bOriginal = Original;
    config_.bWriteVBRHeader = WriteVBRHeader;
    config_.bEnableVBR = enableVBR_;
    config_.nVBRQuality = VBRQuality;
    // Overwrites StreamHandle, so an earlier stream has to be closed before preparing again.
    return beInitStream(&config_, &Samples, &BufferSize, &StreamHandle);
}

BE_ERR TLameCoder::EncodeChunk(const std::int16_t* chunk, std::uint8_t* output,
                               std::uint32_t& bytes) {
    // The count passed is always Samples, so a shorter last chunk must be filled up by the caller.
    return beEncodeChunk(StreamHandle, Samples, chunk, output, &bytes);
}

BE_ERR TLameCoder::FlushStream(std::uint8_t* output, std::uint32_t& bytes) {
    return beDeinitStream(StreamHandle, output, &bytes);
}

BE_ERR TLameCoder::GetLameTagFrame(std::uint8_t* output, std::uint32_t size, std::uint32_t& bytes) {
    return beGetLameTagFrame(StreamHandle, output, size, &bytes);
}

BE_ERR TLameCoder::CloseStream() { return beCloseStream(StreamHandle); }

}  // namespace vantrel::encoder
