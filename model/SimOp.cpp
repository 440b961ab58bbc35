/*
 * Constructors of the operators, which keep the given pointers without owning what they point to.
 * The two Hill operators also compute k^n here, leaving apply() a single pow() for each
 * evaluation.
 */
#include "model/SimOp.h"

namespace Vermalia {

SimOp::~SimOp() = default;

SimOpHillAct::SimOpHillAct(const double* x_, double* output_, double k_, double n_)
    : SimOp(Kind::HillAct), x(x_), output(output_), n(n_), kn(std::pow(k_, n_))
{
}

SimOpHillRep::SimOpHillRep(const double* x_, double* output_, double k_, double n_)
    : SimOp(Kind::HillRep), x(x_), output(output_), n(n_), kn(std::pow(k_, n_))
{
}

SimOpOr::SimOpOr(const double* a_, double* b_)
    : SimOp(Kind::Or), a(a_), b(b_)
{
}

SimOpAnd::SimOpAnd(const double* a_, double* b_)
    : SimOp(Kind::And), a(a_), b(b_)
{
}

SimOpOne::SimOpOne(double* output_)
    : SimOp(Kind::One), output(output_)
{
}

} // namespace Vermalia
