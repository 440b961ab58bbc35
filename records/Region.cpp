/*
 * Keeps a region's radii, links and organs in step with each other and with their rows.
 * insertLinkEntry() and removeLinkEntry() hold links_ sorted by angle and adjust the parameters
 * with it: 0, 1, 2, 3 and 4 links go with 4, 3, 2, 3 and 4 parameters. linkAngleChanged() only
 * re-sorts. After an insertion, removal or move in params_, renumberParams() must run, since the
 * stored paramInd decides the order at the next load. Removed parameters and organs are handed to
 * storage for a later erase.
 */
#include "records/Region.h"

#include "records/ElementType.h"
#include "records/Morphology.h"
#include "records/Organ.h"
#include "records/RegionParam.h"
#include "records/RegionsLink.h"
#include "records/TypeCatalogue.h"

#include <cmath>

namespace Vermalia {

namespace {

const double newParamValue = 60.0;

// floor(x / width) as an index clamped to [0, count - 1]; x is a sort key in [0, 2pi).
int sector(double x, double width, int count)
{
    const double f = std::floor(x / width);
    // Written as a negation so that NaN also ends up at 0. The limits are checked on the double,
    // before the cast, because casting a value outside the int range is undefined.
    if (!(f >= 0.0))
        return 0;
    if (f >= count - 1)
        return count - 1;
    return static_cast<int>(f);
}

// A row of a damaged file that no record can stand for (an organ row naming
// neither kind); queued for erase so that the region row can still be deleted.
class UnusableRow : public DBElement
{
public:
    UnusableRow(const char* table, int id, DB* db) : storage(table, id, db) {}
    int id() const override { return storage.id; }
    int submit(DB*) override { return storage.id; }
    bool erase() override { return storage.erase(); }

private:
    DBElementData storage;
};

// Angular distance of two directions, in [0, pi].
double angularDistance(double a, double b)
{
    // The floor term brings the difference into one turn, and the next line takes the shorter way
    // round. For 6.2 and 0.1, e = 6.1 is above pi, so the result is about 0.18.
    const double e = (a - b) - std::floor((a - b) / (2.0 * M_PI)) * (2.0 * M_PI);
    return e > M_PI ? 2.0 * M_PI - e : e;
}

} // namespace

Region::Region(Morphology* morphology, RegionType* type)
    : morphology_(morphology), type_(type), storage("Region")
{
    for (int i = 0; i < 4; ++i)
        params_.append(new RegionParam(this, i, newParamValue));
}

Region::Region(Morphology* morphology, DBElementData& morphologyStorage)
    : morphology_(morphology), storage("Region", morphologyStorage)
{
    const QVariant t = storage.value(2);
    type_ = TypeCatalogue::instance()->regionTypeFor(t);
    if (!type_)
        rawType = t;

    storage.selectChildrenOrdered(QStringLiteral("RegionParam"), QStringLiteral("ParamInd"));
    while (storage.nextChild())
        params_.append(new RegionParam(this, storage));
    // A damaged file may skip or repeat indices; the list order is what counts.
    renumberParams(0);

    storage.selectChildren(QStringLiteral("Organ"));
    while (storage.nextChild()) {
        // Columns 4 and 5 are SpotOrgan and LineOrgan, and a NULL reads as 0. Should both be set,
        // the row is taken as a spot organ.
        const int spotId = storage.childValue(4).toInt();
        const int lineId = storage.childValue(5).toInt();
        if (spotId != 0)
            organs_.append(new SpotOrgan(spotId, this, storage));
        else if (lineId != 0)
            organs_.append(new LineOrgan(lineId, this, storage));
        else
            storage.addPendingErase(
                new UnusableRow("Organ", storage.childValue(0).toInt(), storage.db));
    }
    storage.releaseQueries();
}

Region::Region(const Region& other, Morphology* morphology, bool keepId)
    : DBElement(), morphology_(morphology), type_(other.type_), rawType(other.rawType),
      storage(other.storage, keepId)
{
    for (const RegionParam* p : other.params_)
        params_.append(new RegionParam(*p, this, keepId));
    for (const Organ* o : other.organs_) {
        if (const SpotOrgan* spot = dynamic_cast<const SpotOrgan*>(o))
            organs_.append(new SpotOrgan(*spot, this, keepId));
        else if (const LineOrgan* line = dynamic_cast<const LineOrgan*>(o))
            organs_.append(new LineOrgan(*line, this, keepId));
    }
}

Region::~Region()
{
    qDeleteAll(params_);
    qDeleteAll(organs_);
}

int Region::submit(DB* db)
{
    bool ok = storage.beginSubmit(db);
    ColumnValues values;
    if (type_)
        values.insert(QStringLiteral("Type"), type_->id());
    else
        values.insert(QStringLiteral("Type"),
                      ElementType::storedUnknownType(storage.db, "RegionType", rawType));
    // The call stands left of && so that it runs whatever beginSubmit() returned. Parameters and
    // organs follow only on success, as their rows name this region as parent; endSubmit() is told
    // the outcome either way.
    ok = storage.storeRow(ParentLink(QStringLiteral("Morphology"), morphology_), values) && ok;
    ok = ok && storage.submitAll(params_);
    ok = ok && storage.submitAll(organs_);
    return storage.endSubmit(ok) ? storage.id : 0;
}

bool Region::erase()
{
    return storage.eraseTree(QList<DBElement*>(), params_, organs_);
}

void Region::setParam(int i, double value)
{
    if (i >= 0 && i < params_.size())
        params_[i]->value = value;
}

RegionsLink* Region::linkTo(Region* other, double dist, double ang, double ratio)
{
    return morphology_ ? morphology_->addLink(this, other, dist, ang, ratio) : nullptr;
}

RegionsLink* Region::linkWith(const Region* other) const
{
    for (RegionsLink* link : links_) {
        if (link->otherRegion(this) == other)
            return link;
    }
    return nullptr;
}

SpotOrgan* Region::addSpotOrgan(SpotOrganType* type, const QPointF& position, double rot)
{
    SpotOrgan* organ = new SpotOrgan(type, this, position, rot);
    organs_.append(organ);
    return organ;
}

LineOrgan* Region::addLineOrgan(LineOrganType* type, const QPointF& position, const QPointF& end1,
                                const QPointF& end2)
{
    LineOrgan* organ = new LineOrgan(type, this, position, end1, end2);
    organs_.append(organ);
    return organ;
}

bool Region::removeOrgan(Organ* organ)
{
    if (!organs_.removeOne(organ))
        return false;
    organ->detach();
    storage.addPendingErase(organ);
    return true;
}

void Region::detach()
{
    if (!morphology_)
        return;
    while (!links_.isEmpty()) {
        RegionsLink* link = links_.first();
        link->detach();
        // A link that could not take itself out must not stall the loop.
        if (!links_.isEmpty() && links_.first() == link)
            links_.removeFirst();
    }
    Morphology* morphology = morphology_;
    // The links are gone by now; clearing the pointer before removeRegion() makes a call back into
    // detach() return at once.
    morphology_ = nullptr;
    morphology->removeRegion(this);
}

double Region::linkKey(const RegionsLink* link) const
{
    return RegionsLink::normalized(link->angleFrom(this));
}

void Region::insertParam(int q)
{
    q = qBound(0, q, params_.size());
    params_.insert(q, new RegionParam(this, q, newParamValue));
}

void Region::removeParam(int q)
{
    if (q < 0 || q >= params_.size())
        return;
    RegionParam* p = params_.takeAt(q);
    p->region_ = nullptr;
    storage.addPendingErase(p);
}

void Region::renumberParams(int from)
{
    for (int i = qMax(0, from); i < params_.size(); ++i)
        params_[i]->paramInd = i;
}

void Region::insertLinkEntry(RegionsLink* link, bool adjust)
{
    const double x = linkKey(link);
    const int n = links_.size();
    int k = 0;
    // Stops at the first greater key, so a link goes behind those of equal angle: 1.0 put into
    // 0.5, 1.0, 2.0 gets k = 2.
    while (k < n && !(linkKey(links_[k]) > x))
        ++k;
    links_.insert(k, link);
    if (!adjust)
        return;

    // n is the count before the insertion. The first link replaces the parameter of its quarter
    // turn: x = 2.0 gives 2.0 / 1.571 = 1.27, so q = 1 goes. The second replaces that of its half
    // turn: x = 4.0 gives 4.0 / 3.142 = 1.27, again q = 1. From the third on, each link brings a
    // parameter at its own position.
    int q = 0;
    if (n == 0) {
        q = sector(x, M_PI / 2.0, 4);
        removeParam(q);
    } else if (n == 1) {
        q = sector(x, M_PI, 2);
        removeParam(q);
    } else {
        q = k;
        insertParam(q);
    }
    renumberParams(q);
}

// Mirrors the steps of insertLinkEntry(), with n counted before the removal. A parameter put back
// starts at newParamValue; the radius dropped earlier does not return. A link that is not in the
// list changes nothing.
int Region::removeLinkEntry(RegionsLink* link)
{
    const int n = links_.size();
    int q = 0;
    if (n == 0)
        return 0;
    if (n == 1) {
        if (links_.first() != link)
            return 0;
        links_.clear();
        q = sector(linkKey(link), M_PI / 2.0, 4);
        insertParam(q);
    } else if (n == 2) {
        if (!links_.removeOne(link))
            return 0;
        // The key is read after the link left the list, so the link must still exist and know its
        // angle from this region.
        q = sector(linkKey(link), M_PI, 2);
        insertParam(q);
    } else {
        q = links_.indexOf(link);
        if (q < 0)
            return 0;
        links_.removeAt(q);
        removeParam(q);
    }
    renumberParams(q);
    return 1;
}

void Region::linkAngleChanged(RegionsLink* link, double angle)
{
    const int n = links_.size();
    if (n < 2)
        return;
    const int b = links_.indexOf(link);
    if (b < 0)
        return;
    const double x = RegionsLink::normalized(angle);

    // Looks forward first, and backward only if that found nothing. With keys 0.5, 1.0, 2.0 and
    // the first link turned to 1.5, it passes 1.0, stops at 2.0 and gets c = 1.
    int c = b;
    for (int j = b + 1; j < n && x > linkKey(links_[j]); ++j)
        c = j;
    if (c == b) {
        for (int i = b - 1; i >= 0 && linkKey(links_[i]) > x; --i)
            c = i;
    }
    if (c == b)
        return;
    // After the move, links_[b] is the neighbour that slid into the old place. With keys 0.1, 2.0,
    // 4.0 and the first link turned to 6.2, that is the 2.0 link: 2.08 away against 0.08 from
    // zero, so the parameters move too. Turned to 2.1 instead, it is 0.1 against 2.1 and they
    // stay.
    links_.move(b, c);

    // The parameters follow the link only when it moved round through the zero
    // direction (it is nearer to 0 than to the link it passed).
    if (angularDistance(x, linkKey(links_[b])) > angularDistance(x, 0.0)) {
        // A loaded region has as many parameters as the file had rows, so both positions are
        // checked against params_ itself.
        if (b < params_.size() && c < params_.size()) {
            params_.move(b, c);
            renumberParams(0);
        }
    }
}

} // namespace Vermalia
