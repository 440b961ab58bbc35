/*
 * Draws a worm as text, one line per x and one character per y, optionally with a second worm to
 * its right.
 */
#include "tools/modelsearch/WormText.h"

#include "sim/Worm.h"

namespace Vermalia {

namespace {

QChar cellChar(const Worm& worm, int x, int y)
{
    if (!worm.isAlive(x, y))
        return QLatin1Char('.');
    int best = 0;
    // Ties keep the lower field: 0.2, 0.7, 0.7 gives T. A largest value below 0.5 gives a question
    // mark.
    for (int f = 1; f < 3 && f < worm.fieldCount; ++f)
        if (worm.fields[f](x, y) > worm.fields[best](x, y))
            best = f;
    if (worm.fields[best](x, y) < 0.5)
        return QLatin1Char('?');
    return QLatin1Char("HTt"[best]);
}

QString row(const Worm& worm, int x)
{
    QString line;
    for (int y = 0; y < worm.dimY; ++y)
        line += x < worm.dimX ? cellChar(worm, x, y) : QLatin1Char(' ');
    return line;
}

} // namespace

QString wormText(const Worm& worm, const Worm* beside)
{
    QString text;
    const int rows = beside ? std::max(worm.dimX, beside->dimX) : worm.dimX;
    for (int x = 0; x < rows; ++x) {
        const QString left = row(worm, x);
        const QString right = beside ? row(*beside, x) : QString();
        // A row is dropped only when both sides are empty, which keeps the two worms aligned.
        if (!left.contains(QRegExp(QStringLiteral("[^. ]"))) && !right.contains(QRegExp(QStringLiteral("[^. ]"))))
            continue;
        text += left;
        if (beside)
            text += QStringLiteral("  ") + right;
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace Vermalia
