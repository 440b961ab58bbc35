// A worm anatomy as a graph of regions and links, with optional pictures.
// A morphology owns its regions, links and images, and the records removed
// from them until its next submit or erase (destroying it first keeps their rows).
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Vermalia {

class MorphologyImage;
class Region;
class RegionType;
class RegionsLink;

class Morphology : public DBElement
{
public:
    // A new, empty morphology (images count as loaded).
    Morphology();
    // Loads row id of db with its regions and links; images only when loadImages.
    Morphology(int id, DB* db, bool loadImages = false);
    // Deep copy; keepId false makes the copy a new set of rows at its next submit.
    // Loads other's images first when they are not loaded yet.
    Morphology(const Morphology& other, bool keepId);
    ~Morphology() override;

    Morphology(const Morphology&) = delete;
    Morphology& operator=(const Morphology&) = delete;

    int id() const override { return storage.id; }
    // Regions (with parameters and organs), links, then images when loaded.
    int submit(DB* db) override;
    // Links, regions, images, then the row, in one transaction.
    bool erase() override;

    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    const QList<Region*>& regions() const { return regions_; }
    const QList<RegionsLink*>& links() const { return links_; }
    // The database the morphology was loaded from or last submitted to.
    DB* db() const { return storage.db; }

    // A new region of that type with four parameters of 60.
    Region* addRegion(RegionType* type);
    // A new link; ang is brought into [0, 2pi) and both regions' links and
    // parameters are adjusted. Null when from or to is not a distinct region
    // of this morphology.
    RegionsLink* addLink(Region* from, Region* to, double dist, double ang, double ratio);

    // False when the record is not part of this morphology; otherwise it is
    // detached and its row deleted at the next submit or erase.
    bool removeRegion(Region* region);
    bool removeLink(RegionsLink* link);
    bool removeImage(MorphologyImage* image);

    // The images, loaded from the database on first use.
    int imageCount();
    MorphologyImage* image(int i);
    MorphologyImage* addImage(const QByteArray& bytes);
    bool imagesLoaded() const { return imagesLoaded_; }

private:
    void loadImages();

    QString name_;
    QList<Region*> regions_;
    QList<RegionsLink*> links_;
    QList<MorphologyImage*> images_;
    bool imagesLoaded_ = true;
    DBElementData storage;
};

} // namespace Vermalia
