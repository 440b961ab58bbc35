/*
 * Rewrites a text character by character so that it fits on one line of a message.
 */
#include "api/OneLine.h"

namespace Vermalia {

QString oneLine(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\n')
            result += QLatin1String("\\n");
        else if (u == '\r')
            result += QLatin1String("\\r");
        else if (u == '\t')
            result += QLatin1String("\\t");
        else if (u < 0x20 || u == 0x7f)
            result += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else if ((u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            result += QStringLiteral("\\u{%1}").arg(u, 4, 16, QLatin1Char('0'));
        else
            result += c;
    }
    return result;
}

} // namespace Vermalia
