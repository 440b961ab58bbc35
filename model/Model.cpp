/*
 * Holds a regulatory network as two lists of heap objects and converts it to and from a one-line
 * text. Reading goes from fromString() or read() through a TextScanner, which hides whether the
 * source is a string or a stream, into readModel(), which appends finished objects straight to the
 * model's lists. Links name products by id, not by pointer, so code that changes one list must
 * keep the other in step; checkInvariants() tells whether they agree. linksWithin() and
 * complexityWithin() filter by usedProducts(), which walks the links backwards from the first ids.
 */
#include "model/Model.h"

#include "model/ModelLink.h"
#include "model/ModelProd.h"

#include <QLocale>
#include <QTextStream>

#include <limits>

namespace Vermalia {

namespace {

// Six significant digits turn 0.123456789 into 0.123457, so a model that is written and read back
// is rounded. Finite values contain none of the characters at which readNumber() stops.
QString formatReal(double value)
{
    // QString::number ignores the process locale and writes like "%g".
    return QString::number(value, 'g', 6);
}

// Character source of the reader: a string or a text stream, with one
// character of look-ahead. A NUL character counts as the end of the text.
class TextScanner
{
public:
    // Only a pointer to the text is kept, so the text must outlive the scanner.
    explicit TextScanner(const QString& text) : string(&text) {}
    explicit TextScanner(QTextStream& stream) : textStream(&stream) {}

    bool get(QChar& c)
    {
        // The put-back character is handed out before the end flag or the source is consulted,
        // which keeps the characters in order.
        if (hasBack) {
            hasBack = false;
            c = back;
            return true;
        }
        // The end is sticky: once it is reached, the source is not read again, even if a stream
        // has more text after a NUL.
        if (ended)
            return false;
        if (string) {
            if (pos < string->size())
                c = string->at(pos++);
            else
                c = QChar();
        } else {
            // Taking one character at a time leaves the stream just behind the closing ")",
            // because readModel() does not look past it.
            const QString one = textStream->read(1);
            c = one.isEmpty() ? QChar() : one.at(0);
        }
        if (c.isNull()) {
            ended = true;
            return false;
        }
        return true;
    }

    void putBack(QChar c)
    {
        // There is a single slot, so a second call before the next get() would overwrite the first
        // character.
        back = c;
        hasBack = true;
    }

    bool peek(QChar& c)
    {
        if (!get(c))
            return false;
        putBack(c);
        return true;
    }

