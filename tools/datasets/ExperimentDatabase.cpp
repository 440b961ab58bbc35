#include "tools/datasets/ExperimentDatabase.h"

#include "db/DB.h"
#include "records/ActionAreaPoint.h"
#include "records/Drug.h"
#include "records/Experiment.h"
#include "records/ExperimentDrug.h"
#include "records/ExperimentRNAi.h"
#include "records/Manipulation.h"
#include "records/ManipulationAction.h"
#include "records/Morphology.h"
#include "records/Publication.h"
#include "records/RNAi.h"
#include "records/Region.h"
#include "records/ResultSet.h"
#include "records/ResultantMorphology.h"
#include "records/SimParams.h"
#include "records/Species.h"
#include "records/TypeCatalogue.h"

#include <QHash>
#include <QPointF>
#include <QVector>

#include <cmath>
#include <memory>

namespace Vermalia {
namespace Datasets {

namespace {

constexpr double down = 3.0 * M_PI / 2.0; // link direction from the anterior region

// Body plan of the wild type in scene units (head up in the designers):
// head, trunk and tail in a column, a little over 80 cells long and about 21
// cells wide at 0.07 cells per unit.
struct RegionShape
{
    int type;        // catalogue position: 0 Head, 1 Trunk, 2 Tail
    double side;     // half width
    double tip;      // radius towards the free end (end regions only)
};
constexpr RegionShape headShape{0, 140.0, 150.0};
constexpr RegionShape trunkShape{1, 150.0, 0.0};
constexpr RegionShape tailShape{2, 120.0, 200.0};

// Distance and split of a link; the fraction belongs to the anterior region.
struct Joint
{
    double dist;
    double ratio;
};
constexpr Joint headTrunk{360.0, 0.4};
constexpr Joint trunkTail{440.0, 0.55};

// Designer coordinates of the region borders of the rasterised wild type:
// the drawing's bounding box is centred on the grid, head up. The body runs
// from y = +575 (head tip) to -575 (tail tip).
constexpr double headBorder = 575.0 - (150.0 + 0.4 * 360.0);  // 281
constexpr double tailBorder = headBorder - (0.6 * 360.0 + 0.55 * 440.0); // -177
constexpr double midTrunk = (headBorder + tailBorder) / 2.0;       // 52
constexpr double cutMargin = 10.0;  // cuts lie this far inside the kept piece
constexpr double rowLength = 1.0 / 0.07; // one grid row in scene units
constexpr double far = 900.0;       // beyond every grid edge

// A column of three regions; the middle one has two links, the end ones one.
Morphology* columnMorphology(const QString& name, const RegionShape& a, const Joint& ab,
                             const RegionShape& b, const Joint& bc, const RegionShape& c)
{
    TypeCatalogue* catalogue = TypeCatalogue::instance();
    auto* morphology = new Morphology();
    morphology->setName(name);
    Region* first = morphology->addRegion(catalogue->regionTypes().value(a.type));
    Region* middle = morphology->addRegion(catalogue->regionTypes().value(b.type));
    Region* last = morphology->addRegion(catalogue->regionTypes().value(c.type));
    morphology->addLink(first, middle, ab.dist, down, ab.ratio);
    morphology->addLink(middle, last, bc.dist, down, bc.ratio);
    // One link: radii at a + pi/2, a + pi, a + 3pi/2, the middle one the tip.
    first->setParam(0, a.side);
    first->setParam(1, a.tip);
    first->setParam(2, a.side);
    middle->setParam(0, b.side);
    middle->setParam(1, b.side);
    last->setParam(0, c.side);
    last->setParam(1, c.tip);
    last->setParam(2, c.side);
    return morphology;
}

QVector<QPointF> band(double yLow, double yHigh)
{
    return {QPointF(-far, yLow), QPointF(far, yLow), QPointF(far, yHigh), QPointF(-far, yHigh)};
}

void setArea(AreaAction* action, const QVector<QPointF>& polygon)
{
    for (const QPointF& point : polygon)
        action->insertAreaPoint(point, -1);
}

// Stored morphologies by name; every record that refers to one gets its own
// copy of the stored row (keepId true), so the rows are shared.
class Catalogue
{
public:
    explicit Catalogue(DB* database) : db(database) {}
    ~Catalogue() { qDeleteAll(morphologies); qDeleteAll(species); qDeleteAll(publications); }

