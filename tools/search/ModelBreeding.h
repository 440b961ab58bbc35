#pragma once

// The breeding operators of the model search: mutation, crossover, random
// construction and the continuous polish of an elite. Every operator draws
// from the stream it is given (and reseeds the model's own random source from
// it), so a child depends only on its parents and its stream. Models are owned
// by the caller.

#include <QString>
#include <QVector>

#include <random>

namespace Vermalia {

class Model;

class ModelBreeding
{
public:
    // The single changes mutate() chooses from.
    enum class Operator {
        Parameter,          // one continuous parameter of a used product or link
        AddLink,            // a new link into a used product
        RemoveLink,
        MoveLink,           // a link from another regulator or onto another target
        FlipCombination,    // a link's AND/OR flag
        FlipSign,           // activation <-> repression
        ToggleDiffusion,    // a product starts or stops diffusing
        StartValue,         // a product's ini (uniform value or a region copy)
        AddProduct,         // a new product between an existing one and a used one
        RemoveProduct,      // a hidden product and its links
        SignalMotif,        // a diffusing signal made where a region indicator is high
        SwitchMotif,        // a bistable self-activating switch with a trigger
        MutualRepression,   // two products that repress each other
        RelayMotif,         // a chain of two new products onto a used one
        DuplicateProduct,   // a perturbed copy of a product with copies of its links
        RegionLatches,      // head, trunk and tail hold themselves and repress each other
        MemoryMotif,        // a latch records a region's signal; its loss re-specifies the cell
    };
    static constexpr int operatorCount = int(Operator::MemoryMotif) + 1;

    // Products 0 to 3 are the anchors; ids 4 to fixedCount - 1 are the
    // treatment targets, the first drugCount of them those of the drugs
    // (their blocks stop diffusion, so these are bred diffusing). A missing
    // treatment target is bred like a hidden product; once a model has one it
    // keeps it (never removed, same id), as it keeps the anchors.
    explicit ModelBreeding(int fixedCount, int drugCount = 1);

    int fixedCount() const { return fixedCount_; }
    int drugCount() const { return drugCount_; }

    // The stream of one child: a function of these four numbers only.
    static std::mt19937_64 stream(quint32 seed, int deme, int generation, int child);

    // One random change, the operator chosen by weight among those that apply
    // (links, products and motifs half of the time, parameter moves about a
    // third); retried until the model's text differs from what it was.
    void mutate(Model& model, std::mt19937_64& random) const;
    // Applies one operator; false (model untouched) when it does not apply,
    // for example RemoveLink on a model without links.
    bool apply(Operator op, Model& model, std::mt19937_64& random) const;
    static QString operatorName(Operator op);

    // child becomes first's products and a mix of both parents' link sets
    // (with the products of second that the links taken from it need).
    void crossover(const Model& first, const Model& second, Model& child, std::mt19937_64& random) const;
    // A random network: the fixed products, up to three hidden ones and
    // random links, built with the model's random construction.
    void randomModel(Model& model, std::mt19937_64& random) const;

    // A stateless continuous step over an elite (best first): child becomes
    // elite[0]'s structure, each continuous parameter drawn in log space
    // around the weighted mean of the members that share that structure, with
    // their weighted spread (at least minPolishStep; defaultPolishStep when
    // elite[0] is alone), the draw truncated to two spreads. Null members are
    // skipped; an empty elite leaves child untouched.
    void polish(const QVector<const Model*>& elite, Model& child, std::mt19937_64& random) const;
    static constexpr double defaultPolishStep = 0.1;
    static constexpr double minPolishStep = 0.02;

    // True when the network compiles; otherwise message says why.
    static bool compiles(const Model& model, QString* message = nullptr);
    // The text a model has once written and read back (six digits).
    static QString canonicalText(const Model& model);

private:
    int fixedCount_;
    int drugCount_;
};

} // namespace Vermalia
