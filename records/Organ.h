// Organs of a region: a row in "Organ" plus a row in the table of the organ's
// kind. A region owns its organs; an organ's region pointer and its type
// pointer (a catalogue entry) are plain, non-owning pointers.
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QPointF>
#include <QString>
#include <QVariant>

namespace Vermalia {

class Region;
class SpotOrganType;
class LineOrganType;

class Organ : public DBElement
{
public:
    ~Organ() override = default;

    Organ(const Organ&) = delete;
    Organ& operator=(const Organ&) = delete;

    // The "Organ" row's id; the subclasses answer with their own row's id.
    int id() const override { return organStorage.id; }
    // Writes the own row, then the "Organ" row; returns the "Organ" row's id.
    int submit(DB* db) override = 0;
    // Deletes the "Organ" row.
    bool erase() override;
    // Name of the organ's type; empty while it has none.
    virtual QString typeName() const = 0;
    // Positions equal within 1e-12.
    virtual bool equals(const Organ* other) const;

    // The "Organ" row's id, whatever the kind.
    int organRowId() const { return organStorage.id; }
    // The region holding the organ; null once it was removed.
    Region* region() const { return region_; }
    // Removes the organ from its region (queued for erase there).
    void detach();

    QPointF position() const { return QPointF(vecX, vecY); }
    void setPosition(const QPointF& p)
    {
        vecX = p.x();
        vecY = p.y();
    }

    // Position relative to the centre of the region.
    double vecX = 0.0;
    double vecY = 0.0;

protected:
    Organ(Region* region, const QPointF& position);
    // As child: the "Organ" row is the region's current child row.
    Organ(Region* region, DBElementData& regionStorage);
    Organ(const Organ& other, Region* region, bool keepId);

    // Writes the "Organ" row naming the own row in ownColumn.
    int submitOrganRow(DB* db, int ownId, bool spot);
    // "Organ" row first (it refers to the own row), then the own row.
    bool eraseWithOwnRow(DBElementData& own);

    friend class Region;
    Region* region_ = nullptr;
    DBElementData organStorage;
};

class SpotOrgan : public Organ
{
public:
    ~SpotOrgan() override = default;

    int id() const override { return spotStorage.id; }
    int submit(DB* db) override;
    bool erase() override;
    QString typeName() const override;
    // Same kind, positions within 1e-12, the same type object, rot exactly equal.
    bool equals(const Organ* other) const override;

    // Catalogue entry, not owned; null when the stored type is unknown.
    SpotOrganType* type = nullptr;
    // Rotation in radians.
    double rot = 0.0;

private:
    friend class Region;
    SpotOrgan(SpotOrganType* type, Region* region, const QPointF& position, double rot);
    SpotOrgan(int subId, Region* region, DBElementData& regionStorage);
    SpotOrgan(const SpotOrgan& other, Region* region, bool keepId);

    // The stored Type value when it named no catalogue entry; written back unchanged.
    QVariant rawType;
    DBElementData spotStorage;
};

class LineOrgan : public Organ
{
public:
    ~LineOrgan() override = default;

    int id() const override { return lineStorage.id; }
    int submit(DB* db) override;
    bool erase() override;
    QString typeName() const override;
    // Same kind, positions and both ends within 1e-12, the same type object.
    bool equals(const Organ* other) const override;

    LineOrganType* type = nullptr;
    // End points relative to the organ's position.
    QPointF end1;
    QPointF end2;

private:
    friend class Region;
    LineOrgan(LineOrganType* type, Region* region, const QPointF& position, const QPointF& end1,
              const QPointF& end2);
    LineOrgan(int subId, Region* region, DBElementData& regionStorage);
    LineOrgan(const LineOrgan& other, Region* region, bool keepId);

    QVariant rawType;
    DBElementData lineStorage;
};

} // namespace Vermalia
