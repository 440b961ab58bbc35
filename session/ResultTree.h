// A result as the front ends hand it on: its own values by key, kept typed
// (api/OutputFormats.h), lists of rows by key and nested results by key.
// The JSON writer below and the Python module both walk the same tree, so
// the two give the same keys and values.
#pragma once

#include "api/OutputFormats.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <utility>
#include <vector>

namespace Vermalia {

struct ResultTree
{
    OutputRow values;
    QList<QPair<QString, QList<OutputRow>>> lists;
    // Lists of plain values by key (JSON arrays of numbers, words...).
    QList<QPair<QString, QList<OutputValue>>> valueLists;
    std::vector<std::pair<QString, ResultTree>> children;

    // Every value, list and child as one JSON object (missing values have
    // no key, a number that is not finite is null).
    QJsonObject json() const;
};

// The values of row under the columns' headers, in the columns' order;
// missing values are left out.
OutputRow projected(const OutputRow& row, const OutputColumns& columns);

} // namespace Vermalia
