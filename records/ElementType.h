// Read-only type records of regions and organs. The type catalogue owns every
// type object; regions and organs hold plain, non-owning pointers to them.
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QString>
#include <QVariant>

namespace Vermalia {

// Common part of the three type tables: Id and Name, never written or deleted.
// The ids of the default types (TypeCatalogue::loadDefaults), which the
// drawing and the bundled datasets rely on.
namespace TypeId {
constexpr int head = 1;
constexpr int trunk = 2;
constexpr int tail = 3;
constexpr int eye = 1;
constexpr int brain = 2;
constexpr int pharynx = 3;
constexpr int ventralNerveCord = 1;
} // namespace TypeId

class ElementType : public DBElement
{
public:
    ~ElementType() override = default;

    int id() const override { return storage.id; }
    // Type rows are read-only: nothing is written, the id is returned.
    int submit(DB* db) override;
    // Type rows are never deleted.
    bool erase() override { return false; }

    const QString& name() const { return name_; }

    // What a record without a catalogue type writes into its Type column: the
    // value it was loaded with when that still names a row of table in db,
    // otherwise NULL (so a damaged value never blocks a submit).
    static QVariant storedUnknownType(DB* db, const char* table, const QVariant& loaded);

protected:
    ElementType(const char* table, int id, const QString& name);
    ElementType(const char* table, int id, DB* db);
    explicit ElementType(const ElementType& other);

    QString name_;
    DBElementData storage;
};

class RegionType : public ElementType
{
public:
    RegionType(int id, const QString& name) : ElementType("RegionType", id, name) {}
    RegionType(int id, DB* db) : ElementType("RegionType", id, db) {}
    explicit RegionType(const RegionType& other) : ElementType(other) {}
    RegionType& operator=(const RegionType&) = delete;
};

class SpotOrganType : public ElementType
{
public:
    SpotOrganType(int id, const QString& name) : ElementType("SpotOrganType", id, name) {}
    SpotOrganType(int id, DB* db) : ElementType("SpotOrganType", id, db) {}
    explicit SpotOrganType(const SpotOrganType& other) : ElementType(other) {}
    SpotOrganType& operator=(const SpotOrganType&) = delete;
};

class LineOrganType : public ElementType
{
public:
    LineOrganType(int id, const QString& name) : ElementType("LineOrganType", id, name) {}
    LineOrganType(int id, DB* db) : ElementType("LineOrganType", id, db) {}
    explicit LineOrganType(const LineOrganType& other) : ElementType(other) {}
    LineOrganType& operator=(const LineOrganType&) = delete;
};

} // namespace Vermalia
