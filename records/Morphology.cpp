#include "records/Morphology.h"

#include "records/MorphologyImage.h"
#include "records/Region.h"
#include "records/RegionsLink.h"

#include <QHash>

namespace Vermalia {

Morphology::Morphology() : storage("Morphology") {}

Morphology::Morphology(int id, DB* db, bool loadImages_) : storage("Morphology", id, db)
{
    name_ = storage.value(1).toString();
    imagesLoaded_ = false;
    // Rows naming a morphology row that does not exist are not its children.
    if (!storage.value(0).isValid()) {
        storage.releaseQueries();
        imagesLoaded_ = true;
        return;
    }

    QHash<int, Region*> regionsById;
    storage.selectChildren(QStringLiteral("Region"));
    while (storage.nextChild()) {
        Region* region = new Region(this, storage);
        regions_.append(region);
        regionsById.insert(region->id(), region);
    }

    storage.selectJoined(QStringLiteral("RegionsLink"), QStringLiteral("FromRegion"),
                         QStringLiteral("Region"));
    while (storage.nextChild()) {
        RegionsLink* link = new RegionsLink(this, storage, regionsById);
        if (link->from_ && link->to_ && link->from_ != link->to_) {
            links_.append(link);
            link->from_->insertLinkEntry(link, false);
            link->to_->insertLinkEntry(link, false);
        } else {
            // A link row naming no other region of this morphology cannot join
            // the graph; its row goes at the next submit or erase, which also
            // frees the region rows it refers to.
            link->morphology_ = nullptr;
            storage.addPendingErase(link);
        }
    }
    storage.releaseQueries();

    if (loadImages_)
        loadImages();
}

Morphology::Morphology(const Morphology& other, bool keepId)
    : DBElement(), name_(other.name_), storage(other.storage, keepId)
{
    QHash<const Region*, Region*> copies;
    for (const Region* region : other.regions_) {
        Region* copy = new Region(*region, this, keepId);
        regions_.append(copy);
        copies.insert(region, copy);
    }
    for (const RegionsLink* link : other.links_) {
        Region* from = copies.value(link->from_, nullptr);
        Region* to = copies.value(link->to_, nullptr);
        if (!from || !to)
            continue;
        RegionsLink* copy = new RegionsLink(*link, this, from, to, keepId);
        links_.append(copy);
        from->insertLinkEntry(copy, false);
        to->insertLinkEntry(copy, false);
    }
    // Loading the source's images is a lazy fill of its cache, not a change of
    // its content; records are always created on the heap, never as constants.
    const_cast<Morphology&>(other).loadImages();
    for (const MorphologyImage* image : other.images_)
        images_.append(new MorphologyImage(*image, this, keepId));
    imagesLoaded_ = true;
}

Morphology::~Morphology()
{
    qDeleteAll(links_);
    qDeleteAll(regions_);
    qDeleteAll(images_);
}

int Morphology::submit(DB* db)
{
    // Moving to another database takes the pictures along.
    if (db != storage.db)
        loadImages();
    bool ok = storage.beginSubmit(db);
    ColumnValues values;
    values.insert(QStringLiteral("Name"), name_);
    ok = storage.storeRow(values) && ok;
    // Regions first: the link rows hold the regions' ids.
    ok = ok && storage.submitAll(regions_);
    ok = ok && storage.submitAll(links_);
    if (imagesLoaded_)
        ok = ok && storage.submitAll(images_);
    return storage.endSubmit(ok) ? storage.id : 0;
}

bool Morphology::erase()
{
    loadImages();
    // Link rows refer to region rows, so they go first.
    return storage.eraseTree(QList<DBElement*>(), links_, regions_, images_);
}

Region* Morphology::addRegion(RegionType* type)
{
    Region* region = new Region(this, type);
    regions_.append(region);
    return region;
}

RegionsLink* Morphology::addLink(Region* from, Region* to, double dist, double ang, double ratio)
{
    if (!from || !to || from == to || !regions_.contains(from) || !regions_.contains(to))
        return nullptr;
    RegionsLink* link = new RegionsLink(this, from, to, dist, RegionsLink::normalized(ang), ratio);
    links_.append(link);
    from->insertLinkEntry(link, true);
    to->insertLinkEntry(link, true);
    return link;
}

bool Morphology::removeRegion(Region* region)
{
    if (!regions_.removeOne(region))
        return false;
    region->detach();
    storage.addPendingErase(region);
    return true;
}

bool Morphology::removeLink(RegionsLink* link)
{
    if (!links_.removeOne(link))
        return false;
    link->detach();
    storage.addPendingErase(link);
    return true;
}

bool Morphology::removeImage(MorphologyImage* image)
{
    if (!images_.removeOne(image))
        return false;
    image->detach();
    storage.addPendingErase(image);
    return true;
}

int Morphology::imageCount()
{
    loadImages();
    return images_.size();
}

MorphologyImage* Morphology::image(int i)
{
    loadImages();
    return images_.value(i, nullptr);
}

MorphologyImage* Morphology::addImage(const QByteArray& bytes)
{
    loadImages();
    MorphologyImage* image = new MorphologyImage(this, bytes);
    images_.append(image);
    return image;
}

void Morphology::loadImages()
{
    if (imagesLoaded_)
        return;
    imagesLoaded_ = true;
    if (storage.id <= 0 || !storage.db)
        return;
    storage.selectChildren(QStringLiteral("MorphologyImage"));
    while (storage.nextChild())
        images_.append(new MorphologyImage(this, storage));
    storage.releaseQueries();
}

} // namespace Vermalia
