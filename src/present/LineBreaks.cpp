/*
 * Replaces CRLF pairs before lone carriage returns; the other order would double breaks.
 */
#include "present/LineBreaks.h"

namespace vantrel::present {

QString withLineBreaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace vantrel::present
