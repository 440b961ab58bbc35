#pragma once

namespace Vermalia {

// One product (gene product or signal) of a network model with its four
// kinetic parameters. Owned by its Model.
class ModelProd
{
public:
    // Random parameters for a new product (ids 0 to 3 get their fixed ini).
    explicit ModelProd(int id);
    ModelProd(int id, double ini, double lim, double deg, double dif);
    virtual ~ModelProd();

    int id = 0;
    // >= 0: uniform start value; < 0: copy worm field trunc(-ini - 1).
    double ini = 0.0;
    double lim = 0.0;
    double deg = 0.0;
    double dif = 0.0;
};

} // namespace Vermalia
