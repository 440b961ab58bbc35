#pragma once

// The breeding operators of the model search: mutation, crossover and random
// construction. Every operator draws from the stream it is given (and reseeds
// the model's own random source from it), so a child depends only on its
// parents and its stream. Models are owned by the caller.

#include <QString>

#include <random>

namespace Vermalia {

class Model;

class ModelBreeding
{
public:
    // Products below fixedCount (the anchors 0 to 3 and the treatment
    // targets) are never removed and keep their ids.
    explicit ModelBreeding(int fixedCount);

    int fixedCount() const { return fixedCount_; }

    // The stream of one child: a function of these four numbers only.
    static std::mt19937_64 stream(quint32 seed, int deme, int generation, int child);

    // One random change: a parameter, a link added, removed or retargeted, a
    // link's AND/OR flag, a hidden product added or removed.
    void mutate(Model& model, std::mt19937_64& random) const;
    // child becomes first's products and a mix of both parents' link sets
    // (with the products of second that the links taken from it need).
    void crossover(const Model& first, const Model& second, Model& child, std::mt19937_64& random) const;
    // A random network: the fixed products, up to three hidden ones and
    // random links, built with the model's random construction.
    void randomModel(Model& model, std::mt19937_64& random) const;

    // True when the network compiles; otherwise message says why.
    static bool compiles(const Model& model, QString* message = nullptr);
    // The text a model has once written and read back (six digits).
    static QString canonicalText(const Model& model);

private:
    int fixedCount_;
};

} // namespace Vermalia
