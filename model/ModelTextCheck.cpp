/*
 * Checks a model text and returns the first problem as a sentence, or an empty string when there
 * is none. modelTextProblem works from the outside in, through brackets, star, items and fields,
 * and isInteger or numberProblem then judges each field. Only the form is examined: negative,
 * repeated or unknown ids pass here and are the business of Model::checkInvariants.
 */
#include "model/ModelTextCheck.h"

#include <QStringList>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Vermalia {

namespace {

// In field order: the index f in modelTextProblem picks the name.
const char* const productFields[] = {"id", "ini", "lim", "deg", "dif"};
const char* const linkFields[] = {"regulator", "target", "dc", "hc", "AND flag"};

bool isInteger(const QString& field)
{
    int start = field.startsWith(QLatin1Char('-')) || field.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (start >= field.size())
        return false;
    for (int k = start; k < field.size(); ++k) {
        // isDigit() also accepts digits of other scripts, which lie above '9'.
        if (!field.at(k).isDigit() || field.at(k).unicode() > '9')
            return false;
    }
    bool ok = false;
    // With sign and digits settled, this fails only outside the range of int, as for 2147483648.
    field.toInt(&ok);
    return ok;
}

// Empty when field is a finite C-locale number whose value a double holds
// without underflow; otherwise why not.
QString numberProblem(const QString& field)
{
    const QByteArray bytes = field.toLatin1();
    if (field.isEmpty())
        return QStringLiteral("empty");
    // The two encodings agree only for plain ASCII.
    if (bytes != field.toUtf8())
        return QStringLiteral("not a number");
    // strtod reads infinities, NaN and hexadecimal floats too; the text form
    // writes none of them.
    for (const char c : bytes) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
            return QStringLiteral("not a finite number");
    }
    // strtod sets errno on a range error but never clears it.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(bytes.constData(), &end);
    if (end != bytes.constData() + bytes.size())
        return QStringLiteral("not a number");
    // ERANGE marks both overflow and underflow, and the size of the value tells them apart: 1e400
    // gives infinity, 1e-400 gives 0 or a tiny number.
    if (!std::isfinite(value) || (errno == ERANGE && std::fabs(value) > 1.0))
        return QStringLiteral("beyond the largest number, %1").arg(DBL_MAX);
    // A subnormal such as 1e-310 need not set errno, so the value is compared too; a written 0
    // passes both tests.
    if (errno == ERANGE || (value != 0.0 && std::fabs(value) < DBL_MIN))
        return QStringLiteral("too small to be told from 0 (below %1)").arg(DBL_MIN);
    return QString();
}

} // namespace

QString modelTextProblem(const QString& text)
{
    if (!text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
        return QStringLiteral("the model text needs to start with \"(\" and end with \")\".");
    const QString inner = text.mid(1, text.size() - 2);
    const int star = inner.indexOf(QLatin1Char('*'));
    if (star < 0 || inner.indexOf(QLatin1Char('*'), star + 1) >= 0)
        return QStringLiteral("the model text needs exactly one \"*\" between its products and its links.");
    const QString parts[2] = {inner.left(star), inner.mid(star + 1)};
    for (int part = 0; part < 2; ++part) {
        const bool links = part == 1;
        // Splitting an empty string would give one empty item, so this comes first. A model may
        // have no links, but not lack products.
        if (parts[part].isEmpty()) {
            if (links)
                break;
            return QStringLiteral("the model text has no product.");
        }
        const QStringList items = parts[part].split(QLatin1Char('|'));
        for (int k = 0; k < items.size(); ++k) {
            const QString item = links ? QStringLiteral("link %1").arg(k + 1) : QStringLiteral("product %1").arg(k + 1);
            // Empty parts are kept, so "0 1  2 3" has five fields and fails below for an empty
            // lim, while "0  1 2 3 4" has six and fails the count.
            const QStringList fields = items.at(k).split(QLatin1Char(' '));
            // The quoted text is filled in last, so a "%1" in it is not taken for a placeholder.
            if (fields.size() != 5)
                return QStringLiteral("%1 has %2 fields separated by single spaces, not 5 (\"%3\").")
                    .arg(item)
                    .arg(fields.size())
                    .arg(items.at(k).left(60));
            for (int f = 0; f < 5; ++f) {
                const QString& field = fields.at(f);
                const QString name = QLatin1String(links ? linkFields[f] : productFields[f]);
                // The flag may be any integer here, not just 0 or 1.
                const bool integer = f == 0 || (links && (f == 1 || f == 4));
                if (field.isEmpty())
                    return QStringLiteral("%1's %2 is empty (two separators in a row).").arg(item, name);
                if (integer && !isInteger(field))
                    return QStringLiteral("%1's %2 is \"%3\", which is not a whole number.").arg(item, name, field.left(40));
                const QString why = integer ? QString() : numberProblem(field);
                if (!why.isEmpty())
                    return QStringLiteral("%1's %2 is \"%3\", which is %4.").arg(item, name, field.left(40), why);
            }
        }
    }
    return QString();
}

} // namespace Vermalia
