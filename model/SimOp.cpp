#include "model/SimOp.h"

#include <cmath>

namespace Vermalia {

SimOp::~SimOp() = default;

SimOpHillAct::SimOpHillAct(const double* x_, double* output_, double k_, double n_)
    : x(x_), output(output_), n(n_), kn(std::pow(k_, n_))
{
}

void SimOpHillAct::apply()
{
    const double y = std::pow(*x, n);
    *output = y / (y + kn);
}

SimOpHillRep::SimOpHillRep(const double* x_, double* output_, double k_, double n_)
    : x(x_), output(output_), n(n_), kn(std::pow(k_, n_))
{
}

void SimOpHillRep::apply()
{
    *output = kn / (std::pow(*x, n) + kn);
}

SimOpOr::SimOpOr(const double* a_, double* b_)
    : a(a_), b(b_)
{
}

void SimOpOr::apply()
{
    *b = *b > *a ? *b : *a;
}

SimOpAnd::SimOpAnd(const double* a_, double* b_)
    : a(a_), b(b_)
{
}

void SimOpAnd::apply()
{
    *b = *b < *a ? *b : *a;
}

SimOpOne::SimOpOne(double* output_)
    : output(output_)
{
}

void SimOpOne::apply()
{
    *output = 1.0;
}

} // namespace Vermalia
