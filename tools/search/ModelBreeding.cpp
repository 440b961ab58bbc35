#include "tools/search/ModelBreeding.h"

#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"
#include "model/ModelRandom.h"
#include "model/SimNetwork.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>

namespace Vermalia {

namespace {

// Largest diffusion coefficient that keeps dt * 4 * dif below 1 at dt 0.1.
constexpr double maxDif = 2.4;
// The number of region indicators (head, trunk, tail: products 0 to 2).
constexpr int regionCount = 3;
// Attempts of mutate() before it gives up on changing a model's text.
constexpr int mutateTries = 8;

// How often mutate() picks each operator (in Operator order) when it applies:
// changes of the network's structure (links, products, motifs) half of the
// time, parameter moves the most common single kind.
constexpr std::array<int, ModelBreeding::operatorCount> operatorWeights = {
    40, // Parameter
    12, // AddLink
    6,  // RemoveLink
    5,  // MoveLink
    3,  // FlipCombination
    4,  // FlipSign
    4,  // ToggleDiffusion
    4,  // StartValue
    8,  // AddProduct
    4,  // RemoveProduct
    5,  // SignalMotif
    4,  // SwitchMotif
    4,  // MutualRepression
    4,  // RelayMotif
    3,  // DuplicateProduct
    4,  // RegionLatches
    5,  // MemoryMotif
};

double clamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

double unit(std::mt19937_64& random)
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(random);
}

bool chance(std::mt19937_64& random, double p) { return unit(random) < p; }

// count must be at least 1: with 0 the range would run from 0 to -1, which the distribution does
// not allow.
int pick(std::mt19937_64& random, int count)
{
    return std::uniform_int_distribution<int>(0, count - 1)(random);
}

double gaussian(std::mt19937_64& random)
{
    return std::normal_distribution<double>(0.0, 1.0)(random);
}

// Uniform in log space between lo and hi.
double logUniform(std::mt19937_64& random, double lo, double hi)
{
    return lo * std::exp(unit(random) * std::log(hi / lo));
}

double signedHill(double hc, double magnitude)
{
    return (hc < 0 ? -1.0 : 1.0) * magnitude;
}

// One above the largest id in use and at least fixedCount. With fixedCount 5 and ids 0 to 4 and 7
// it gives 8; the gap at 5 and 6 stays open.
int nextHiddenId(const Model& model, int fixedCount)
{
    int id = fixedCount;
    for (const ModelProd* product : model.products)
        id = std::max(id, product->id + 1);
    return id;
}

void copyProduct(const ModelProd& from, Model& to)
{
    to.products.append(new ModelProd(from.id, from.ini, from.lim, from.deg, from.dif));
}

void copyLink(const ModelLink& from, Model& to)
{
    to.links.append(new ModelLink(from.regulator, from.target, from.dc, from.hc, from.isAnd));
}

// The used products (those the simulation compiles), ascending.
QList<int> usedIds(const Model& model)
{
    QList<int> ids = model.usedProducts(anchorProductCount).values();
    std::sort(ids.begin(), ids.end());
    return ids;
}

int pickId(std::mt19937_64& random, const QList<int>& ids) { return ids.at(pick(random, ids.size())); }

int pickProductId(std::mt19937_64& random, const Model& model)
{
    return model.products.at(pick(random, model.products.size()))->id;
}

// A product that has been static (no production) starts to follow the links
// it now receives: it is produced and degraded at the same rate, so its
// steady state stays between 0 and 1.
void wake(ModelProd& product, std::mt19937_64& random)
{
    if (product.lim > 0)
        return;
    if (!(product.deg > 0))
        product.deg = logUniform(random, 0.01, 1.0);
    product.lim = product.deg;
}

// A new link with parameters from the stream; sign > 0 activation, < 0
// repression, 0 either. Repressions mostly join the target's inputs by AND,
// activations by OR.
ModelLink* newLink(int regulator, int target, int sign, std::mt19937_64& random)
{
    const bool repression = sign < 0 || (sign == 0 && chance(random, 0.5));
    const double dc = 0.05 + 0.9 * unit(random);
    const double hc = 2.0 + 6.0 * unit(random);
    const bool isAnd = chance(random, repression ? 0.7 : 0.3);
    return new ModelLink(regulator, target, dc, repression ? -hc : hc, isAnd);
}

void addLink(Model& model, int regulator, int target, int sign, std::mt19937_64& random)
{
    model.links.append(newLink(regulator, target, sign, random));
    if (ModelProd* product = model.product(target))
        wake(*product, random);
}

// Parameters of a new product: produced and degraded at similar rates
// (steady state near 1); a diffusing one degrades slowly enough to spread a
// gradient over many cells.
ModelProd* newProduct(int id, bool diffusing, std::mt19937_64& random)
{
    double ini = 0.0;
    const double start = unit(random);
    if (start >= 0.8)
        ini = -1.0 - pick(random, regionCount);
    else if (start >= 0.5)
        ini = unit(random);
    const double deg = diffusing ? logUniform(random, 0.005, 0.2) : logUniform(random, 0.01, 1.0);
    const double lim = clamp(deg * std::exp(0.5 * gaussian(random)), 1e-5, 5.0);
    const double dif = diffusing ? logUniform(random, 0.1, maxDif) : 0.0;
    return new ModelProd(id, ini, lim, deg, dif);
}

// Decoded continuous parameters: one entry per value that a move may change.
struct Parameters
{
    QList<double*> values;
    QList<double> lo;
    QList<double> hi;
    // Diffusion coefficients, whose bound keeps the explicit step stable.
    QList<bool> diffusion;

