// The process-wide lists of region, spot-organ and line-organ types of the open
// dataset. The catalogue owns every type record; regions and organs point to
// them. A reload keeps the replaced records alive, so records loaded from an
// earlier dataset stay valid (with that dataset's types).
// GUI thread only while it is being filled; read-only otherwise.
#pragma once

#include <QList>
#include <QVariant>

namespace Vermalia {

class DB;
class LineOrganType;
class Morphology;
class RegionType;
class SpotOrganType;

class TypeCatalogue
{
public:
    // The catalogue, filled on the first call from db (or with the defaults
    // when db is null); later calls ignore db.
    static TypeCatalogue* instance(DB* db = nullptr);
    // Refills the catalogue from a newly opened dataset.
    static void reload(DB* db);

    ~TypeCatalogue();
    TypeCatalogue(const TypeCatalogue&) = delete;
    TypeCatalogue& operator=(const TypeCatalogue&) = delete;

    // The three type tables in row order; a null db gives the defaults.
    void load(DB* db);
    // Head, Trunk, Tail; Eye, Brain, Phar.; VNC (ids 1, 2, 3...).
    void loadDefaults();
    void clear();

    const QList<RegionType*>& regionTypes() const { return regionTypes_; }
    const QList<SpotOrganType*>& spotOrganTypes() const { return spotOrganTypes_; }
    const QList<LineOrganType*>& lineOrganTypes() const { return lineOrganTypes_; }

    // A stored Type value looked up as a list position (value - 1); null when
    // it is not a whole number naming a position of the list.
    RegionType* regionTypeFor(const QVariant& typeValue) const;
    SpotOrganType* spotOrganTypeFor(const QVariant& typeValue) const;
    LineOrganType* lineOrganTypeFor(const QVariant& typeValue) const;

    // Morphology 1 of db, or the built-in wild type stored into db when it has
    // none. The caller owns the result.
    Morphology* defaultMorphology(DB* db);
    // The built-in "Wild type" from the current lists, not stored. The caller owns it.
    Morphology* buildDefaultMorphology() const;

private:
    explicit TypeCatalogue(DB* db);

    QList<RegionType*> regionTypes_;
    QList<SpotOrganType*> spotOrganTypes_;
    QList<LineOrganType*> lineOrganTypes_;
    // Types replaced by a reload, kept for records that still point to them.
    QList<RegionType*> retiredRegionTypes_;
    QList<SpotOrganType*> retiredSpotOrganTypes_;
    QList<LineOrganType*> retiredLineOrganTypes_;
};

} // namespace Vermalia
