/*
 * Fetches the encoder library's version record; Assign copies just the four bytes the accessors
 * read.
 */
#include "encoder/TLameVersion.h"

#include <algorithm>

#include "encoder/LameEnc.h"

namespace vantrel::encoder {

TLameVersion::TLameVersion() { beVersion(area_.data()); }

void TLameVersion::Assign(const TLameVersion& source) {
    std::copy_n(source.area_.begin(), 4, area_.begin());
}

}  // namespace vantrel::encoder
