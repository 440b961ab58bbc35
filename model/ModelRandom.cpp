/*
 * Supplies the random draws for new products and links; every helper takes its numbers from the
 * engine returned by modelRandom().
 */
#include "model/ModelRandom.h"

namespace Vermalia {
namespace internal {

std::mt19937_64& modelRandom()
{
    // The lambda runs once per thread, on the first call; later calls continue the same sequence.
    thread_local std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    return engine;
}

double randomUnit()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(modelRandom());
}

double randomReal(double lo, double hi)
{
    return std::uniform_real_distribution<double>(lo, hi)(modelRandom());
}

int randomInt(int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(modelRandom());
}

bool randomCoin()
{
    return randomInt(0, 1) == 1;
}

} // namespace internal
} // namespace Vermalia