    void add(double* value, double low, double high, bool isDiffusion = false)
    {
        values.append(value);
        lo.append(low);
        hi.append(high);
        diffusion.append(isDiffusion);
    }
};

// The positive continuous parameters of a model in a fixed order (the ones
// that are 0 and the signs are part of its structure). With usedOnly, only
// those that act in the simulation: used products and the links into them.
Parameters continuousParameters(Model& model, bool usedOnly)
{
    const QSet<int> used = usedOnly ? model.usedProducts(anchorProductCount) : QSet<int>();
    Parameters parameters;
    for (ModelProd* product : model.products) {
        if (usedOnly && !used.contains(product->id))
            continue;
        if (product->ini > 0 && product->id >= anchorProductCount)
            parameters.add(&product->ini, 1e-5, 5.0);
        if (product->lim > 0)
            parameters.add(&product->lim, 1e-5, 5.0);
        if (product->deg > 0)
            parameters.add(&product->deg, 1e-5, 5.0);
        if (product->dif > 0)
            parameters.add(&product->dif, 1e-3, maxDif, true);
    }
    for (ModelLink* link : model.links) {
        if (usedOnly && !used.contains(link->target))
            continue;
        if (link->dc > 0)
            parameters.add(&link->dc, 1e-3, 10.0);
        if (link->hc != 0)
            parameters.add(&link->hc, 1.0, 12.0); // magnitude; the sign is kept
    }
    return parameters;
}

// The structure two models must share to be polished together: ids, which
// parameters are zero, diffusion, region-copy start codes, link ends, flags
// and signs.
QString structureKey(const Model& model)
{
    QString key;
    for (const ModelProd* p : model.products) {
        key += QStringLiteral("%1:%2%3%4%5|")
                   .arg(p->id)
                   .arg(p->ini < 0 ? QString::number(p->ini) : p->ini > 0 ? QStringLiteral("p") : QStringLiteral("z"))
                   .arg(p->lim > 0 ? 'l' : '-')
                   .arg(p->deg > 0 ? 'd' : '-')
                   .arg(p->dif > 0 ? 'f' : '-');
    }
    key += QLatin1Char('*');
    for (const ModelLink* l : model.links) {
        key += QStringLiteral("%1>%2:%3%4%5|")
                   .arg(l->regulator)
                   .arg(l->target)
                   .arg(l->isAnd ? 'a' : 'o')
                   .arg(l->hc < 0 ? '-' : l->hc > 0 ? '+' : '0')
                   .arg(l->dc > 0 ? 'k' : '0');
    }
    return key;
}

} // namespace

