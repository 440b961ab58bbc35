/*
 * Sets up a link either with random parameters or with given ones.
 */
#include "model/ModelLink.h"

#include "model/ModelRandom.h"

namespace Vermalia {

ModelLink::ModelLink(int regulator_, int target_, bool positive)
    : regulator(regulator_), target(target_)
{
    using namespace internal;
    // dc falls in [0, 1) and the size of hc in [1, 5); a positive link draws no coin for its sign.
    dc = randomUnit();
    hc = randomReal(1.0, 5.0);
    if (!positive && !randomCoin())
        hc = -hc;
    isAnd = randomCoin();
}

ModelLink::ModelLink(int regulator_, int target_, double dc_, double hc_, bool isAnd_)
    : regulator(regulator_), target(target_), dc(dc_), hc(hc_), isAnd(isAnd_)
{
}

ModelLink::~ModelLink() = default;

} // namespace Vermalia