    // Optional sign and decimal digits; stops before the first other
    // character. No digits give 0; values beyond int saturate.
    int readInt()
    {
        QChar c;
        bool negative = false;
        if (peek(c) && (c == QLatin1Char('-') || c == QLatin1Char('+'))) {
            get(c);
            negative = c == QLatin1Char('-');
        }
        qint64 value = 0;
        while (peek(c) && c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            get(c);
            // Digits stop counting once value exceeds int, which keeps the qint64 from
            // overflowing. "99999999999" grows to 9999999999, its last digit is consumed but
            // ignored, and the result is 2147483647.
            if (value <= std::numeric_limits<int>::max())
                value = value * 10 + (c.unicode() - '0');
        }
        if (negative)
            value = -value;
        if (value > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
        if (value < std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();
        return int(value);
    }

    // Characters up to the next " ", "|", "*", ")" (left unread) or the end,
    // converted as a C-locale number; text that does not convert gives 0.
    double readNumber()
    {
        token.clear();
        QChar c;
        while (peek(c)) {
            if (c == QLatin1Char(' ') || c == QLatin1Char('|') || c == QLatin1Char('*')
                || c == QLatin1Char(')'))
                break;
            get(c);
            token.append(c);
        }
        bool ok = false;
        const double value = cLocale.toDouble(token, &ok);
        return ok ? value : 0.0;
    }

private:
    const QString* string = nullptr;
    QTextStream* textStream = nullptr;
    int pos = 0;
    QChar back;
    bool hasBack = false;
    bool ended = false;
    QString token;
    // Group separators are rejected, so "1,000" does not convert and readNumber() gives 0 instead
    // of 1000.
    QLocale cLocale = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        return c;
    }();
};

// The scan of the text form. Every read checks for the end of the text, so
// the scan stops there in every state; a product or link cut off by the end
// is dropped.
bool readModel(TextScanner& in, QList<ModelProd*>& products, QList<ModelLink*>& links)
{
    QChar c;
    if (!in.get(c)) // the opening "("
        return false;
    QChar next;
    // Only a look ahead, because any other character already belongs to the first product's id.
    // Without this test "(*)" would yield a product with id 0.
    const bool noProducts = in.peek(next) && next == QLatin1Char('*');
    if (noProducts)
        in.get(c);
    while (!noProducts) {
        // In "(0 -1 0.5 0.2 0*" the id is 0 and the values are -1, 0.5, 0.2 and 0; the "*" then
        // ends the loop, while "|" would start another product. Separators are skipped without
        // checking which character they are.
        const int id = in.readInt();
        double values[4];
        for (double& value : values) {
            QChar separator;
            if (!in.get(separator))
                return false;
            value = in.readNumber();
        }
        // The object is created only after all its values are read, so an early return has nothing
        // to free, and the model owns it from here on.
        products.append(new ModelProd(id, values[0], values[1], values[2], values[3]));
        if (!in.get(c))
            return false;
        if (c == QLatin1Char('*'))
            break;
    }

    if (!in.get(c))
        return false;
    if (c == QLatin1Char(')'))
        return true;
    // This character starts the first link's regulator id. Without putting it back, "12 0" would
    // be read as regulator 2.
    in.putBack(c);
    while (c != QLatin1Char(')')) {
        QChar separator;
        const int regulator = in.readInt();
        if (!in.get(separator))
            return false;
        const int target = in.readInt();
        if (!in.get(separator))
            return false;
        const double dc = in.readNumber();
        if (!in.get(separator))
            return false;
        const double hc = in.readNumber();
        if (!in.get(separator))
            return false;
        const bool isAnd = in.readInt() != 0;
        links.append(new ModelLink(regulator, target, dc, hc, isAnd));
        if (!in.get(c))
            return false;
    }
    return true;
}

} // namespace

Model::Model() = default;

Model::~Model()
{
    clear();
}

void Model::copyFrom(const Model& other)
{
    if (&other == this)
        return;
    // The old objects go first, which is why copying from itself must return before this point: it
    // would delete its own source.
    clear();
    for (const ModelProd* prod : other.products)
        products.append(new ModelProd(prod->id, prod->ini, prod->lim, prod->deg, prod->dif));
    for (const ModelLink* link : other.links)
        links.append(new ModelLink(link->regulator, link->target, link->dc, link->hc, link->isAnd));
}

void Model::clear()
{
    // qDeleteAll() leaves the dangling pointers in the list, so each list is emptied right after
    // it.
    qDeleteAll(products);
    products.clear();
    qDeleteAll(links);
    links.clear();
}

ModelProd* Model::product(int id, int* index) const
{
    // A linear search; when nothing matches, index is left untouched.
    for (int i = 0; i < products.size(); ++i) {
        if (products.at(i)->id == id) {
            if (index)
                *index = i;
            return products.at(i);
        }
    }
    return nullptr;
}

QSet<int> Model::productIds() const
{
    QSet<int> ids;
    for (const ModelProd* p : products)
        ids.insert(p->id);
    return ids;
}

QList<ModelLink*> Model::linksTo(int id) const
{
    QList<ModelLink*> result;
    for (ModelLink* link : links) {
        if (link->target == id)
            result.append(link);
    }
    return result;
}

QMap<int, QList<int>> Model::regulatorsByTarget() const
{
    QMap<int, QList<int>> result;
    // Parallel links are not merged, so a regulator appears once per link. Targets without links
    // get no entry.
    for (const ModelLink* link : links)
        result[link->target].append(link->regulator);
    return result;
}

QSet<int> Model::usedProducts(int count) const
{
    // Breadth-first search against the link direction. With count 4 and the links 5 to 4, 4 to 0
    // and 0 to 6, the queue 0, 1, 2, 3 grows by 4 and then 5; product 6 is only a target and stays
    // out. The starting ids are included even if the model has no such products.
    QSet<int> used;
    QList<int> queue;
    for (int id = 0; id < count; ++id) {
        used.insert(id);
        queue.append(id);
    }
    const QMap<int, QList<int>> regulators = regulatorsByTarget();
    // The queue grows inside the loop, so its size must be tested anew on each pass. The used set
    // lets every id in only once, which ends the search on cycles and self-links.
    for (int head = 0; head < queue.size(); ++head) {
        const auto entry = regulators.constFind(queue.at(head));
        if (entry == regulators.constEnd())
            continue;
        for (int regulator : *entry) {
            if (!used.contains(regulator)) {
                used.insert(regulator);
                queue.append(regulator);
            }
        }
    }
    return used;
}

QList<ModelLink*> Model::linksWithin(int count) const
{
    const QSet<int> used = usedProducts(count);
    QList<ModelLink*> result;
    for (ModelLink* link : links) {
        if (used.contains(link->regulator) && used.contains(link->target))
            result.append(link);
    }
    return result;
}

int Model::complexity() const
{
    // Two products, one of them diffusing, and three links give 3 + 2 + 1 = 6.
    int sum = links.size();
    for (const ModelProd* p : products)
        sum += p->dif > 0 ? 2 : 1;
    return sum;
}

int Model::complexityWithin(int count) const
{
    // Same weights as complexity(), counted over used products and over links with both ends used.
    const QSet<int> used = usedProducts(count);
    int sum = 0;
    for (const ModelProd* p : products) {
        if (used.contains(p->id))
            sum += p->dif > 0 ? 2 : 1;
    }
    for (const ModelLink* link : links) {
        if (used.contains(link->regulator) && used.contains(link->target))
            ++sum;
    }
    return sum;
}

bool Model::checkInvariants(QString* message) const
{
    auto fail = [message](const QString& text) {
        if (message)
            *message = text;
        return false;
    };
    // The id set must be complete before the anchors and links are checked against it. The first
    // violation found ends the check.
    QSet<int> ids;
    for (const ModelProd* p : products) {
        if (p->id < 0)
            return fail(QStringLiteral("The model has a product with the negative id %1.").arg(p->id));
        if (ids.contains(p->id))
            return fail(QStringLiteral("The model has more than one product with the id %1.").arg(p->id));
        ids.insert(p->id);
    }
    for (int id = 0; id < anchorProductCount; ++id) {
        if (!ids.contains(id))
            return fail(QStringLiteral("The model has no product %1.").arg(id));
    }
    for (const ModelLink* link : links) {
        if (!ids.contains(link->regulator) || !ids.contains(link->target)) {
            // If both ends are missing, the regulator is the one reported.
            const int missing = ids.contains(link->regulator) ? link->target : link->regulator;
            return fail(QStringLiteral("The link from %1 to %2 names the product %3, which the model does not have.")
                            .arg(link->regulator).arg(link->target).arg(missing));
        }
    }
    // Success empties the message, so no text from an earlier failure remains.
    if (message)
        message->clear();
    return true;
}

void Model::removeProduct(int index)
{
    if (index < 0 || index >= products.size())
        return;
    ModelProd* removed = products.takeAt(index);
    // The id is saved before the delete because the link search below still needs it.
    const int id = removed->id;
    delete removed;
    // Runs backwards because takeAt() shifts the later items down; a forward loop would skip the
    // link after each removed one.
    for (int i = links.size() - 1; i >= 0; --i) {
        if (links.at(i)->regulator == id || links.at(i)->target == id)
            delete links.takeAt(i);
    }
}

QString Model::toString() const
{
    QString text;
    QTextStream stream(&text, QIODevice::WriteOnly);
    write(stream);
    stream.flush();
    return text;
}

void Model::write(QTextStream& stream) const
{
    const QChar space(QLatin1Char(' '));
    stream << '(';
    for (int i = 0; i < products.size(); ++i) {
        const ModelProd* p = products.at(i);
        if (i > 0)
            stream << '|';
        // Numbers become strings first, so the locale, number base and precision set on the
        // caller's stream do not change the text.
        stream << QString::number(p->id) << space << formatReal(p->ini) << space << formatReal(p->lim)
               << space << formatReal(p->deg) << space << formatReal(p->dif);
    }
    stream << '*';
    for (int i = 0; i < links.size(); ++i) {
        const ModelLink* link = links.at(i);
        if (i > 0)
            stream << '|';
        stream << QString::number(link->regulator) << space << QString::number(link->target) << space
               << formatReal(link->dc) << space << formatReal(link->hc) << space << (link->isAnd ? '1' : '0');
    }
    stream << ')';
}

bool Model::fromString(const QString& text)
{
    // The old content is gone before scanning starts, so a failed read does not bring it back.
    clear();
    TextScanner in(text);
    return readModel(in, products, links);
}

bool Model::read(QTextStream& stream)
{
    clear();
    TextScanner in(stream);
    return readModel(in, products, links);
}

} // namespace Vermalia
