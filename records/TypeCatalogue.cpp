/*
 * Fills the three type lists from the dataset's tables or from built-in defaults, and turns stored
 * Type values into entries by list position. Each load first retires the current lists, then
 * appends the new records, so pointers handed out earlier stay usable until the destructor. The
 * default morphology is built from whatever lists are current.
 */
#include "records/TypeCatalogue.h"

#include "db/DB.h"
#include "records/ElementType.h"
#include "records/Morphology.h"
#include "records/Organ.h"
#include "records/Region.h"

#include <QSqlQuery>

#include <cmath>
#include <memory>

namespace Vermalia {

namespace {

// Creates one T per row from the id in the first column. Row order matters, because lookups later
// go by position; without a query the list stays as it was.
template <typename T>
void loadTable(DB* db, const char* table, QList<T*>& list)
{
    std::unique_ptr<QSqlQuery> query(db->selectAll(QString::fromLatin1(table)));
    while (query && query->next())
        list.append(new T(query->value(0).toInt(), db));
}

// Looks up by position, not by record id: in a list of three, 2 gives index 1, while 0 and 4 give
// null.
template <typename T>
T* atPosition(const QList<T*>& list, const QVariant& typeValue)
{
    bool ok = false;
    const qlonglong value = typeValue.toLongLong(&ok);
    // The range is checked in 64 bits, so the cast to int below cannot wrap a large value onto a
    // valid index.
    if (!ok || value < 1 || value > list.size())
        return nullptr;
    return list.at(static_cast<int>(value - 1));
}

// Takes the angle in degrees: polar(30, 150) is about (-26, 15).
QPointF polar(double radius, double degrees)
{
    const double a = degrees * M_PI / 180.0;
    return QPointF(radius * std::cos(a), radius * std::sin(a));
}

} // namespace

TypeCatalogue* TypeCatalogue::instance(DB* db)
{
    static TypeCatalogue catalogue(db);
    return &catalogue;
}

void TypeCatalogue::reload(DB* db)
{
    // If this is the first use, the catalogue is built with the defaults, which load(db) then
    // retires.
    instance(nullptr)->load(db);
}

TypeCatalogue::TypeCatalogue(DB* db)
{
    load(db);
}

TypeCatalogue::~TypeCatalogue()
{
    // Moves the current types to the retired lists, so the three deletions below cover both.
    clear();
    qDeleteAll(retiredRegionTypes_);
    qDeleteAll(retiredSpotOrganTypes_);
    qDeleteAll(retiredLineOrganTypes_);
}

void TypeCatalogue::load(DB* db)
{
    if (!db) {
        loadDefaults();
        return;
    }
    clear();
    loadTable(db, "RegionType", regionTypes_);
    loadTable(db, "SpotOrganType", spotOrganTypes_);
    loadTable(db, "LineOrganType", lineOrganTypes_);
}

void TypeCatalogue::loadDefaults()
{
    clear();
    // The order has to follow the ids, since a stored Type of 2 is resolved to the second entry,
    // Trunk.
    regionTypes_ << new RegionType(TypeId::head, QStringLiteral("Head"))
                 << new RegionType(TypeId::trunk, QStringLiteral("Trunk"))
                 << new RegionType(TypeId::tail, QStringLiteral("Tail"));
    spotOrganTypes_ << new SpotOrganType(TypeId::eye, QStringLiteral("Eye"))
                    << new SpotOrganType(TypeId::brain, QStringLiteral("Brain"))
                    << new SpotOrganType(TypeId::pharynx, QStringLiteral("Phar."));
    lineOrganTypes_ << new LineOrganType(TypeId::ventralNerveCord, QStringLiteral("VNC"));
}

void TypeCatalogue::clear()
{
    // Records of an earlier dataset may still point to these types (the
    // Python module keeps several datasets open at once), so replaced types
    // stay alive until the catalogue itself goes.
    retiredRegionTypes_ << regionTypes_;
    retiredSpotOrganTypes_ << spotOrganTypes_;
    retiredLineOrganTypes_ << lineOrganTypes_;
    // Emptied after the hand-over, so that no type sits in two lists and gets deleted twice.
    regionTypes_.clear();
    spotOrganTypes_.clear();
    lineOrganTypes_.clear();
}

RegionType* TypeCatalogue::regionTypeFor(const QVariant& typeValue) const
{
    return atPosition(regionTypes_, typeValue);
}

SpotOrganType* TypeCatalogue::spotOrganTypeFor(const QVariant& typeValue) const
{
    return atPosition(spotOrganTypes_, typeValue);
}

LineOrganType* TypeCatalogue::lineOrganTypeFor(const QVariant& typeValue) const
{
    return atPosition(lineOrganTypes_, typeValue);
}

Morphology* TypeCatalogue::defaultMorphology(DB* db)
{
    if (db && db->exists(QStringLiteral("Morphology"), QStringLiteral("Id"), 1))
        return new Morphology(1, db, false);
    Morphology* morphology = buildDefaultMorphology();
    if (db)
        morphology->submit(db);
    return morphology;
}

Morphology* TypeCatalogue::buildDefaultMorphology() const
{
    Morphology* m = new Morphology();
    m->setName(QStringLiteral("Wild type"));

    // A dataset with fewer types than the defaults leaves the missing ones null.
    Region* head = m->addRegion(regionTypes_.value(0, nullptr));
    Region* trunk = m->addRegion(regionTypes_.value(1, nullptr));
    Region* tail = m->addRegion(regionTypes_.value(2, nullptr));

    m->addLink(head, trunk, 200.0, 3.0 * M_PI / 2.0, 0.5);
    m->addLink(trunk, tail, 200.0, 3.0 * M_PI / 2.0, 0.5);

    // The radii come after the links, because a region's link count sets its number of radii:
    // three for head and tail with one link, two for trunk with two.
    head->setParam(0, 60.0);
    head->setParam(1, 80.0);
    head->setParam(2, 60.0);
    trunk->setParam(0, 60.0);
    trunk->setParam(1, 60.0);
    tail->setParam(0, 50.0);
    tail->setParam(1, 80.0);
    tail->setParam(2, 50.0);

    SpotOrganType* eye = spotOrganTypes_.value(0, nullptr);
    SpotOrganType* brain = spotOrganTypes_.value(1, nullptr);
    SpotOrganType* pharynx = spotOrganTypes_.value(2, nullptr);
    // Brain and eye pairs mirror each other across the vertical axis: x changes sign and a
    // rotation r becomes pi - r, so 195 degrees pairs with 345.
    head->addSpotOrgan(brain, polar(30.0, 30.0), 13.0 * M_PI / 12.0);
    head->addSpotOrgan(brain, polar(30.0, 150.0), 23.0 * M_PI / 12.0);
    head->addSpotOrgan(eye, polar(30.0, 45.0), M_PI);
    head->addSpotOrgan(eye, polar(30.0, 135.0), 0.0);
    trunk->addSpotOrgan(pharynx, QPointF(0.0, 0.0), M_PI / 2.0);

    LineOrganType* vnc = lineOrganTypes_.value(0, nullptr);
    // Ends are offsets from the organ's position: this cord runs from (35, 176.5) to (7, -250) in
    // the trunk, and the next one mirrors it.
    trunk->addLineOrgan(vnc, QPointF(43.0, 0.0), QPointF(-8.0, 176.5), QPointF(-36.0, -250.0));
    trunk->addLineOrgan(vnc, QPointF(-43.0, 0.0), QPointF(8.0, 176.5), QPointF(36.0, -250.0));
    return m;
}

} // namespace Vermalia