ModelBreeding::ModelBreeding(int fixedCount, int drugCount)
    : fixedCount_(std::max(anchorProductCount, fixedCount)),
      drugCount_(std::min(std::max(drugCount, 0), fixedCount_ - anchorProductCount))
{
}

std::mt19937_64 ModelBreeding::stream(quint32 seed, int deme, int generation, int child)
{
    std::seed_seq sequence{quint32(seed), quint32(deme), quint32(generation), quint32(child), 0x5eedu};
    std::mt19937_64 random(sequence);
    // The model's own constructors draw from the thread's engine: it follows
    // this stream too.
    internal::modelRandom().seed(random());
    return random;
}

QString ModelBreeding::operatorName(Operator op)
{
    switch (op) {
    case Operator::Parameter: return QStringLiteral("parameter");
    case Operator::AddLink: return QStringLiteral("add link");
    case Operator::RemoveLink: return QStringLiteral("remove link");
    case Operator::MoveLink: return QStringLiteral("move link");
    case Operator::FlipCombination: return QStringLiteral("flip and/or");
    case Operator::FlipSign: return QStringLiteral("flip sign");
    case Operator::ToggleDiffusion: return QStringLiteral("toggle diffusion");
    case Operator::StartValue: return QStringLiteral("start value");
    case Operator::AddProduct: return QStringLiteral("add product");
    case Operator::RemoveProduct: return QStringLiteral("remove product");
    case Operator::SignalMotif: return QStringLiteral("signal motif");
    case Operator::SwitchMotif: return QStringLiteral("switch motif");
    case Operator::MutualRepression: return QStringLiteral("mutual repression");
    case Operator::RelayMotif: return QStringLiteral("relay motif");
    case Operator::DuplicateProduct: return QStringLiteral("duplicate product");
    case Operator::RegionLatches: return QStringLiteral("region latches");
    case Operator::MemoryMotif: return QStringLiteral("memory motif");
    }
    return QString();
}

namespace {

// One application of an operator to a model, with the breeding's fixed ids.
class Mutation
{
public:
    Mutation(Model& model_, std::mt19937_64& random_, int fixedCount_, int drugCount_)
        : model(model_), random(random_), fixedCount(fixedCount_), drugCount(drugCount_)
    {
    }

    bool apply(ModelBreeding::Operator op);

private:
    bool parameter();
    bool addLinkInto();
    bool removeLink();
    bool moveLink();
    bool flipCombination();
    bool flipSign();
    bool toggleDiffusion();
    bool startValue();
    bool addProduct();
    bool removeProduct();
    bool signalMotif();
    bool switchMotif();
    bool mutualRepression();
    bool relayMotif();
    bool duplicateProduct();
    bool regionLatches();
    bool memoryMotif();

    // True when the product activates itself.
    bool selfActivated(int id) const;
    // Makes a region indicator a latch: produced and degraded at rate 1, on
    // by its own steep activation, off where another region is on.
    void latch(int region);
    // A positive value moved by a log-normal factor exp(spread * z).
    double around(double value, double spread) { return value * std::exp(spread * gaussian(random)); }

    bool isDrugTarget(int id) const { return id >= anchorProductCount && id < anchorProductCount + drugCount; }
    // A missing treatment target three times in four when there is one (only
    // the drugs' when drugsOnly), otherwise the next hidden id.
    int newId(bool drugsOnly);
    // Appends a new product; a drug's target always diffuses.
    ModelProd* appendProduct(bool diffusing, bool drugsOnly);
    // A link into a used product (one that acts in the simulation) when there
    // is one, otherwise any link; the model must have links.
    ModelLink* actingLink();

