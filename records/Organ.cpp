/*
 * Loads, copies, compares, saves and deletes organs, each split over an "Organ" row with the
 * position and an own row with what is special to its kind. Loading starts from the region's
 * current child row, and subId then leads to the own row. Saving goes the other way: the own row
 * is stored first, because submitOrganRow() writes its id into the "Organ" row. A stored type that
 * the catalogue does not know leaves type null and is kept in rawType for the next submit.
 */
#include "records/Organ.h"

#include "records/ElementType.h"
#include "records/Region.h"
#include "records/TypeCatalogue.h"

#include <cmath>

namespace Vermalia {

namespace {

bool near(double a, double b)
{
    // The tolerance is absolute, whatever the size of the values: 1.0 and 1.0 + 1e-13 match, 1.0
    // and 1.0 + 1e-11 do not. NaN matches nothing, not even itself.
    return std::fabs(a - b) <= 1e-12;
}

bool nearPoint(const QPointF& a, const QPointF& b)
{
    return near(a.x(), b.x()) && near(a.y(), b.y());
}

} // namespace

// --- Organ -------------------------------------------------------------------

Organ::Organ(Region* region, const QPointF& position)
    : vecX(position.x()), vecY(position.y()), region_(region), organStorage("Organ")
{
}

// Must run while regionStorage stands on the organ's child row, as it does inside Region's
// nextChild() loop. Columns 2 and 3 are the position; Region itself reads 4 and 5, the own row's
// id.
Organ::Organ(Region* region, DBElementData& regionStorage)
    : region_(region), organStorage("Organ", regionStorage)
{
    vecX = organStorage.value(2).toDouble();
    vecY = organStorage.value(3).toDouble();
    organStorage.releaseQueries();
}

Organ::Organ(const Organ& other, Region* region, bool keepId)
    : DBElement(), vecX(other.vecX), vecY(other.vecY), region_(region),
      organStorage(other.organStorage, keepId)
{
}

bool Organ::erase()
{
    return organStorage.erase();
}

bool Organ::equals(const Organ* other) const
{
    return other && near(vecX, other->vecX) && near(vecY, other->vecY);
}

void Organ::detach()
{
    if (!region_ || !region_->morphology())
        return;
    Region* region = region_;
    // Cleared first because removeOrgan() calls detach() again; that second call finds no region
    // and returns, so the organ is queued just once.
    region_ = nullptr;
    region->removeOrgan(this);
}

int Organ::submitOrganRow(DB* db, int ownId, bool spot)
{
    const QVariant own(ownId);
    // A null goes into the column of the other kind. A spot organ with own row 7 gets SpotOrgan =
    // 7 and LineOrgan = NULL; on loading, the NULL reads as 0 and Region makes a SpotOrgan with
    // subId 7.
    const QVariant none(QVariant::Int);
    ColumnValues values;
    values.insert(QStringLiteral("VecX"), vecX);
    values.insert(QStringLiteral("VecY"), vecY);
    values.insert(QStringLiteral("SpotOrgan"), spot ? own : none);
    values.insert(QStringLiteral("LineOrgan"), spot ? none : own);
    return organStorage.submit(db, ParentLink(QStringLiteral("Region"), region_), values);
}

// Organ::erase() is named in full because a plain erase() would reach the subclass override, which
// calls this method again without end.
bool Organ::eraseWithOwnRow(DBElementData& own)
{
    // The "Organ" row refers to the own row: the own row goes only after it.
    if (!Organ::erase())
        return false;
    return own.erase();
}

// --- SpotOrgan ---------------------------------------------------------------

SpotOrgan::SpotOrgan(SpotOrganType* type_, Region* region, const QPointF& position, double rot_)
    : Organ(region, position), type(type_), rot(rot_), spotStorage("SpotOrgan")
{
}

SpotOrgan::SpotOrgan(int subId, Region* region, DBElementData& regionStorage)
    : Organ(region, regionStorage), spotStorage("SpotOrgan", subId, regionStorage.db)
{
    const QVariant t = spotStorage.value(1);
    type = TypeCatalogue::instance()->spotOrganTypeFor(t);
    if (!type)
        rawType = t;
    rot = spotStorage.value(2).toDouble();
    // An own row that is missing from a damaged file is made anew at the next submit.
    if (!spotStorage.value(0).isValid())
        spotStorage.id = 0;
    spotStorage.releaseQueries();
}

SpotOrgan::SpotOrgan(const SpotOrgan& other, Region* region, bool keepId)
    : Organ(other, region, keepId), type(other.type), rot(other.rot), rawType(other.rawType),
      spotStorage(other.spotStorage, keepId)
{
}

int SpotOrgan::submit(DB* db)
{
    ColumnValues values;
    values.insert(QStringLiteral("Rot"), rot);
    ColumnRefs refs;
    // Type goes in by exactly one of two ways: as a reference to the catalogue entry, or as a
    // value made from the kept rawType.
    if (type)
        refs.insert(QStringLiteral("Type"), type);
    else
        values.insert(QStringLiteral("Type"), ElementType::storedUnknownType(db, "SpotOrganType", rawType));
    const int ownId = spotStorage.submit(db, refs, values);
    // Without its own row the organ row would name nothing.
    if (ownId <= 0)
        return 0;
    return submitOrganRow(db, ownId, true);
}

bool SpotOrgan::erase()
{
    return eraseWithOwnRow(spotStorage);
}

QString SpotOrgan::typeName() const
{
    return type ? type->name() : QString();
}

bool SpotOrgan::equals(const Organ* other) const
{
    // The cast yields null for a null other and for a LineOrgan, so both compare unequal. Angles
    // are not reduced to one turn: 0 and 2 pi differ.
    const SpotOrgan* spot = dynamic_cast<const SpotOrgan*>(other);
    return spot && Organ::equals(other) && type == spot->type && rot == spot->rot;
}

// --- LineOrgan ---------------------------------------------------------------

LineOrgan::LineOrgan(LineOrganType* type_, Region* region, const QPointF& position,
                     const QPointF& end1_, const QPointF& end2_)
    : Organ(region, position), type(type_), end1(end1_), end2(end2_), lineStorage("LineOrgan")
{
}

LineOrgan::LineOrgan(int subId, Region* region, DBElementData& regionStorage)
    : Organ(region, regionStorage), lineStorage("LineOrgan", subId, regionStorage.db)
{
    const QVariant t = lineStorage.value(1);
    type = TypeCatalogue::instance()->lineOrganTypeFor(t);
    if (!type)
        rawType = t;
    end1 = QPointF(lineStorage.value(2).toDouble(), lineStorage.value(3).toDouble());
    end2 = QPointF(lineStorage.value(4).toDouble(), lineStorage.value(5).toDouble());
    // An own row that is missing from a damaged file is made anew at the next submit.
    if (!lineStorage.value(0).isValid())
        lineStorage.id = 0;
    lineStorage.releaseQueries();
}

LineOrgan::LineOrgan(const LineOrgan& other, Region* region, bool keepId)
    : Organ(other, region, keepId), type(other.type), end1(other.end1), end2(other.end2),
      rawType(other.rawType), lineStorage(other.lineStorage, keepId)
{
}

int LineOrgan::submit(DB* db)
{
    ColumnValues values;
    values.insert(QStringLiteral("VecEnd1X"), end1.x());
    values.insert(QStringLiteral("VecEnd1Y"), end1.y());
    values.insert(QStringLiteral("VecEnd2X"), end2.x());
    values.insert(QStringLiteral("VecEnd2Y"), end2.y());
    ColumnRefs refs;
    if (type)
        refs.insert(QStringLiteral("Type"), type);
    else
        values.insert(QStringLiteral("Type"), ElementType::storedUnknownType(db, "LineOrganType", rawType));
    const int ownId = lineStorage.submit(db, refs, values);
    // Stops before the "Organ" row is touched, so that it does not name a line row that was not
    // stored.
    if (ownId <= 0)
        return 0;
    return submitOrganRow(db, ownId, false);
}

bool LineOrgan::erase()
{
    return eraseWithOwnRow(lineStorage);
}

QString LineOrgan::typeName() const
{
    return type ? type->name() : QString();
}

bool LineOrgan::equals(const Organ* other) const
{
    const LineOrgan* line = dynamic_cast<const LineOrgan*>(other);
    // The ends are compared in order: the same line with end1 and end2 swapped counts as
    // different.
    return line && Organ::equals(other) && type == line->type && nearPoint(end1, line->end1)
        && nearPoint(end2, line->end2);
}

} // namespace Vermalia
