#pragma once

// Operators of a compiled network. Each holds raw pointers into the arrays of
// the SimNetwork lane that created it and lives exactly as long as that lane.

#include <cmath>

namespace Vermalia {

class SimOp
{
public:
    // Lets the step's inner loop call the final apply() of each class
    // directly (inlined) instead of through the virtual table.
    enum class Kind { HillAct, HillRep, Or, And, One };

    explicit SimOp(Kind kind_) : kind(kind_) {}
    virtual ~SimOp();
    virtual void apply() = 0;

    const Kind kind;
};

// output = x^n / (x^n + k^n)
class SimOpHillAct final : public SimOp
{
public:
    SimOpHillAct(const double* x, double* output, double k, double n);
    void apply() override
    {
        const double y = std::pow(*x, n);
        *output = y / (y + kn);
    }

private:
    const double* x;
    double* output;
    double n;
    double kn; // k^n, computed once
};

// output = k^n / (x^n + k^n)
class SimOpHillRep final : public SimOp
{
public:
    SimOpHillRep(const double* x, double* output, double k, double n);
    void apply() override { *output = kn / (std::pow(*x, n) + kn); }

private:
    const double* x;
    double* output;
    double n;
    double kn; // k^n, computed once
};

// b = the larger of b and a (a when equal)
class SimOpOr final : public SimOp
{
public:
    SimOpOr(const double* a, double* b);
    void apply() override { *b = *b > *a ? *b : *a; }

private:
    const double* a;
    double* b;
};

// b = the smaller of a and b (a when equal)
class SimOpAnd final : public SimOp
{
public:
    SimOpAnd(const double* a, double* b);
    void apply() override { *b = *b < *a ? *b : *a; }

private:
    const double* a;
    double* b;
};

// output = 1
class SimOpOne final : public SimOp
{
public:
    explicit SimOpOne(double* output);
    void apply() override { *output = 1.0; }

private:
    double* output;
};

} // namespace Vermalia
