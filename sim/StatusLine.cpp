/*
 * Formats the figures of a running simulation as one line of text.
 */
#include "sim/StatusLine.h"

namespace Vermalia {

QString formatStatusLine(const QString& status, const double* distance, double time, int steps, double sps,
                         double change)
{
    // A single arg() call fills all places at once, so a "%2" inside status stays as text. The
    // speed is zero-padded to seven characters: 12.5 becomes 0012.50.
    return QStringLiteral("%1 - Dist=%2 t=%3 s=%4 SPS=%5 cc=%6")
        .arg(status,
             distance ? QString::number(*distance, 'f', 2) : QStringLiteral("none"),
             QString::number(time, 'f', 2), QString::number(steps),
             QStringLiteral("%1").arg(sps, 7, 'f', 2, QLatin1Char('0')),
             QString::number(change, 'e', 1));
}

} // namespace Vermalia
