#pragma once

// Operators of a compiled network. Each holds raw pointers into the arrays of
// the SimNetwork lane that created it and lives exactly as long as that lane.

namespace Vermalia {

class SimOp
{
public:
    virtual ~SimOp();
    virtual void apply() = 0;
};

// output = x^n / (x^n + k^n)
class SimOpHillAct : public SimOp
{
public:
    SimOpHillAct(const double* x, double* output, double k, double n);
    void apply() override;

private:
    const double* x;
    double* output;
    double n;
    double kn; // k^n, computed once
};

// output = k^n / (x^n + k^n)
class SimOpHillRep : public SimOp
{
public:
    SimOpHillRep(const double* x, double* output, double k, double n);
    void apply() override;

private:
    const double* x;
    double* output;
    double n;
    double kn; // k^n, computed once
};

// b = the larger of b and a (a when equal)
class SimOpOr : public SimOp
{
public:
    SimOpOr(const double* a, double* b);
    void apply() override;

private:
    const double* a;
    double* b;
};

// b = the smaller of a and b (a when equal)
class SimOpAnd : public SimOp
{
public:
    SimOpAnd(const double* a, double* b);
    void apply() override;

private:
    const double* a;
    double* b;
};

// output = 1
class SimOpOne : public SimOp
{
public:
    explicit SimOpOne(double* output);
    void apply() override;

private:
    double* output;
};

} // namespace Vermalia
