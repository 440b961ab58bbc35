/*
 * Holds result values with their kind and writes them as TSV, CSV, JSON or Markdown text. A row
 * maps keys to values, and a list of columns picks which keys appear, in which order and under
 * which header. The kind decides how a value looks: text() serves the TSV and CSV cells, json()
 * the JSON members. The table writers emit a cell for every column, so rows line up with their
 * header.
 */
#include "api/OutputFormats.h"

#include <QJsonDocument>
#include <QStringList>

#include <cmath>

namespace Vermalia {

// digits counts significant digits and matters only to text(): 0.123456 with 3 digits reads
// "0.123", while json() passes on the full number.
OutputValue OutputValue::number(double value, int digits)
{
    OutputValue result;
    result.kind_ = Number;
    result.number_ = value;
    result.digits = digits;
    return result;
}

OutputValue OutputValue::whole(qint64 value)
{
    OutputValue result;
    result.kind_ = Whole;
    result.whole_ = value;
    return result;
}

OutputValue OutputValue::flag(bool value)
{
    OutputValue result;
    result.kind_ = Flag;
    // A flag shares the integer field, as 1 or 0.
    result.whole_ = value ? 1 : 0;
    return result;
}

OutputValue OutputValue::word(const QString& text)
{
    OutputValue result;
    result.kind_ = Word;
    result.text_ = text;
    return result;
}

OutputValue OutputValue::name(const QString& text)
{
    OutputValue result;
    result.kind_ = Name;
    result.text_ = text;
    return result;
}

QString OutputValue::text() const
{
    switch (kind_) {
    case Missing:
        return QString();
    case Number:
        return QString::number(number_, 'g', digits);
    case Whole:
        return QString::number(whole_);
    case Flag:
        return whole_ ? QStringLiteral("yes") : QStringLiteral("no");
    case Word:
    case Name:
        break;
    }
    return text_;
}

QJsonValue OutputValue::json() const
{
    switch (kind_) {
    case Missing:
        // Undefined stands for "no value" and differs from null, which the next case uses.
        return QJsonValue(QJsonValue::Undefined);
    case Number:
        // JSON has no way to write infinity or NaN, so these become null.
        return std::isfinite(number_) ? QJsonValue(number_) : QJsonValue();
    case Whole:
        return QJsonValue(whole_);
    case Flag:
        return QJsonValue(whole_ != 0);
    case Word:
    case Name:
        break;
    }
    return QJsonValue(text_);
}

// A key set again keeps its place and only changes its value. Returning the row lets calls be
// chained.
OutputRow& OutputRow::set(const QString& key, const OutputValue& value)
{
    for (QPair<QString, OutputValue>& entry : values_) {
        if (entry.first == key) {
            entry.second = value;
            return *this;
        }
    }
    values_.append({key, value});
    return *this;
}

OutputValue OutputRow::value(const QString& key) const
{
    for (const QPair<QString, OutputValue>& entry : values_) {
        if (entry.first == key)
            return entry.second;
    }
    // An unknown key is no error; the caller gets a default value.
    return OutputValue();
}

OutputColumns columnsOf(const QStringList& keys)
{
    OutputColumns columns;
    for (const QString& key : keys)
        columns.append({key, key});
    return columns;
}

namespace {

QList<OutputValue> headerCells(const OutputColumns& columns)
{
    QList<OutputValue> cells;
    // Headers are words, not names, so CSV quotes them only when their characters require it.
    for (const OutputColumn& column : columns)
        cells.append(OutputValue::word(column.header));
    return cells;
}

QList<OutputValue> rowCells(const OutputRow& row, const OutputColumns& columns)
{
    QList<OutputValue> cells;
    for (const OutputColumn& column : columns)
        cells.append(row.value(column.key));
    return cells;
}

} // namespace

namespace Tsv {

QString escaped(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        // The backslash is doubled too. Otherwise a text with a backslash followed by "t" would
        // read back as a tab.
        case '\\':
            result += QLatin1String("\\\\");
            break;
        case '\t':
            result += QLatin1String("\\t");
            break;
        case '\n':
            result += QLatin1String("\\n");
            break;
        case '\r':
            result += QLatin1String("\\r");
            break;
        default:
            result += c;
        }
    }
    return result;
}

