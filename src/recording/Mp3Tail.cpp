#include "recording/Mp3Tail.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "files/FileIo.h"

namespace vantrel::recording {

namespace {

struct Header {
    std::size_t length = 0;
    std::size_t tagOffset = 0;  // where a VBR header would start in this frame
    int frameSamples = 0;
};

// A layer III frame header at p (free format and reserved values refused).
std::optional<Header> readHeader(const std::uint8_t* p, std::size_t available) {
    if (available < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
    const int version = (p[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    if (version == 1 || ((p[1] >> 1) & 3) != 1) return std::nullopt;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return std::nullopt;
    static constexpr int kMpeg1[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                     112, 128, 160, 192, 224, 256, 320};
    static constexpr int kMpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr int kRates[] = {44100, 48000, 32000};
    const bool one = version == 3;
    const int kbps = one ? kMpeg1[bitrateIndex] : kMpeg2[bitrateIndex];
    const int rate = kRates[rateIndex] >> (one ? 0 : version == 2 ? 1 : 2);
    const bool mono = (p[3] >> 6) == 3;
    Header h;
    h.length = static_cast<std::size_t>((one ? 144 : 72) * kbps * 1000 / rate) + ((p[2] >> 1) & 1);
    h.tagOffset = 4 + (one ? (mono ? 17 : 32) : (mono ? 9 : 17));
    h.frameSamples = one ? 1152 : 576;
    return h;
}

// CRC-16 with the reflected polynomial 0x8005, as the encoder's own tag uses.
std::uint16_t crc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc = 0) {
    static const std::array<std::uint16_t, 256> table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
            t[i] = static_cast<std::uint16_t>(c);
        }
        return t;
    }();
    for (std::size_t i = 0; i < size; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ data[i]) & 0xFF]);
    return crc;
}

void putBigEndian(std::uint8_t* p, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) p[i] = static_cast<std::uint8_t>(value);
}

std::uint32_t getBigEndian(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}

// Where "Xing" or "Info" starts in the frame at p, or 0. The encoder puts it
// where it would be without a CRC; allow both places.
std::size_t vbrTagAt(const std::uint8_t* p, const Header& h) {
    for (const std::size_t at : {h.tagOffset, h.tagOffset + 2}) {
        if (at + 8 > h.length) continue;
        if (std::memcmp(p + at, "Xing", 4) == 0 || std::memcmp(p + at, "Info", 4) == 0) return at;
    }
    return 0;
}

// The offsets of the whole frames from the start; the chain ends (at end)
// with the first byte that does not begin one.
std::vector<std::size_t> frameChain(const std::uint8_t* data, std::size_t size, std::size_t& end) {
    std::vector<std::size_t> offsets;
    end = 0;
    while (const auto h = readHeader(data + end, size - end)) {
        if (h->length > size - end) break;
        offsets.push_back(end);
        end += h->length;
    }
    return offsets;
}

// The frame's own CRC (when its header asks for one): over the last two
// header bytes and the side information.
void setFrameCrc(std::uint8_t* frame, const Header& h) {
    if (frame[1] & 1) return;
    std::uint16_t crc = 0xFFFF;
    const auto feed = [&crc](std::uint8_t byte) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = ((crc >> 15) ^ (byte >> bit)) & 1;
            crc = static_cast<std::uint16_t>(crc << 1);
            if (top) crc ^= 0x8005;
        }
    };
    feed(frame[2]);
    feed(frame[3]);
    for (std::size_t i = 6; i < h.tagOffset + 2; ++i) feed(frame[i]);
    putBigEndian(frame + 4, crc, 2);
}

// The encoder's placeholder for the VBR header, never filled in when the run
// was killed: a frame whose bytes after the header are all zero.
bool isPlaceholder(const std::uint8_t* frame, const Header& h) {
    return std::all_of(frame + 4, frame + h.length, [](std::uint8_t b) { return b == 0; });
}

