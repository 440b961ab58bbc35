/*
 * Builds and varies network models for the search: random models, single mutations and crosses of
 * two parents. A caller first takes the stream of one child, which also reseeds the calling
 * thread's model engine, then passes that stream to the operators on the same thread. Adding,
 * dropping or reordering a single draw changes the children that a given seed produces.
 */
#include "tools/search/ModelBreeding.h"

#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"
#include "model/ModelRandom.h"
#include "model/SimNetwork.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace Vermalia {

namespace {

// Largest diffusion coefficient that keeps dt * 4 * dif below 1 at dt 0.1.
constexpr double maxDif = 2.4;

double clamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

double unit(std::mt19937_64& random)
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(random);
}

// count must be at least 1: with 0 the range would run from 0 to -1, which the distribution does
// not allow.
int pick(std::mt19937_64& random, int count)
{
    return std::uniform_int_distribution<int>(0, count - 1)(random);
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

void mutateParameter(Model& model, std::mt19937_64& random)
{
    std::normal_distribution<double> normal(0.0, 1.0);
    const bool onLink = !model.links.isEmpty() && unit(random) < 0.6;
    // The factor is log-normal around 1: one standard deviation up multiplies by about 1.42, one
    // down by about 0.70. It is positive, so it cannot flip a sign.
    const double factor = std::exp(0.35 * normal(random));
    if (onLink) {
        ModelLink* link = model.links[pick(random, model.links.size())];
        if (unit(random) < 0.6)
            link->dc = clamp(link->dc * factor, 1e-3, 10.0);
        else
            link->hc = signedHill(link->hc, clamp(std::fabs(link->hc) * factor, 1.0, 12.0));
        return;
    }
    ModelProd* product = model.products[pick(random, model.products.size())];
    switch (pick(random, 3)) {
    case 0:
        product->lim = clamp(product->lim * factor, 1e-3, 5.0);
        break;
    case 1:
        product->deg = clamp(product->deg * factor, 1e-3, 5.0);
        break;
    default:
        // A zero dif stays zero and lim changes instead, so for such a product lim is drawn two
        // times in three.
        if (product->dif > 0)
            product->dif = clamp(product->dif * factor, 1e-3, maxDif);
        else
            product->lim = clamp(product->lim * factor, 1e-3, 5.0);
        break;
    }
}

} // namespace

ModelBreeding::ModelBreeding(int fixedCount) : fixedCount_(std::max(anchorProductCount, fixedCount)) {}

std::mt19937_64 ModelBreeding::stream(quint32 seed, int deme, int generation, int child)
{
    std::seed_seq sequence{quint32(seed), quint32(deme), quint32(generation), quint32(child), 0x5eedu};
    std::mt19937_64 random(sequence);
    // The model's own constructors draw from the thread's engine: it follows
    // this stream too.
    internal::modelRandom().seed(random());
    return random;
}

void ModelBreeding::mutate(Model& model, std::mt19937_64& random) const
{
    if (model.products.isEmpty())
        return;
    // The copy is taken before anything is appended, so the hidden-product branch cannot pick the
    // new product as its own source or target.
    const QList<ModelProd*> products = model.products;
    const int kind = pick(random, 100);
    // The limits split 100 values into shares: 50 for parameters, 12 for a new link, and so on. A
    // model without links ends here, so later branches can pick a link unchecked.
    if (kind < 50 || model.links.isEmpty()) {
        mutateParameter(model, random);
    } else if (kind < 62) {
        // A new link between two existing products.
        const ModelProd* regulator = products[pick(random, products.size())];
        const ModelProd* target = products[pick(random, products.size())];
        auto* link = new ModelLink(regulator->id, target->id, unit(random) < 0.5);
        link->dc = 0.05 + 0.9 * unit(random);
        link->hc = signedHill(link->hc, 2.0 + 6.0 * unit(random));
        model.links.append(link);
    } else if (kind < 72) {
        delete model.links.takeAt(pick(random, model.links.size()));
    } else if (kind < 82) {
        // The same link from another regulator or onto another target.
        ModelLink* link = model.links[pick(random, model.links.size())];
        const int id = products[pick(random, products.size())]->id;
        if (unit(random) < 0.5)
            link->regulator = id;
        else
            link->target = id;
    } else if (kind < 88) {
        ModelLink* link = model.links[pick(random, model.links.size())];
        link->isAnd = !link->isAnd;
    } else if (kind < 95) {
        // A hidden product between two existing ones.
        const int id = nextHiddenId(model, fixedCount_);
        auto* product = new ModelProd(id);
        product->ini = 0.0;
        product->lim = 0.05 + unit(random);
        product->deg = 0.05 + unit(random);
        // About three in ten new products diffuse. mutateParameter does not lift a zero dif, so
        // this draw settles it for the others.
        product->dif = unit(random) < 0.3 ? maxDif * unit(random) : 0.0;
        model.products.append(product);
        const ModelProd* source = products[pick(random, products.size())];
        const ModelProd* target = products[pick(random, products.size())];
        auto* in = new ModelLink(source->id, id, unit(random) < 0.5);
        in->hc = signedHill(in->hc, 4.0);
        auto* out = new ModelLink(id, target->id, unit(random) < 0.5);
        out->hc = signedHill(out->hc, 4.0);
        model.links.append(in);
        model.links.append(out);
    } else {
        // Holds positions in the list, not ids, for removeProduct; the copy and the model's list
        // still agree here. Without a hidden product the model stays as it was.
        QList<int> hidden;
        for (int i = 0; i < products.size(); ++i) {
            if (products[i]->id >= fixedCount_)
                hidden.append(i);
        }
        if (!hidden.isEmpty())
            model.removeProduct(hidden[pick(random, hidden.size())]);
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
    // Between n and 2n links for n products: 6 products get 6 to 12. Both ends are drawn
    // independently, so a link may join a product to itself or repeat a pair.
    const int links = model.products.size() + pick(random, model.products.size() + 1);
    for (int i = 0; i < links; ++i) {
        const int regulator = model.products[pick(random, model.products.size())]->id;
        const int target = model.products[pick(random, model.products.size())]->id;
        model.links.append(new ModelLink(regulator, target, false));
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
