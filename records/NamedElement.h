// Common part of the records that hold only a name (Drug, RNAi, Species).
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QString>

namespace Vermalia {

class NamedElement : public DBElement
{
public:
    ~NamedElement() override = default;

    int id() const override { return storage.id; }
    // Writes Name; 0 without a database.
    int submit(DB* db) override;
    bool erase() override { return storage.erase(); }

    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }

protected:
    explicit NamedElement(const char* table);
    NamedElement(const char* table, int id, DB* db);
    NamedElement(const NamedElement& other, bool keepId);

    QString name_;
    DBElementData storage;
};

} // namespace Vermalia
