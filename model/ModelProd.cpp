/*
 * Sets up a product either with random parameters or with given ones.
 */
#include "model/ModelProd.h"

#include "model/ModelRandom.h"

namespace Vermalia {

ModelProd::ModelProd(int id_)
    : id(id_)
{
    using namespace internal;
    // Ids 0, 1 and 2 get -1, -2 and -3. Ids outside 0 to 3 draw, by coin, a value in [0, 1) or one
    // of -3, -2 and -1.
    if (id >= 0 && id <= 2)
        ini = -1.0 - id;
    else if (id == 3)
        ini = 0.0;
    else if (randomCoin())
        ini = randomUnit();
    else
        ini = randomInt(-3, -1);
    lim = randomUnit();
    deg = randomUnit();
    // One product in ten diffuses.
    dif = randomInt(0, 99) > 9 ? 0.0 : randomUnit();
}

ModelProd::ModelProd(int id_, double ini_, double lim_, double deg_, double dif_)
    : id(id_), ini(ini_), lim(lim_), deg(deg_), dif(dif_)
{
}

ModelProd::~ModelProd() = default;

} // namespace Vermalia
