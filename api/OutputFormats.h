// The rows a command prints, kept typed until one writer per format turns
// them into text: tab-separated (TSV), comma-separated (CSV) or JSON. Each
// format quotes or escapes a name (a text read from a dataset or a file
// name) as its readers expect, so no name can break a row.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace Vermalia {

// One value of a row. A number keeps the significant digits TSV and CSV
// show it with; JSON writes the double itself (null when not finite). A flag
// is "yes"/"no" in TSV, 1/0 in CSV, true/false in JSON. A word is the
// program's own text (a kind, a header); a name is text from outside, which
// CSV always quotes. A missing value is an empty cell, and no key in JSON.
class OutputValue
{
public:
    enum Kind { Missing, Number, Whole, Flag, Word, Name };

    OutputValue() = default;
    static OutputValue number(double value, int digits = 17);
    static OutputValue whole(qint64 value);
    static OutputValue flag(bool value);
    static OutputValue word(const QString& text);
    static OutputValue name(const QString& text);

    Kind kind() const { return kind_; }
    bool isMissing() const { return kind_ == Missing; }
    // A flag's value (false for every other kind).
    bool truth() const { return kind_ == Flag && whole_ != 0; }
    // The value as plain text: digits, "yes"/"no", the word or name as it
    // is, empty when missing. Not escaped for any format.
    QString text() const;
    QJsonValue json() const;

private:
    Kind kind_ = Missing;
    double number_ = 0.0;
    qint64 whole_ = 0;
    int digits = 17;
    QString text_;
};

// A row's values by key, in the order they were set.
class OutputRow
{
public:
    // Replaces the value of key, or appends key.
    OutputRow& set(const QString& key, const OutputValue& value);
    // Missing when the row has no such key.
    OutputValue value(const QString& key) const;
    const QList<QPair<QString, OutputValue>>& values() const { return values_; }

private:
    QList<QPair<QString, OutputValue>> values_;
};

// A column of a printed table: the header it shows and the row key it reads.
struct OutputColumn
{
    QString header;
    QString key;
};
using OutputColumns = QList<OutputColumn>;

// Columns whose headers are their keys.
OutputColumns columnsOf(const QStringList& keys);

// Tab-separated values, one line per row. A cell escapes a backslash as
// "\\", a tab as "\t", a line feed as "\n" and a carriage return as "\r"
// (the text format of PostgreSQL's COPY and of MySQL's exports), so a row is
// always one line with one tab between cells.
namespace Tsv {
QString escaped(const QString& text);
// The reverse of escaped(); a backslash before any other character stands
// for that character.
QString unescaped(const QString& cell);
// The cells, escaped, between tabs, then a line feed.
QString line(const QList<OutputValue>& cells);
QString header(const OutputColumns& columns);
QString row(const OutputRow& row, const OutputColumns& columns);
// A line split back into its cells, unescaped (the line feed left off).
QStringList cells(const QString& line);
} // namespace Tsv

// Comma-separated values after RFC 4180, each line ended by a line feed: a
// name is always quoted, any other text only when it holds a comma, a
// quote or a line break; a quote inside quotes is doubled.
namespace Csv {
QString field(const OutputValue& value);
QString line(const QList<OutputValue>& cells);
QString header(const OutputColumns& columns);
QString row(const OutputRow& row, const OutputColumns& columns);
} // namespace Csv

namespace Json {
// The row's values under the columns' headers as keys; missing values have
// no key.
QJsonObject object(const OutputRow& row, const OutputColumns& columns);
// Adds the columns' values of row to object (missing ones are left out).
void insert(QJsonObject* object, const OutputRow& row, const OutputColumns& columns);
// One line of compact JSON, ended by a line feed.
QString line(const QJsonObject& object);
} // namespace Json

// A cell of a Markdown (GitHub) table: a backslash and a bar escaped with a
// backslash, a line break written as <br>, so the cell stays in its row.
namespace Markdown {
QString cell(const QString& text);
} // namespace Markdown

} // namespace Vermalia
