/*
 * Improves models by repeated mutation and selection, with the whole run held in one GalleryModel
 * that is written to the run file after each generation. run() loads or starts that state, then
 * lets parents compete in pairs, mutates copies of the winners, evaluates them and keeps the best
 * of parents and children. The population itself is a list of Scored entries pointing into
 * state.individuals by position. That list only grows, so the positions, also those stored as
 * parents, stay valid.
 */
#include "tools/modelsearch/ModelSearch.h"

#include "db/DB.h"
#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"
#include "records/Individual.h"
#include "records/Search.h"
#include "sim/Evaluator.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace Vermalia {

namespace {

// Largest diffusion coefficient that keeps dt * 4 * dif below 1 at dt 0.1.
constexpr double maxDif = 2.4;
// Ids below this are anchors (0 to 3) or treatment targets (4 to 6).
constexpr int firstHiddenId = 7;

double clamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

struct Scored
{
    int individual = 0; // 1-based position in the run's individuals
    double error = 0.0;
    int complexity = 0;
};

// Strict order for both the tournament and the sort; with equal error 0.1, complexity 9 beats 12.
// Full ties are better in neither direction, which leaves their order to the stable sort.
bool better(const Scored& a, const Scored& b)
{
    if (a.error != b.error)
        return a.error < b.error;
    return a.complexity < b.complexity;
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Search::dateFormat());
}

} // namespace

ModelSearch::ModelSearch(DB* database, const Options& searchOptions) : db(database), options(searchOptions) {}

// Changes model in place and needs at least one product. The roll gives 55% parameter changes, 15%
// new links, 10% removed links, 8% isAnd flips, 7% new hidden products and 5% removed ones. Some
// rolls leave the model unchanged.
void ModelSearch::mutate(Model& model, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    // A copy of the list, so a product appended to the model below is not among the candidates
    // drawn from it.
    QList<ModelProd*> products = model.products;
    const int kind = int(unit(random) * 100);
    // A model without links comes here whatever the roll, so the branches that index links never
    // meet an empty list.
    if (kind < 55 || model.links.isEmpty()) {
        // A parameter of a product or a link, scaled by a log-normal factor.
        const bool onLink = !model.links.isEmpty() && unit(random) < 0.6;
        // One standard deviation up multiplies by about 1.42, one down by about 0.70. The factor
        // is positive, so signs survive.
        const double factor = std::exp(0.35 * normal(random));
        if (onLink) {
            // For hc only the magnitude is scaled and limited to 1 to 12: -10 times 1.42 becomes
            // -12, not -14.2.
            ModelLink* link = model.links[int(unit(random) * model.links.size())];
            if (unit(random) < 0.6)
                link->dc = clamp(link->dc * factor, 1e-3, 10.0);
            else
                link->hc = (link->hc < 0 ? -1.0 : 1.0) * clamp(std::fabs(link->hc) * factor, 1.0, 12.0);
        } else {
            ModelProd* product = products[int(unit(random) * products.size())];
            // Scaling cannot move a dif of 0, so that case changes lim instead for ids from 3 up
            // and nothing for ids 0 to 2.
            const int which = int(unit(random) * 3);
            if (which == 0)
                product->lim = clamp(product->lim * factor, 1e-3, 5.0);
            else if (which == 1)
                product->deg = clamp(product->deg * factor, 1e-3, 5.0);
            else if (product->dif > 0)
                product->dif = clamp(product->dif * factor, 1e-3, maxDif);
            else if (product->id >= 3)
                product->lim = clamp(product->lim * factor, 1e-3, 5.0);
        }
    } else if (kind < 70) {
        // A new link between two existing products.
        ModelProd* regulator = products[int(unit(random) * products.size())];
        // Drawn independently of the regulator, so a product may come to regulate itself.
        ModelProd* target = products[int(unit(random) * products.size())];
        auto* link = new ModelLink(regulator->id, target->id, unit(random) < 0.5);
        link->dc = 0.05 + 0.9 * unit(random);
        // Keeps the sign set by the constructor and draws a magnitude from 2 to 8.
        link->hc = (link->hc < 0 ? -1.0 : 1.0) * (2.0 + 6.0 * unit(random));
        model.links.append(link);
    } else if (kind < 80) {
        // Remove a link.
        const int index = int(unit(random) * model.links.size());
        // The list holds plain pointers, so the link taken out has to be deleted here.
        delete model.links.takeAt(index);
    } else if (kind < 88) {
        ModelLink* link = model.links[int(unit(random) * model.links.size())];
        link->isAnd = !link->isAnd;
    } else if (kind < 95) {
        // A hidden product that regulates an existing one.
        int id = firstHiddenId;
        // One above the highest id in use, and at least 7: hidden products 7 and 9 lead to 10, so
        // gaps are not refilled.
        for (const ModelProd* product : products)
            id = std::max(id, product->id + 1);
        auto* product = new ModelProd(id);
        product->ini = 0.0;
        product->lim = 0.05 + unit(random);
        product->deg = 0.05 + unit(random);
        product->dif = unit(random) < 0.3 ? maxDif * unit(random) : 0.0;
        model.products.append(product);
        ModelProd* target = products[int(unit(random) * products.size())];
        ModelProd* source = products[int(unit(random) * products.size())];
        auto* in = new ModelLink(source->id, id, unit(random) < 0.5);
        in->hc = (in->hc < 0 ? -1.0 : 1.0) * 4.0;
        auto* out = new ModelLink(id, target->id, unit(random) < 0.5);
        out->hc = (out->hc < 0 ? -1.0 : 1.0) * 4.0;
        model.links.append(in);
        model.links.append(out);
    } else {
        // Remove a hidden product with its links.
        QList<int> hidden;
        // Positions in the copy also fit model.products, which this branch has not altered yet.
        for (int i = 0; i < products.size(); ++i)
            if (products[i]->id >= firstHiddenId)
                hidden.append(i);
        if (!hidden.isEmpty())
            model.removeProduct(hidden[int(unit(random) * hidden.size())]);
    }
}