    bool addMorphology(Morphology* morphology)
    {
        morphologies.insert(morphology->name(), morphology);
        return morphology->submit(db) > 0;
    }
    Morphology* morphology(const QString& name) const
    {
        return new Morphology(*morphologies.value(name), true);
    }
    bool addSpecies(const QString& key, const QString& name)
    {
        auto* record = new Species();
        record->setName(name);
        species.insert(key, record);
        return record->submit(db) > 0;
    }
    Species* speciesCopy(const QString& key) const { return new Species(*species.value(key), true); }
    bool addPublication(const QString& key, const QString& title, int year, const QString& url)
    {
        auto* record = new Publication();
        record->setTitle(title);
        record->setYear(year);
        record->setUrl(url);
        publications.insert(key, record);
        return record->submit(db) > 0;
    }
    Publication* publication(const QString& key) const
    {
        return new Publication(*publications.value(key), true);
    }

    DB* db;

private:
    QHash<QString, Morphology*> morphologies;
    QHash<QString, Species*> species;
    QHash<QString, Publication*> publications;
};

// Manipulations, all starting from the wild type.
// Posterior and Piece cut at fractions of the body length from the head tip
// (the levels of the validation experiments).
enum class Cut { None, Decapitation, TailAmputation, TrunkFragment, HeadFragment, TailFragment,
                 SmallFragment, HeadJoinedToTail, ShieldedIrradiationTrunkCut, Posterior, Piece };

constexpr double headTip = 575.0;
constexpr double bodyLength = 2.0 * headTip;

// Designer y of the level at fraction f of the body from the head tip.
double level(double f)
{
    return headTip - f * bodyLength;
}

Manipulation* makeManipulation(const Catalogue& catalogue, const QString& name, Cut cut, double from = 0.0,
                               double to = 0.0)
{
    auto* manipulation = new Manipulation(catalogue.db);
    manipulation->setName(name);
    auto* root = static_cast<MorphologyAction*>(manipulation->root());
    root->setMorphology(catalogue.morphology(QStringLiteral("Wild type")));
    switch (cut) {
    case Cut::None:
        break;
    case Cut::Decapitation:
        setArea(manipulation->insertRemoveAfter(root), band(headBorder - cutMargin, far));
        break;
    case Cut::TailAmputation:
        setArea(manipulation->insertRemoveAfter(root), band(-far, tailBorder + cutMargin));
        break;
    case Cut::TrunkFragment:
        setArea(manipulation->insertCropAfter(root),
                band(tailBorder + cutMargin, headBorder - cutMargin));
        break;
    case Cut::HeadFragment:
        setArea(manipulation->insertCropAfter(root), band(headBorder + cutMargin, far));
        break;
    case Cut::TailFragment:
        setArea(manipulation->insertCropAfter(root), band(-far, tailBorder - cutMargin));
        break;
    case Cut::SmallFragment:
        // The front half of the trunk alone: no head, no tail.
        setArea(manipulation->insertCropAfter(root), band(midTrunk, headBorder - cutMargin));
        break;
    case Cut::HeadJoinedToTail: {
        // The tail of one worm and the head of a second one, moved back onto
        // the tail's cut: the trunk between them is missing.
        RemoveAction* tail = manipulation->insertRemoveAfter(root);
        setArea(tail, band(tailBorder - cutMargin, far));
        JoinAction* join =
            manipulation->insertJoinAfter(tail, catalogue.morphology(QStringLiteral("Wild type")));
        // Grid rows run down the body, against the designer's y axis. The two
        // cuts each take the row they pass through, so the head moves one
        // row further to touch the tail: joined pieces that do not touch
        // would regenerate apart, as two fragments.
        join->setVect(QPointF(0.0, (headBorder + cutMargin) - (tailBorder - cutMargin) + rowLength));
        CropAction* head = manipulation->insertCropAfter(join->fromAction2());
        setArea(head, band(headBorder + cutMargin, far));
        break;
    }
    case Cut::ShieldedIrradiationTrunkCut: {
        // Everything but the tail irradiated, then the body cut through the
        // middle of the trunk. The engine passes irradiation through, so
        // the piece regenerates as the same cut without it would.
        IrradiationAction* dose = manipulation->insertIrradiationAfter(root);
        setArea(dose, band(tailBorder, far));
        setArea(manipulation->insertRemoveAfter(dose), band(midTrunk - cutMargin, far));
        break;
    }
    case Cut::Posterior:
        // Everything in front of the level removed: the posterior piece.
        setArea(manipulation->insertRemoveAfter(root), band(level(from), far));
        break;
    case Cut::Piece:
        // Two transverse cuts: the piece between the levels.
        setArea(manipulation->insertCropAfter(root), band(level(to), level(from)));
        break;
    }
    return manipulation;
}

struct Outcome
{
    const char* morphology;
    double frequency;
};

// One experiment of the shared database as its publication reports it.
struct PublishedExperiment
{
    const char* name;
    Cut cut;
    const char* publication;
    const char* species;
    const char* drug;    // empty: none
    const char* rnai;    // empty: none
    int num;             // worms observed; 0: not reported
    double regenPeriod;  // days; 0: not reported
    QList<Outcome> outcomes;
    double from = 0.0;   // Posterior and Piece: fractions of the body length
    double to = 0.0;     // from the head tip
};

// Published outcomes that no search selects on; they name B-catenin before
// APC-1 and the drug Octanol, as the training experiments do.
const QList<PublishedExperiment>& validationExperiments()
{
    static const QList<PublishedExperiment> list = {
        {"Anterior cut at 35 % of the body", Cut::Posterior, "morgan1901", "pmac", "", "", 0, 0.0,
         {{"Wild type", 1.0}}, 0.35, 0.0},
        {"Anterior cut at 55 % of the body", Cut::Posterior, "morgan1901", "pmac", "", "", 0, 0.0,
         {{"Wild type", 1.0}}, 0.55, 0.0},
        {"Anterior cut at 80 % of the body", Cut::Posterior, "morgan1901", "pmac", "", "", 0, 0.0,
         {{"Wild type", 1.0}}, 0.80, 0.0},
        {"Second of four equal pieces", Cut::Piece, "sivickis1931", "pmac", "", "", 0, 12.0,
         {{"Wild type", 1.0}}, 0.25, 0.50},
        {"Third of four equal pieces", Cut::Piece, "sivickis1931", "pmac", "", "", 0, 12.0,
         {{"Wild type", 1.0}}, 0.50, 0.75},
        {"One fifteenth of the body, from its middle", Cut::Piece, "holmes1911", "pmac", "", "", 0, 0.0,
         {{"Wild type", 1.0}}, 7.0 / 15.0, 8.0 / 15.0},
        {"B-catenin RNAi, head fragment", Cut::HeadFragment, "petersen2008", "smed", "", "B-catenin", 0, 0.0,
         {{"Two-headed", 1.0}}, 0.0, 0.0},
        {"B-catenin RNAi, tail amputation", Cut::TailAmputation, "petersen2008", "smed", "", "B-catenin", 0, 0.0,
         {{"Two-headed", 1.0}}, 0.0, 0.0},
        {"B-catenin RNAi, third of four equal pieces", Cut::Piece, "petersen2008", "smed", "", "B-catenin", 0, 0.0,
         {{"Two-headed", 1.0}}, 0.50, 0.75},
        {"APC-1 RNAi, tail fragment", Cut::TailFragment, "gurley2008", "smed", "", "APC-1", 0, 0.0,
         {{"Two-tailed", 1.0}}, 0.0, 0.0},
        {"APC-1 RNAi, second of four equal pieces", Cut::Piece, "gurley2008", "smed", "", "APC-1", 0, 0.0,
         {{"Two-tailed", 1.0}}, 0.25, 0.50},
        {"Octanol, second of four equal pieces", Cut::Piece, "nogi2005", "smed", "Octanol", "", 0, 0.0,
         {{"Two-headed", 1.0}}, 0.25, 0.50},
    };
    return list;
}

} // namespace

SimParams* sharedSimParams()
{
    auto* params = new SimParams();
    params->name = QStringLiteral("Region-level worms, 0.07 cells per unit");
    params->dimX = 32;
    params->dimY = 90;
    params->dt = 0.1;
    params->dx = 1.0;
    params->frozenNumSteps = 0;
    params->preManNumSteps = 4000;
    params->postManNumSteps = 8000;
    params->finalGrowthNumSteps = 2000;
    params->numSims = 1;
    params->numMorphogens = 3;
    return params;
}

bool writeTypeTables(DB* db)
{
    bool ok = db->beginTransaction();
    const char* regionNames[] = {"Head", "Trunk", "Tail"};
    const char* spotNames[] = {"Eye", "Brain", "Phar."};
    for (int i = 0; i < 3; ++i) {
        ok = db->insert(QStringLiteral("RegionType"),
                        {{QStringLiteral("Id"), i + 1}, {QStringLiteral("Name"), QString::fromLatin1(regionNames[i])}}) > 0 && ok;
        ok = db->insert(QStringLiteral("SpotOrganType"),
                        {{QStringLiteral("Id"), i + 1}, {QStringLiteral("Name"), QString::fromLatin1(spotNames[i])}}) > 0 && ok;
    }
    ok = db->insert(QStringLiteral("LineOrganType"),
                    {{QStringLiteral("Id"), 1}, {QStringLiteral("Name"), QStringLiteral("VNC")}}) > 0 && ok;
    ok = db->commit() && ok;
    TypeCatalogue::reload(db);
    return ok && TypeCatalogue::instance()->regionTypes().size() == 3;
}

QList<int> writeExperiments(DB* db)
{
    return writeExperiments(db, nullptr);
}

QList<int> writeExperiments(DB* db, QList<int>* validation)
{
    Catalogue catalogue(db);
    bool ok = true;

    // Morphology 1 is the wild type.
    ok = catalogue.addMorphology(columnMorphology(QStringLiteral("Wild type"), headShape, headTrunk,
                                                  trunkShape, trunkTail, tailShape)) && ok;
    ok = catalogue.addMorphology(columnMorphology(QStringLiteral("Two-headed"), headShape, headTrunk,
                                                  trunkShape, {headTrunk.dist, 1.0 - headTrunk.ratio},
                                                  headShape)) && ok;
    ok = catalogue.addMorphology(columnMorphology(QStringLiteral("Two-tailed"), tailShape,
                                                  {trunkTail.dist, 1.0 - trunkTail.ratio}, trunkShape,
                                                  trunkTail, tailShape)) && ok;

    ok = catalogue.addSpecies(QStringLiteral("smed"), QStringLiteral("Schmidtea mediterranea")) && ok;
    ok = catalogue.addSpecies(QStringLiteral("pmac"), QStringLiteral("Planaria maculata")) && ok;
    ok = catalogue.addSpecies(QStringLiteral("pgon"), QStringLiteral("Planaria gonocephala")) && ok;

    // Where each paper comes from, and which numbers are the paper's: docs/datasets.md.
    struct Paper { const char* key; const char* title; int year; const char* url; };
    const Paper papers[] = {
        {"morgan1901", "Regeneration", 1901, "https://www.gutenberg.org/ebooks/57198"},
        {"holmes1911", "Minimal size reduction in planarians through successive regenerations", 1911,
         "https://doi.org/10.1002/jmor.1050220405"},
        {"agata2003", "Intercalary regeneration in planarians", 2003, "https://doi.org/10.1002/dvdy.10249"},
        {"nogi2005", "Characterization of innexin gene expression and functional roles of gap-junctional "
                     "communication in planarian regeneration", 2005,
         "https://doi.org/10.1016/j.ydbio.2005.09.002"},
        {"gurley2008", "beta-Catenin defines head versus tail identity during planarian regeneration and "
                       "homeostasis", 2008, "https://doi.org/10.1126/science.1150029"},
        {"petersen2008", "Smed-betacatenin-1 is required for anteroposterior blastema polarity in planarian "
                         "regeneration", 2008, "https://doi.org/10.1126/science.1149943"},
    };
    // Publications of the validation experiments only (no DOI or stable URL
    // of this one was seen).
    const Paper validationPapers[] = {
        {"sivickis1931", "A quantitative study of regeneration along the main axis of the triclad body", 1931, ""},
    };
    for (const Paper& paper : papers)
        ok = catalogue.addPublication(QString::fromLatin1(paper.key), QString::fromLatin1(paper.title),
                                      paper.year, QString::fromLatin1(paper.url)) && ok;

    // Drugs and RNAi are stored once; each treatment refers to the same row.
    auto octanol = std::make_unique<Drug>();
    octanol->setName(QStringLiteral("Octanol"));
    ok = octanol->submit(db) > 0 && ok;
    auto bcatenin = std::make_unique<RNAi>();
    bcatenin->setName(QStringLiteral("B-catenin"));
    ok = bcatenin->submit(db) > 0 && ok;
    auto apc = std::make_unique<RNAi>();
    apc->setName(QStringLiteral("APC-1"));
    ok = apc->submit(db) > 0 && ok;

    // Every experiment changes the worm or its treatment in a way no other
    // does, and a network that does nothing leaves each one unreproduced.
    // Num 0 and RegenPeriod 0 stand for "not reported": no source seen gives
    // them for these set-ups, except the 14 days at which Gurley et al. 2008
    // show trunk fragments. Each experiment has the one outcome its source
    // reports (frequency 1; penetrance not verified).
    const QList<PublishedExperiment> published = {
        {"B-catenin RNAi, intact worm", Cut::None, "gurley2008", "smed", "", "B-catenin", 0, 0.0,
         {{"Two-headed", 1.0}}},
        {"Decapitation", Cut::Decapitation, "morgan1901", "pmac", "", "", 0, 0.0, {{"Wild type", 1.0}}},
        {"Tail amputation", Cut::TailAmputation, "gurley2008", "smed", "", "", 0, 0.0, {{"Wild type", 1.0}}},
        {"Trunk fragment", Cut::TrunkFragment, "gurley2008", "smed", "", "", 0, 14.0, {{"Wild type", 1.0}}},
        {"Head fragment", Cut::HeadFragment, "gurley2008", "smed", "", "", 0, 0.0, {{"Wild type", 1.0}}},
        {"Tail fragment", Cut::TailFragment, "morgan1901", "pmac", "", "", 0, 0.0, {{"Wild type", 1.0}}},
        {"Front half of the trunk", Cut::SmallFragment, "holmes1911", "pmac", "", "", 0, 0.0,
         {{"Wild type", 1.0}}},
        {"Head joined to a tail piece", Cut::HeadJoinedToTail, "agata2003", "pgon", "", "", 0, 0.0,
         {{"Wild type", 1.0}}},
        {"B-catenin RNAi, trunk fragment", Cut::TrunkFragment, "petersen2008", "smed", "", "B-catenin", 0, 0.0,
         {{"Two-headed", 1.0}}},
        {"APC-1 RNAi, trunk fragment", Cut::TrunkFragment, "gurley2008", "smed", "", "APC-1", 0, 14.0,
         {{"Two-tailed", 1.0}}},
        {"Octanol, trunk fragment", Cut::TrunkFragment, "nogi2005", "smed", "Octanol", "", 0, 0.0,
         {{"Two-headed", 1.0}}},
        {"Cut through the middle of the trunk, irradiation passed through", Cut::ShieldedIrradiationTrunkCut,
         "morgan1901", "pmac", "", "", 0, 0.0, {{"Wild type", 1.0}}},
    };

    const auto store = [&](const PublishedExperiment& entry) {
        Experiment experiment;
        const QString name = QString::fromUtf8(entry.name);
        experiment.setName(name);
        experiment.setManipulation(makeManipulation(catalogue, name, entry.cut, entry.from, entry.to));
        experiment.setPublication(catalogue.publication(QString::fromLatin1(entry.publication)));
        experiment.setSpecies(catalogue.speciesCopy(QString::fromLatin1(entry.species)));
        if (*entry.rnai) {
            const RNAi* source = QLatin1String(entry.rnai) == QLatin1String("APC-1") ? apc.get() : bcatenin.get();
            experiment.addRNAi(new RNAi(*source, true));
        }
        if (*entry.drug) {
            ExperimentDrug* treatment = experiment.addDrug(new Drug(*octanol, true));
            treatment->setStartTime(0.0);
            treatment->setEndTime(3.0);
        }
        ResultSet* set = experiment.addResultSet();
        set->setNum(entry.num);
        set->setRegenPeriod(entry.regenPeriod);
        for (const Outcome& outcome : entry.outcomes) {
            ResultantMorphology* result =
                set->addResultantMorphology(catalogue.morphology(QString::fromLatin1(outcome.morphology)));
            result->setFrequency(outcome.frequency);
        }
        const int id = experiment.submit(db);
        ok = id > 0 && ok;
        return id;
    };
    QList<int> ids;
    for (const PublishedExperiment& entry : published)
        ids.append(store(entry));
    if (validation) {
        validation->clear();
        for (const Paper& paper : validationPapers)
            ok = catalogue.addPublication(QString::fromLatin1(paper.key), QString::fromLatin1(paper.title),
                                          paper.year, QString::fromLatin1(paper.url)) && ok;
        for (const PublishedExperiment& entry : validationExperiments())
            validation->append(store(entry));
    }
    if (!ok)
        return {};
    return ids;
}

} // namespace Datasets
} // namespace Vermalia
