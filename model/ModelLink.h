#pragma once

namespace Vermalia {

// One directed regulatory link of a network model. Owned by its Model.
class ModelLink
{
public:
    // Random parameters; the link is an activation when positive is true,
    // otherwise activation or repression by a fair coin.
    ModelLink(int regulator, int target, bool positive);
    ModelLink(int regulator, int target, double dc, double hc, bool isAnd);
    virtual ~ModelLink();

    int regulator = 0;
    int target = 0;
    double dc = 0.0;   // Hill dissociation constant
    double hc = 0.0;   // Hill coefficient; negative for a repression
    bool isAnd = false; // AND (minimum) rather than OR (maximum) with the other inputs
};

} // namespace Vermalia