    Model& model;
    std::mt19937_64& random;
    const int fixedCount;
    const int drugCount;
};

bool Mutation::apply(ModelBreeding::Operator op)
{
    using Op = ModelBreeding::Operator;
    if (model.products.isEmpty())
        return false;
    switch (op) {
    case Op::Parameter: return parameter();
    case Op::AddLink: return addLinkInto();
    case Op::RemoveLink: return removeLink();
    case Op::MoveLink: return moveLink();
    case Op::FlipCombination: return flipCombination();
    case Op::FlipSign: return flipSign();
    case Op::ToggleDiffusion: return toggleDiffusion();
    case Op::StartValue: return startValue();
    case Op::AddProduct: return addProduct();
    case Op::RemoveProduct: return removeProduct();
    case Op::SignalMotif: return signalMotif();
    case Op::SwitchMotif: return switchMotif();
    case Op::MutualRepression: return mutualRepression();
    case Op::RelayMotif: return relayMotif();
    case Op::DuplicateProduct: return duplicateProduct();
    case Op::RegionLatches: return regionLatches();
    case Op::MemoryMotif: return memoryMotif();
    }
    return false;
}

ModelLink* Mutation::actingLink()
{
    const QSet<int> used = model.usedProducts(anchorProductCount);
    QList<ModelLink*> acting;
    for (ModelLink* link : model.links) {
        if (used.contains(link->target))
            acting.append(link);
    }
    const QList<ModelLink*>& from = acting.isEmpty() ? model.links : acting;
    return from.at(pick(random, from.size()));
}

int Mutation::newId(bool drugsOnly)
{
    QList<int> missing;
    const int end = drugsOnly ? anchorProductCount + drugCount : fixedCount;
    for (int id = anchorProductCount; id < end; ++id) {
        if (!model.product(id))
            missing.append(id);
    }
    if (!missing.isEmpty() && chance(random, 0.75))
        return pickId(random, missing);
    return nextHiddenId(model, fixedCount);
}

ModelProd* Mutation::appendProduct(bool diffusing, bool drugsOnly)
{
    const int id = newId(drugsOnly);
    ModelProd* product = newProduct(id, diffusing || isDrugTarget(id), random);
    model.products.append(product);
    return product;
}

// A multiplicative step (now and then a large one) on one parameter that acts
// in the simulation.
bool Mutation::parameter()
{
    const Parameters parameters = continuousParameters(model, true);
    if (parameters.values.isEmpty())
        return false;
    const int i = pick(random, parameters.values.size());
    double* value = parameters.values.at(i);
    const double spread = chance(random, 0.2) ? 1.2 : 0.3;
    const double magnitude = std::fabs(*value) * std::exp(spread * gaussian(random));
    *value = signedHill(*value, clamp(magnitude, parameters.lo.at(i), parameters.hi.at(i)));
    return true;
}

bool Mutation::addLinkInto()
{
    const int regulator = pickProductId(random, model);
    addLink(model, regulator, pickId(random, usedIds(model)), 0, random);
    return true;
}

bool Mutation::removeLink()
{
    if (model.links.isEmpty())
        return false;
    delete model.links.takeAt(pick(random, model.links.size()));
    return true;
}

bool Mutation::moveLink()
{
    if (model.links.isEmpty())
        return false;
    ModelLink* link = actingLink();
    if (chance(random, 0.5)) {
        QList<int> others;
        for (const ModelProd* product : model.products) {
            if (product->id != link->regulator)
                others.append(product->id);
        }
        link->regulator = pickId(random, others);
    } else {
        QList<int> others = usedIds(model);
        others.removeAll(link->target);
        link->target = pickId(random, others);
        wake(*model.product(link->target), random);
    }
    return true;
}

bool Mutation::flipCombination()
{
    if (model.links.isEmpty())
        return false;
    ModelLink* link = actingLink();
    link->isAnd = !link->isAnd;
    return true;
}

bool Mutation::flipSign()
{
    if (model.links.isEmpty())
        return false;
    ModelLink* link = actingLink();
    link->hc = link->hc != 0 ? -link->hc : -2.0;
    return true;
}

bool Mutation::toggleDiffusion()
{
    ModelProd* product = model.product(pickId(random, usedIds(model)));
    product->dif = product->dif > 0 ? 0.0 : logUniform(random, 0.1, maxDif);
    return true;
}

// A new start of a used product: a copy of a region indicator, none, or a
// uniform value. The anchors start from the morphology whatever their ini, so
// they are left out.
bool Mutation::startValue()
{
    const QSet<int> used = model.usedProducts(anchorProductCount);
    QList<ModelProd*> candidates;
    for (ModelProd* product : model.products) {
        if (product->id >= anchorProductCount && used.contains(product->id))
            candidates.append(product);
    }
    if (candidates.isEmpty())
        return false;
    ModelProd* product = candidates.at(pick(random, candidates.size()));
    const double kind = unit(random);
    if (kind < 0.45) {
        QList<int> codes = {-1, -2, -3};
        codes.removeAll(int(product->ini));
        product->ini = pickId(random, codes);
    } else if (kind < 0.7 && product->ini != 0) {
        product->ini = 0.0;
    } else if (product->ini > 0) {
        product->ini = clamp(product->ini * std::exp(0.3 * gaussian(random)), 1e-5, 5.0);
    } else {
        product->ini = 0.05 + 0.95 * unit(random);
    }
    return true;
}

bool Mutation::addProduct()
{
    const int regulator = pickProductId(random, model);
    const int target = pickId(random, usedIds(model));
    const ModelProd* product = appendProduct(chance(random, 0.25), false);
    addLink(model, regulator, product->id, 0, random);
    addLink(model, product->id, target, 0, random);
    return true;
}

bool Mutation::removeProduct()
{
    QList<int> hidden;
    for (int i = 0; i < model.products.size(); ++i) {
        if (model.products.at(i)->id >= fixedCount)
            hidden.append(i);
    }
    if (hidden.isEmpty())
        return false;
    model.removeProduct(pickId(random, hidden));
    return true;
}

// A region indicator makes a diffusing signal that regulates a used product:
// a gradient from one end of the worm (a drug's target when one is missing).
bool Mutation::signalMotif()
{
    const int region = pick(random, regionCount);
    const int target = pickId(random, usedIds(model));
    ModelProd* signal = appendProduct(true, true);
    signal->ini = 0.0;
    addLink(model, region, signal->id, 1, random);
    addLink(model, signal->id, target, 0, random);
    return true;
}

// A used product that activates itself steeply, with a dissociation constant
// below half its steady state so that low and high are both stable, and a
// trigger from another product that can set or reset it.
bool Mutation::switchMotif()
{
    QList<int> candidates;
    for (int id : usedIds(model)) {
        const bool selfLinked = std::any_of(model.links.cbegin(), model.links.cend(), [id](const ModelLink* link) {
            return link->regulator == id && link->target == id;
        });
        if (!selfLinked)
            candidates.append(id);
    }
    if (candidates.isEmpty())
        return false;
    const int id = pickId(random, candidates);
    ModelProd* product = model.product(id);
    wake(*product, random);
    const double high = product->deg > 0 ? product->lim / product->deg : 1.0;
    const double dc = clamp((0.2 + 0.3 * unit(random)) * high, 1e-3, 10.0);
    model.links.append(new ModelLink(id, id, dc, 4.0 + 4.0 * unit(random), false));
    QList<int> others;
    for (const ModelProd* other : model.products) {
        if (other->id != id)
            others.append(other->id);
    }
    addLink(model, pickId(random, others), id, 0, random);
    return true;
}

// Two products, one of them new now and then, that repress each other: a
// toggle whose state a region or a cut decides.
bool Mutation::mutualRepression()
{
    QList<int> used = usedIds(model);
    const int first = pickId(random, used);
    int second = 0;
    if (chance(random, 0.3)) {
        second = appendProduct(false, false)->id;
    } else {
        used.removeAll(first);
        second = pickId(random, used);
    }
    addLink(model, first, second, -1, random);
    addLink(model, second, first, -1, random);
    return true;
}

// An existing product activates a new one, which activates a second new one,
// which regulates a used product: a delayed relay.
bool Mutation::relayMotif()
{
    const int source = pickProductId(random, model);
    const int target = pickId(random, usedIds(model));
    const int first = appendProduct(chance(random, 0.25), false)->id;
    const int second = appendProduct(chance(random, 0.25), false)->id;
    addLink(model, source, first, 1, random);
    addLink(model, first, second, 1, random);
    addLink(model, second, target, 0, random);
    return true;
}

// A copy of a used product that regulates another one, with jittered
// parameters and a copy of every link into and out of it.
bool Mutation::duplicateProduct()
{
    const QSet<int> used = model.usedProducts(anchorProductCount);
    QList<int> candidates;
    for (const ModelLink* link : model.links) {
        if (link->regulator != link->target && used.contains(link->target) && !candidates.contains(link->regulator))
            candidates.append(link->regulator);
    }
    if (candidates.isEmpty())
        return false;
    std::sort(candidates.begin(), candidates.end());
    const ModelProd* original = model.product(pickId(random, candidates));
    auto jitter = [this](double value, double lo, double hi) {
        return value > 0 ? clamp(value * std::exp(0.2 * gaussian(random)), lo, hi) : value;
    };
    const int id = newId(false);
    const double ini = original->ini > 0 ? jitter(original->ini, 1e-5, 5.0) : original->ini;
    double dif = jitter(original->dif, 1e-3, maxDif);
    if (isDrugTarget(id) && !(dif > 0))
        dif = logUniform(random, 0.1, maxDif);
    model.products.append(new ModelProd(id, ini, jitter(original->lim, 1e-5, 5.0), jitter(original->deg, 1e-5, 5.0), dif));
    const int originalId = original->id;
    const int linkCount = model.links.size();
    for (int i = 0; i < linkCount; ++i) {
        const ModelLink* link = model.links.at(i);
        if (link->regulator != originalId && link->target != originalId)
            continue;
        const int regulator = link->regulator == originalId ? id : link->regulator;
        const int target = link->target == originalId ? id : link->target;
        const double hc = signedHill(link->hc, jitter(std::fabs(link->hc), 1.0, 12.0));
        model.links.append(new ModelLink(regulator, target, jitter(link->dc, 1e-3, 10.0), hc, link->isAnd));
    }
    return true;
}

bool Mutation::selfActivated(int id) const
{
    return std::any_of(model.links.cbegin(), model.links.cend(), [id](const ModelLink* link) {
        return link->regulator == id && link->target == id && link->hc > 0;
    });
}

void Mutation::latch(int region)
{
    ModelProd* product = model.product(region);
    if (!product || selfActivated(region))
        return;
    product->lim = 1.0;
    product->deg = 1.0;
    model.links.append(new ModelLink(region, region, 0.5, clamp(around(6.0, 0.2), 2.0, 12.0), false));
    for (int other = 0; other < regionCount; ++other) {
        if (other != region)
            model.links.append(new ModelLink(other, region, 0.5, -clamp(around(6.0, 0.2), 2.0, 12.0), true));
    }
}

// The three region indicators become latches that exclude each other, so a
// cell keeps its region until a signal sets another one: the ground state the
// memory motif acts on. Applies while one of them is not a latch yet.
bool Mutation::regionLatches()
{
    bool changed = false;
    for (int region = 0; region < regionCount; ++region) {
        if (!selfActivated(region)) {
            latch(region);
            changed = true;
        }
    }
    return changed;
}

// A region makes a diffusing signal; a latch records where the signal was
// above a level; a readout that needs the latch on and the signal gone turns
// its cell into that region (it activates the region and represses the two
// others). A piece that lost the region thus regrows it where the signal used
// to reach. The regions become latches first when they are not.
bool Mutation::memoryMotif()
{
    const double draw = unit(random);
    const int region = draw < 0.4 ? 0 : draw < 0.8 ? 2 : 1;
    for (int r = 0; r < regionCount; ++r)
        latch(r);
    ModelProd* signal = appendProduct(true, true);
    signal->ini = -1.0 - region;
    signal->deg = clamp(around(0.1, 0.5), 0.005, 1.0);
    signal->lim = signal->deg;
    signal->dif = clamp(around(1.5, 0.4), 0.1, maxDif);
    model.links.append(new ModelLink(region, signal->id, 0.5, clamp(around(4.0, 0.2), 1.0, 12.0), false));
    ModelProd* memory = appendProduct(false, false);
    memory->ini = 0.0;
    memory->lim = 1.0;
    memory->deg = 1.0;
    if (!isDrugTarget(memory->id))
        memory->dif = 0.0;
    const double seen = clamp(around(0.07, 0.5), 1e-3, 0.9);
    model.links.append(new ModelLink(memory->id, memory->id, 0.5, 6.0, false));
    model.links.append(new ModelLink(signal->id, memory->id, seen, 8.0, false));
    ModelProd* lost = appendProduct(false, false);
    lost->ini = 0.0;
    lost->lim = 1.0;
    lost->deg = 1.0;
    if (!isDrugTarget(lost->id))
        lost->dif = 0.0;
    model.links.append(new ModelLink(memory->id, lost->id, 0.5, 6.0, false));
    model.links.append(new ModelLink(signal->id, lost->id, clamp(around(seen / 2.0, 0.3), 1e-4, 0.9), -8.0, true));
    model.links.append(new ModelLink(lost->id, region, 0.5, 6.0, false));
    for (int other = 0; other < regionCount; ++other) {
        if (other != region)
            model.links.append(new ModelLink(lost->id, other, 0.5, -6.0, true));
    }
    return true;
}

// Index of the operator a uniform draw in [0, total weight) falls on.
ModelBreeding::Operator weightedOperator(std::mt19937_64& random)
{
    int total = 0;
    for (int weight : operatorWeights)
        total += weight;
    int draw = pick(random, total);
    for (int op = 0; op < ModelBreeding::operatorCount; ++op) {
        draw -= operatorWeights[size_t(op)];
        if (draw < 0)
            return ModelBreeding::Operator(op);
    }
    return ModelBreeding::Operator::Parameter;
}

} // namespace

