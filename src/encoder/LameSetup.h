#pragma once

#include <memory>

#include "encoder/LameEnc.h"

struct lame_global_struct;

namespace vantrel::encoder {

struct LameCloser {
    void operator()(lame_global_struct* lame) const;
};
using LameHandle = std::unique_ptr<lame_global_struct, LameCloser>;

// libmp3lame set up and initialised as the record asks. On refusal: null,
// with the reason in result (the record's kind or mode, or the library's own
// refusal of the parameters).
LameHandle OpenLame(const EncoderConfig& config, BE_ERR& result);

// Channels of the PCM handed in: one for MONO, two otherwise.
int InputChannels(const EncoderConfig& config);

}  // namespace vantrel::encoder