// Returns false only when an existing run file cannot be read; a failed write is printed and the
// search goes on. options.population must be at least 1, since save() reads the first entry.
bool ModelSearch::run()
{
    QTextStream out(stdout);
    QString message;
    // On resume the seed comes from the file and options.seed is ignored, while population,
    // generations and threads still come from the options.
    const bool resume = QFileInfo::exists(options.runFile);
    if (resume) {
        if (!Datasets::readGalleryModel(options.runFile, &state, &message)) {
            out << message << '\n';
            return false;
        }
    } else {
        Search search(1, db, false);
        state.searchName = QStringLiteral("Evolutionary search");
        state.seed = options.seed;
        state.started = nowText();
        state.searchParamsName = QStringLiteral("mutation-only (mu + lambda)");
        state.numDemes = 1;
        state.demesSize = options.population;
        state.migrationPeriod = 0;
        state.saveIndividuals = 1;
    }

    Search search(1, db, false);
    Evaluator evaluator(&search);
    evaluator.setThreadCount(std::max(1, options.threads));
    QElapsedTimer clock;
    clock.start();
    // Continues the saved clock without the pause: a last generation at 120 s and 30 s of new work
    // give 150.
    const int timeOffset = state.generations.isEmpty() ? 0 : state.generations.last().time;

    // Records every evaluated model, survivor or not, and returns its 1-based position.
    auto evaluateText = [&](const QString& text, int parent1, int parent2) {
        Model model;
        model.fromString(text);
        QElapsedTimer timer;
        timer.start();
        Datasets::GalleryIndividual individual;
        individual.error = evaluator.calcError(model, Evaluator::defaultMaxError);
        individual.simTime = timer.elapsed() / 1000.0;
        individual.parent1 = parent1;
        individual.parent2 = parent2;
        individual.model = model.toString();
        state.individuals.append(individual);
        return Scored{int(state.individuals.size()), individual.error, model.complexity()};
    };
    // Reuses the stored error instead of evaluating again; only the complexity is worked out from
    // the text.
    auto scoredOf = [&](int individual) {
        Model model;
        model.fromString(state.individuals[individual - 1].model);
        return Scored{individual, state.individuals[individual - 1].error, model.complexity()};
    };
    // Expects the population sorted best first, because the index becomes the rank.
    auto save = [&](const QList<Scored>& population) {
        Datasets::GalleryGeneration generation;
        generation.deme = 0;
        generation.ind = state.generations.size();
        generation.time = timeOffset + int(clock.elapsed() / 1000);
        for (int rank = 0; rank < population.size(); ++rank)
            generation.members.append({population[rank].individual, rank, 0.0});
        state.generations.append(generation);
        state.ended = nowText();
        if (!Datasets::writeGalleryModel(options.runFile, state,
                                         {QStringLiteral("Run file of vermalia-modelsearch; one generation per line.")}))
            out << "cannot write " << options.runFile << '\n';
        const Scored& best = population.first();
        out << "generation " << generation.ind << ": best " << best.error << " (complexity " << best.complexity
            << ", individual " << best.individual << ")\n";
        out.flush();
    };

    QList<Scored> population;
    if (state.generations.isEmpty()) {
        QString text = options.startModel;
        if (text.isEmpty()) {
            Individual first(1, db);
            text = first.model() ? first.model()->toString() : QString();
        }
        population.append(evaluateText(text, 0, 0));
        save(population);
    } else {
        // Members were saved in rank order, so the population comes back sorted.
        for (const Datasets::GalleryMember& member : state.generations.last().members)
            population.append(scoredOf(member.individual));
    }

    // The starting generation counts too, so a new run with 20 generations passes here 19 times.
    while (state.generations.size() < options.generations) {
        // The random stream of a generation depends only on the seed and the
        // generation number, so a resumed run continues as it would have.
        std::mt19937 random(state.seed * 7919u + quint32(state.generations.size()));
        QList<Scored> offspring;
        for (int k = 0; k < options.population; ++k) {
            // Binary tournament on the sorted population.
            std::uniform_int_distribution<int> pick(0, population.size() - 1);
            const Scored& a = population[pick(random)];
            const Scored& b = population[pick(random)];
            const Scored& parent = better(a, b) ? a : b;
            Model child;
            child.fromString(state.individuals[parent.individual - 1].model);
            const int changes = 1 + int(std::uniform_int_distribution<int>(0, 2)(random) == 0);
            for (int c = 0; c < changes; ++c)
                mutate(child, random);
            // An invalid child is dropped without a replacement, so there may be fewer offspring
            // than options.population.
            if (!child.checkInvariants())
                continue;
            offspring.append(evaluateText(child.toString(), parent.individual, 0));
        }
        // Parents come first, so on a full tie the stable sort keeps the older model. As they
        // compete too, the best entry never gets worse.
        QList<Scored> pool = population + offspring;
        std::stable_sort(pool.begin(), pool.end(), better);
        population = pool.mid(0, options.population);
        save(population);
    }
    return true;
}

} // namespace Vermalia