bool ModelBreeding::apply(Operator op, Model& model, std::mt19937_64& random) const
{
    return Mutation(model, random, fixedCount_, drugCount_).apply(op);
}

void ModelBreeding::mutate(Model& model, std::mt19937_64& random) const
{
    if (model.products.isEmpty())
        return;
    const QString before = model.toString();
    // Operators that do not apply are drawn again, so the weights are those
    // of the operators that apply.
    for (int attempt = 0; attempt < mutateTries * 4; ++attempt) {
        if (apply(weightedOperator(random), model, random) && model.toString() != before)
            return;
    }
}

void ModelBreeding::crossover(const Model& first, const Model& second, Model& child,
                              std::mt19937_64& random) const
{
    child.clear();
    for (const ModelProd* product : first.products)
        copyProduct(*product, child);
    QSet<QPair<int, int>> ends;
    for (const ModelLink* link : first.links) {
        if (unit(random) < 0.5) {
            copyLink(*link, child);
            ends.insert({link->regulator, link->target});
        }
    }
    for (const ModelLink* link : second.links) {
        if (unit(random) >= 0.5 || ends.contains({link->regulator, link->target}))
            continue;
        for (const int id : {link->regulator, link->target}) {
            // A product the child already has keeps its values, even if second has others under
            // that id.
            const ModelProd* product = second.product(id);
            if (!child.product(id) && product)
                copyProduct(*product, child);
        }
        copyLink(*link, child);
        ends.insert({link->regulator, link->target});
    }
}

