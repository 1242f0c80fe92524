#pragma once

#include <QString>

namespace vantrel::present {

// Text as the toolkit shows it: the texts carry the old line ends, so a
// carriage return, alone or before a line feed, breaks the line once.
QString withLineBreaks(QString text);

}  // namespace vantrel::present
