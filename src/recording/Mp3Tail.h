#pragma once

#include <cstdint>
#include <string>

namespace vantrel::recording {

struct Mp3TailResult {
    bool ok = false;                // the file could be read (and, when it had to, written)
    std::uint64_t audioFrames = 0;  // whole sound frames left, the VBR header frame not counted
    bool changed = false;           // a torn tail was cut or the VBR header rewritten
};

// For a recording that was cut short (a failed write, a kill): cuts the file
// back to the last whole MP3 frame and makes a VBR header frame count the
// frames and bytes that are there. A trailing ID3v1 tag stays. A file that
// does not start with a frame is left as it is, with no sound frames.
Mp3TailResult mendMp3Tail(const std::string& path);

// A recording that ended (cutShort: a write failed, or the run was killed):
// mended when cut short, and whether it holds a sound frame to offer. A file
// that cannot be read counts as holding one, so it is still offered.
bool holdsSound(const std::string& path, bool cutShort);

}  // namespace vantrel::recording