// Sets the VBR header of the frame at data (tag at tagAt) to count the frames
// and bytes there and keeps the encoder's own tag after it true. A new header
// gets a seek table; an old one keeps its own, which a cut barely moves.
void rewriteVbrHeader(std::uint8_t* data, std::size_t tagAt,
                      const std::vector<std::size_t>& offsets, std::size_t end, bool newHeader) {
    std::uint8_t* tag = data + tagAt;
    if (newHeader) putBigEndian(tag + 4, 0x7, 4);  // frames, bytes and seek table
    const std::uint32_t flags = getBigEndian(tag + 4);
    if ((flags & 0x3) != 0x3) return;
    const std::uint64_t frames = offsets.size() - 1;
    putBigEndian(tag + 8, frames, 4);
    putBigEndian(tag + 12, end, 4);
    std::uint8_t* toc = tag + 16;
    for (int i = 0; newHeader && i < 100; ++i) {
        const std::size_t frame = 1 + static_cast<std::size_t>(i * frames / 100);
        const std::size_t at = frame < offsets.size() ? offsets[frame] : end;
        toc[i] = static_cast<std::uint8_t>(
            std::min<std::size_t>(255, at * 256 / std::max<std::size_t>(end, 1)));
    }
    std::uint8_t* lame = tag + 16 + ((flags & 0x4) ? 100 : 0) + ((flags & 0x8) ? 4 : 0);
    const std::size_t lameAt = static_cast<std::size_t>(lame - data);
    if (lameAt + 36 > offsets[1] || std::memcmp(lame, "LAME", 4) != 0) return;
    putBigEndian(lame + 28, end, 4);
    putBigEndian(lame + 32, crc16(data + offsets[1], end - offsets[1]), 2);
    putBigEndian(lame + 34, crc16(data, lameAt + 34), 2);
}

class MappedFile {
public:
    explicit MappedFile(const std::string& path) : fd_(files::openFd(path, O_RDWR | O_NOFOLLOW)) {
        struct stat st {};
        if (!fd_.isOpen() || ::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
        size_ = static_cast<std::size_t>(st.st_size);
        if (size_ == 0) {
            ok_ = true;
            return;
        }
        void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_.get(), 0);
        if (p == MAP_FAILED) return;
        data_ = static_cast<std::uint8_t*>(p);
        ok_ = true;
    }
    ~MappedFile() {
        if (data_) ::munmap(data_, size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool ok() const { return ok_; }
    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    // The changed bytes and the new length reach the disk before this returns.
    bool finish(std::size_t newSize) {
        if (data_ && ::msync(data_, size_, MS_SYNC) != 0) return false;
        if (newSize != size_ && ::ftruncate(fd_.get(), static_cast<off_t>(newSize)) != 0)
            return false;
        return ::fsync(fd_.get()) == 0;
    }

private:
    files::UniqueFd fd_;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool ok_ = false;
};

}  // namespace

Mp3TailResult mendMp3Tail(const std::string& path) {
    Mp3TailResult result;
    MappedFile file(path);
    if (!file.ok()) return result;
    result.ok = true;
    std::uint8_t* data = file.data();
    const std::size_t size = file.size();
    std::size_t end = 0;
    const std::vector<std::size_t> offsets = frameChain(data, size, end);
    if (offsets.empty()) return result;

    const Header first = *readHeader(data, size);
    const bool placeholder = isPlaceholder(data, first);
    std::size_t tagAt = vbrTagAt(data, first);
    if (placeholder && offsets.size() > 1 && first.tagOffset + 120 <= first.length) {
        std::memcpy(data + first.tagOffset, "Xing", 4);
        tagAt = first.tagOffset;
    }
    result.audioFrames = offsets.size() - (tagAt > 0 || placeholder ? 1 : 0);

    // A tag written into the recording before the run ended stays.
    std::size_t keep = end;
    if (size - end == 128 && std::memcmp(data + end, "TAG", 3) == 0) keep = size;
    bool changed = keep != size;
    if (tagAt > 0 && offsets.size() > 1) {
        const std::vector<std::uint8_t> before(data, data + offsets[1]);
        rewriteVbrHeader(data, tagAt, offsets, end, placeholder);
        setFrameCrc(data, first);
        changed = changed || placeholder || std::memcmp(before.data(), data, before.size()) != 0;
    }
    result.changed = changed;
    if (changed && !file.finish(keep)) result.ok = false;
    return result;
}

bool holdsSound(const std::string& path, bool cutShort) {
    // Whole frames only, of at most 1441 bytes each: a longer file holds more
    // than a VBR header frame.
    constexpr off_t kSurelySound = 4096;
    struct stat st {};
    if (!cutShort && ::stat(path.c_str(), &st) == 0 && st.st_size > kSurelySound) return true;
    const Mp3TailResult mended = mendMp3Tail(path);
    return !mended.ok || mended.audioFrames > 0;
}

}  // namespace vantrel::recording