QString unescaped(const QString& cell)
{
    QString result;
    result.reserve(cell.size());
    for (int i = 0; i < cell.size(); ++i) {
        const QChar c = cell.at(i);
        // A backslash that ends the cell has nothing to escape and stays as it is.
        if (c != QLatin1Char('\\') || i + 1 == cell.size()) {
            result += c;
            continue;
        }
        // Takes the escaped character along, so the second of two backslashes cannot start another
        // escape. An unknown escape loses its backslash: "\x" gives "x".
        const QChar next = cell.at(++i);
        if (next == QLatin1Char('t'))
            result += QLatin1Char('\t');
        else if (next == QLatin1Char('n'))
            result += QLatin1Char('\n');
        else if (next == QLatin1Char('r'))
            result += QLatin1Char('\r');
        else
            result += next;
    }
    return result;
}

QString line(const QList<OutputValue>& cells)
{
    QString text;
    for (int k = 0; k < cells.size(); ++k) {
        if (k > 0)
            text += QLatin1Char('\t');
        text += escaped(cells.at(k).text());
    }
    return text + QLatin1Char('\n');
}

QString header(const OutputColumns& columns)
{
    return line(headerCells(columns));
}

QString row(const OutputRow& row, const OutputColumns& columns)
{
    return line(rowCells(row, columns));
}

QStringList cells(const QString& line)
{
    QString text = line;
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    QStringList result;
    // Splitting comes before unescaping, since an escaped tab belongs to its cell. An empty line
    // gives one empty cell.
    for (const QString& cell : text.split(QLatin1Char('\t')))
        result.append(unescaped(cell));
    return result;
}

} // namespace Tsv

namespace Csv {

QString field(const OutputValue& value)
{
    // Flags are 1 and 0 here, not the yes and no of text().
    if (value.kind() == OutputValue::Flag)
        return value.truth() ? QStringLiteral("1") : QStringLiteral("0");
    QString text = value.text();
    // Names are quoted even when they need not be; other values only when a comma, quote or line
    // break would upset the row.
    const bool quoted = value.kind() == OutputValue::Name || text.contains(QLatin1Char(','))
        || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quoted)
        return text;
    // A quote inside a quoted field is doubled: a "b" is written as "a ""b""".
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString line(const QList<OutputValue>& cells)
{
    QStringList fields;
    for (const OutputValue& cell : cells)
        fields.append(field(cell));
    return fields.join(QLatin1Char(',')) + QLatin1Char('\n');
}

QString header(const OutputColumns& columns)
{
    return line(headerCells(columns));
}

QString row(const OutputRow& row, const OutputColumns& columns)
{
    return line(rowCells(row, columns));
}

} // namespace Csv

namespace Json {

QJsonObject object(const OutputRow& row, const OutputColumns& columns)
{
    QJsonObject result;
    insert(&result, row, columns);
    return result;
}

void insert(QJsonObject* object, const OutputRow& row, const OutputColumns& columns)
{
    for (const OutputColumn& column : columns) {
        const OutputValue value = row.value(column.key);
        // A missing value leaves its member out altogether, unlike the empty cell it gets in a
        // table. A member that object already has under the same header is replaced.
        if (!value.isMissing())
            object->insert(column.header, value.json());
    }
}

QString line(const QJsonObject& object)
{
    // The compact form contains no line breaks, so each object takes exactly one line.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
}

} // namespace Json

namespace Markdown {

QString cell(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // An unescaped bar would start a new table cell: a|b becomes a\|b.
        if (c == QLatin1Char('\\') || c == QLatin1Char('|')) {
            result += QLatin1Char('\\');
            result += c;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // A carriage return and line feed are one break.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            result += QLatin1String("<br>");
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace Markdown

} // namespace Vermalia