void ModelBreeding::randomModel(Model& model, std::mt19937_64& random) const
{
    model.clear();
    const int hidden = pick(random, 4);
    for (int id = 0; id < fixedCount_ + hidden; ++id)
        model.products.append(new ModelProd(id));
    // The drugs block diffusion: their targets diffuse.
    for (int id = anchorProductCount; id < anchorProductCount + drugCount_; ++id) {
        ModelProd* product = model.product(id);
        if (!(product->dif > 0))
            product->dif = logUniform(random, 0.1, maxDif);
    }
    const int links = model.products.size() + pick(random, model.products.size() + 1);
    for (int i = 0; i < links; ++i) {
        const int regulator = model.products[pick(random, model.products.size())]->id;
        const int target = model.products[pick(random, model.products.size())]->id;
        model.links.append(new ModelLink(regulator, target, false));
    }
}

void ModelBreeding::polish(const QVector<const Model*>& elite, Model& child, std::mt19937_64& random) const
{
    QVector<const Model*> members;
    for (const Model* member : elite) {
        if (member)
            members.append(member);
    }
    if (members.isEmpty())
        return;
    const QString key = structureKey(*members.first());
    for (int m = members.size() - 1; m > 0; --m) {
        if (structureKey(*members.at(m)) != key)
            members.remove(m);
    }
    // Log-space values of every member, parameter by parameter.
    const int n = members.size();
    std::vector<std::vector<double>> logs;
    for (const Model* member : members) {
        Model copy;
        copy.copyFrom(*member);
        std::vector<double> values;
        for (const double* value : continuousParameters(copy, false).values)
            values.push_back(std::log(std::fabs(*value)));
        logs.push_back(values);
    }
    // Recombination weights: the better a member, the more it counts.
    std::vector<double> weights;
    double weightSum = 0.0;
    for (int m = 0; m < n; ++m) {
        weights.push_back(std::log(n + 0.5) - std::log(m + 1.0));
        weightSum += weights.back();
    }
    for (double& weight : weights)
        weight /= weightSum;

    child.copyFrom(*members.first());
    const Parameters parameters = continuousParameters(child, false);
    for (int j = 0; j < parameters.values.size(); ++j) {
        double mean = 0.0;
        for (int m = 0; m < n; ++m)
            mean += weights[size_t(m)] * logs[size_t(m)][size_t(j)];
        double variance = 0.0;
        for (int m = 0; m < n; ++m)
            variance += weights[size_t(m)] * std::pow(logs[size_t(m)][size_t(j)] - mean, 2);
        const double spread = n == 1 ? defaultPolishStep : std::max(minPolishStep, std::sqrt(variance));
        double z = gaussian(random);
        for (int redraw = 0; std::fabs(z) > 2.0 && redraw < 64; ++redraw)
            z = gaussian(random);
        z = clamp(z, -2.0, 2.0);
        double* value = parameters.values.at(j);
        const double magnitude = std::exp(mean + spread * z);
        *value = signedHill(*value, parameters.diffusion.at(j) ? std::min(magnitude, maxDif) : magnitude);
    }
}

bool ModelBreeding::compiles(const Model& model, QString* message)
{
    SimNetwork network(0.1, 2, 2);
    const SimNetwork::CompileResult result = network.compile(model);
    if (message)
        *message = result.message;
    return result.ok;
}

QString ModelBreeding::canonicalText(const Model& model)
{
    // The round trip uses a copy, so the caller's model keeps its full precision.
    Model copy;
    copy.fromString(model.toString());
    return copy.toString();
}

} // namespace Vermalia
