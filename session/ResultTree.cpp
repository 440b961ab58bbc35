/*
 * Turns a result tree into JSON recursively and narrows a row to chosen columns. Both paths drop
 * missing values, so a reader has to expect absent keys.
 */
#include "session/ResultTree.h"

#include <QJsonArray>

namespace Vermalia {

namespace {

QJsonObject rowObject(const OutputRow& row)
{
    QJsonObject object;
    for (const QPair<QString, OutputValue>& entry : row.values()) {
        if (!entry.second.isMissing())
            object.insert(entry.first, entry.second.json());
    }
    return object;
}

} // namespace

QJsonObject ResultTree::json() const
{
    // Values, lists, value lists and children share this one object. Their keys must differ,
    // because a later insert replaces an earlier entry of the same key.
    QJsonObject object = rowObject(values);
    for (const QPair<QString, QList<OutputRow>>& list : lists) {
        QJsonArray rows;
        for (const OutputRow& row : list.second)
            rows.append(rowObject(row));
        // An empty list still gets its key, with an empty array, unlike a missing value.
        object.insert(list.first, rows);
    }
    for (const QPair<QString, QList<OutputValue>>& list : valueLists) {
        QJsonArray array;
        for (const OutputValue& value : list.second)
            array.append(value.json());
        object.insert(list.first, array);
    }
    for (const std::pair<QString, ResultTree>& child : children)
        object.insert(child.first, child.second.json());
    return object;
}

OutputRow projected(const OutputRow& row, const OutputColumns& columns)
{
    // The lookup uses the column's key but the result is stored under its header, so the two may
    // differ.
    OutputRow result;
    for (const OutputColumn& column : columns) {
        const OutputValue value = row.value(column.key);
        if (!value.isMissing())
            result.set(column.header, value);
    }
    return result;
}

} // namespace Vermalia
