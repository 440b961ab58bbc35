#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QString>

namespace Vermalia {

// Settings of the search algorithm; stored and shown, not used by the simulator.
class SearchParams : public DBElement
{
public:
    SearchParams();
    SearchParams(int id, DB* db);
    SearchParams(const SearchParams& other, bool keepId);
    SearchParams& operator=(const SearchParams&) = delete;

    int id() const override { return storage.id; }
    // NumGenerations is never written: a new row keeps the column's default.
    int submit(DB* db) override;
    bool erase() override { return storage.erase(); }

    bool equals(const SearchParams& other) const;

    QString name;
    int numDemes = 0;
    int demesSize = 0;
    // Column 4, read only.
    int numGenerations = 0;
    int migrationPeriod = 0;
    int saveIndividuals = 0;

private:
    DBElementData storage;
};

} // namespace Vermalia
