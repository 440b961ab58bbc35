/*
 * Checks how a compiled network steps a worm of concentrations, with hand-worked values first,
 * then against a plain operator program, and then for threads, fast mode, lent caches and
 * allocations. The small tests compile a model text and read single cells; the larger ones draw a
 * model and a worm from one seed and mostly compare fields byte by byte. OperatorStep is the
 * reference for exact mode, which in turn is the reference for fast mode. The seed is set once
 * before the tests, while a pinned vector kernel is released after each.
 */
#include "model/CellGrid.h"
#include "model/FastRow.h"
#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"
#include "model/SimNetwork.h"
#include "model/SimOp.h"
#include "model/SimdPow.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

// Counts the allocations of the process, to prove that step() makes none.
// Without a sanitizer (which owns malloc itself) malloc is wrapped too, since
// Eigen allocates through it; otherwise only operator new is counted.
namespace {
// Atomic because the threads of one step may allocate at the same moment. It is
// constant-initialised, so allocations made by static constructors before main() already find it
// ready.
std::atomic<long> allocations{0};
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The two conditions are nested because a preprocessor without __has_feature could not parse the
// inner line, even behind a defined() test in the same expression.
#define VERMALIA_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// These are the macros GCC sets for the same sanitizers. A compiler that matches both forms
// repeats an identical definition, which the preprocessor allows.
#define VERMALIA_SANITIZED 1
#endif

#if defined(__GLIBC__) && !defined(VERMALIA_SANITIZED)
// The wrappers need glibc, whose __libc_ functions give them an allocator to forward to. The macro
// also moves the counting out of operator new and switches on the check of the counter in
// stepAllocatesNothing().
#define VERMALIA_COUNT_MALLOC 1
extern "C" {
// These are glibc's own entry points. A wrapper that called malloc() here would call itself
// without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

// A definition in the program takes precedence over the C library's, so calls from Eigen and Qt
// land here too. C linkage is needed for the names to match.
void* malloc(std::size_t size)
{
    ++allocations;
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    ++allocations;
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size)
{
    // A realloc counts as one allocation even if the block stays where it is, so a buffer that is
    // resized during a step would show up as well.
    ++allocations;
    return __libc_realloc(p, size);
}
// Frees are not counted, but the function is replaced along with the others so that the whole
// family goes to the same allocator.
void free(void* p)
{
    __libc_free(p);
}
}
#endif

// Replaces the global operator new; the default array form forwards to it, so new[] is counted as
// well. A size of 0 asks for one byte, because malloc(0) may return null while operator new has to
// return a valid pointer or throw.
void* operator new(std::size_t size)
{
#ifndef VERMALIA_COUNT_MALLOC
    // Counted here only if malloc() is not wrapped. Otherwise the call below counts itself, and
    // each new would be counted twice.
    ++allocations;
#endif
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Has to be replaced together with operator new, since the memory comes from malloc() and must go
// back through free().
void operator delete(void* p) noexcept
{
    std::free(p);
}
// Since C++14 the compiler may call this sized form instead of the plain one, so both have to
// release memory in the same way.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

using namespace Vermalia;

namespace {

// A dimX x dimY grid with fieldCount fields, every cell alive unless told.
CellGrid makeGrid(int dimX, int dimY, int fieldCount, bool alive = true)
{
    // The first matrix index is x and the second is y, in the fields as in the mask. Eigen stores
    // the fields by column, so the cells of one y lie next to each other in memory.
    CellGrid grid;
    grid.dimX = dimX;
    grid.dimY = dimY;
    grid.fieldCount = fieldCount;
    grid.fields.assign(fieldCount, Eigen::MatrixXd::Zero(dimX, dimY));
    grid.mask = MaskMatrix::Constant(dimX, dimY, alive ? 1 : 0);
    return grid;
}

// Products 0 to 3 that neither grow nor decay, then the given text parts.
const QString quietAnchors = QStringLiteral("0 0 0 0 0|1 0 0 0 0|2 0 0 0 0|3 0 0 0 0");

// Reads the text into the model and compiles what was read. The caller judges only the compile
// result, which converts to bool and carries the message of a refusal.
SimNetwork::CompileResult compileText(SimNetwork& network, Model& model, const QString& text)
{
    // A failed read only warns and goes on, so the compiler still gets to judge whatever the model
    // then holds.
    if (!model.fromString(text))
        qWarning("incomplete model text %s", qPrintable(text));
    return network.compile(model);
}

// Compares bytes, not values: 0.0 and -0.0 differ, and two NaNs agree only if their bits do. The
// grids need the same sizes and field count, and their masks are not compared.
bool sameFields(const CellGrid& a, const CellGrid& b)
{
    for (int f = 0; f < a.fieldCount; ++f) {
        if (std::memcmp(a.fields[f].data(), b.fields[f].data(), sizeof(double) * a.fields[f].size()) != 0)
            return false;
    }
    return true;
}

} // namespace

// Qt Test runs the private slots as tests in the order of their declaration, except for
// initTestCase(), cleanup() and the _data slots, which it calls around them.
class TestSimNetwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void loneProduct();
    void hillAtDissociationConstant_data();
    void hillAtDissociationConstant();
    void combinationOrder_data();
    void combinationOrder();
    void diffusionThroughLivingNeighboursOnly_data();
    void diffusionThroughLivingNeighboursOnly();
    void clipping_data();
    void clipping();
    void nanStoredAndIgnoredByMaximum_data();
    void nanStoredAndIgnoredByMaximum();
    void noLivingCell();
    void blocksAndRecompile();
    void blockProduction();
    void refusedModels_data();
    void refusedModels();
    void largestModelCompiles();
    void mismatchedWormUntouched();
    void threadsBitIdentical_data();
    void threadsBitIdentical();
    void threadsFollowMaskAndCount_data();
    void threadsFollowMaskAndCount();
    void cachesLentBetweenNetworks_data();
    void cachesLentBetweenNetworks();
    void cachesOnlyWhileStepping();
    void cacheHoldsWhatTheWormNeeds_data();
    void cacheHoldsWhatTheWormNeeds();
    void exactMatchesOperatorProgram_data();
    void exactMatchesOperatorProgram();
    void fastModeWithinBound_data();
    void fastModeWithinBound();
    void fastModeSpecialArguments();
    void fastCacheInvisible();
    void fastModeOfHugeNetworkIsExact();
    void vectorPowKernels();
    void largeNetworkWithoutCache();
    void stepAllocatesNothing();

private:
    // Set once by initTestCase(). Each random test starts a generator of its own from it, so one
    // test run alone under the printed seed draws the same numbers as in a full run.
    quint64 seed = 0;
};

// Takes the seed from the environment. If the variable is unset or not a decimal number, ok is
// false and a random seed is drawn; the message below prints it either way, so that a failure can
// be replayed.
void TestSimNetwork::initTestCase()
{
    bool ok = false;
    seed = qEnvironmentVariable("VERMALIA_TEST_SEED").toULongLong(&ok);
    if (!ok)
        seed = std::random_device()();
    qInfo("seed %llu (replay with VERMALIA_TEST_SEED=%llu)", (unsigned long long)seed, (unsigned long long)seed);
}

// Runs after each test function and data row, also after a failure. This matters because a failing
// QVERIFY returns at once and skips the unpinning at the end of a test.
void TestSimNetwork::cleanup()
{
    internal::pinKernel(nullptr); // a failed kernel test leaves none pinned
}

// With concentration 0 the rate is 1 * 1 - 0 * 0.5 = 1, and the step of 0.1 stores 0.1. step()
// returns the largest absolute rate, 1.0, and not the change of 0.1.
void TestSimNetwork::loneProduct()
{
    // Product 0 has no links: produced at its full lim.
    SimNetwork network(0.1, 1, 1);
    Model model;
    QVERIFY(compileText(network, model, QStringLiteral("(0 0 1 0.5 0|1 0 0 0 0|2 0 0 0 0|3 0 0 0 0*)")));
    // Products 1 to 3 belong to the network although no link names them, so the worms in these
    // tests need at least four fields.
    QCOMPARE(network.productIds(), (QList<int>{0, 1, 2, 3}));
    CellGrid grid = makeGrid(1, 1, 4);
    QCOMPARE(network.step(grid), 1.0);
    QCOMPARE(grid.fields[0](0, 0), 0.1);
    QCOMPARE(grid.fields[1](0, 0), 0.0);
}

// At x = k the Hill term is 1/2 for each exponent tried, so one expected value serves all rows.
// The sign of hc selects activation or repression and its size is the exponent.
void TestSimNetwork::hillAtDissociationConstant_data()
{
    QTest::addColumn<double>("hc");
    QTest::addColumn<bool>("fast");
    for (const bool fast : {false, true}) {
        const QString mode = fast ? QStringLiteral(", fast") : QString();
        QTest::newRow(qPrintable("activation n = 1" + mode)) << 1.0 << fast;
        QTest::newRow(qPrintable("activation n = 2.7" + mode)) << 2.7 << fast;
        QTest::newRow(qPrintable("activation n = 0 (constant)" + mode)) << 0.0 << fast;
        QTest::newRow(qPrintable("repression n = 1" + mode)) << -1.0 << fast;
        QTest::newRow(qPrintable("repression n = 4.3" + mode)) << -4.3 << fast;
    }
}

void TestSimNetwork::hillAtDissociationConstant()
{
    QFETCH(double, hc);
    QFETCH(bool, fast);
    SimNetwork network(1.0, 2, 1);
    network.setFastMode(fast);
    Model model;
    // The link's fields are regulator, target, dc, hc and the AND flag, so product 1 acts on
    // product 0 with k = 0.3. With lim 1, deg 0, a time step of 1 and a start at 0, the new value
    // of product 0 is the Hill term itself.
    QVERIFY(compileText(network, model,
                        QStringLiteral("(0 0 1 0 0|1 0 0 0 0|2 0 0 0 0|3 0 0 0 0*1 0 0.3 %1 0)").arg(hc, 0, 'g', 6)));
    CellGrid grid = makeGrid(2, 1, 4);
    grid.fields[1].setConstant(0.3);
    grid.fields[1](1, 0) = 0.0; // far from k: activation 0 (unless n = 0), repression 1
    network.step(grid);
    QCOMPARE(grid.fields[0](0, 0), 0.5);
    // At x = 0 activation gives 0 / k^n = 0 and repression gives 1. For n = 0, pow(0, 0) is 1, so
    // the term stays 1 / (1 + 1) = 0.5.
    QCOMPARE(grid.fields[0](1, 0), hc > 0 ? 0.0 : hc < 0 ? 1.0 : 0.5);
}

void TestSimNetwork::combinationOrder_data()
{
    // Activations with k = 1, n = 1 give x / (x + 1): the inputs 0.25, 7/3
    // and 2/3 of products 4, 5, 6 give the link values 0.2, 0.7 and 0.4.
    QTest::addColumn<QString>("links");
    QTest::addColumn<double>("f");
    QTest::addColumn<bool>("fast");
    for (const bool fast : {false, true}) {
        const QString mode = fast ? QStringLiteral(", fast") : QString();
        QTest::newRow(qPrintable("OR links, then AND: min(max(0.2, 0.7), 0.4)" + mode))
            << QStringLiteral("4 0 1 1 0|5 0 1 1 0|6 0 1 1 1") << 0.4 << fast;
        // Worked in the listed order this would be max(max(0.4, 0.2), 0.7) = 0.7. With the ORs
        // first it is min(0.7, 0.4) = 0.4, so the row tells the two orders apart.
        QTest::newRow(qPrintable("AND listed first still comes after the ORs" + mode))
            << QStringLiteral("6 0 1 1 1|4 0 1 1 0|5 0 1 1 0") << 0.4 << fast;
        // The first link sets the value by itself. A minimum that started from 0 would give 0 here
        // instead of 0.4.
        QTest::newRow(qPrintable("AND link only" + mode)) << QStringLiteral("6 0 1 1 1") << 0.4 << fast;
        QTest::newRow(qPrintable("OR links only: maximum" + mode)) << QStringLiteral("5 0 1 1 0|4 0 1 1 0") << 0.7 << fast;
        QTest::newRow(qPrintable("two AND links: minimum" + mode)) << QStringLiteral("5 0 1 1 1|4 0 1 1 1") << 0.2 << fast;
        // ORs first give min(min(0.2, 0.4), 0.7) = 0.2, while the listed order would give
        // max(min(0.4, 0.7), 0.2) = 0.4.
        QTest::newRow(qPrintable("OR of a low value after the AND chain starts" + mode))
            << QStringLiteral("6 0 1 1 1|5 0 1 1 1|4 0 1 1 0") << 0.2 << fast;
    }
}

void TestSimNetwork::combinationOrder()
{
    QFETCH(QString, links);
    QFETCH(double, f);
    QFETCH(bool, fast);
    SimNetwork network(1.0, 1, 1);
    network.setFastMode(fast);
    Model model;
    QVERIFY(compileText(network, model,
                        QStringLiteral("(0 0 1 0 0|1 0 0 0 0|2 0 0 0 0|3 0 0 0 0|4 0 0 0 0|5 0 0 0 0|6 0 0 0 0*%1)")
                            .arg(links)));
    // A product from 4 on that no link uses is left out of the network, which shifts the indices.
    // In the row with the single link from 6, the ids are 0, 1, 2, 3, 6 and product 6 has index 4.
    const QList<int> ids = network.productIds();
    CellGrid grid = makeGrid(1, 1, ids.size());
    const double inputs[3] = {0.25, 7.0 / 3.0, 2.0 / 3.0};
    for (int id = 4; id <= 6; ++id) {
        const int index = ids.indexOf(id);
        // indexOf() gives -1 for a product that was left out; its input then has no field to go
        // into.
        if (index >= 0)
            grid.fields[index](0, 0) = inputs[id - 4];
    }
    network.step(grid);
    // 7/3 and 2/3 have no exact binary form, so the result is compared within 1e-12.
    QVERIFY2(std::fabs(grid.fields[0](0, 0) - f) < 1e-12, qPrintable(QString::number(grid.fields[0](0, 0), 'g', 17)));
}

void TestSimNetwork::diffusionThroughLivingNeighboursOnly_data()
{
    QTest::addColumn<bool>("fast");
    QTest::newRow("exact") << false;
    QTest::newRow("fast") << true;
}

void TestSimNetwork::diffusionThroughLivingNeighboursOnly()
{
    // Row y = 1, x = 1..3 alive with 0, 1, 0; every other cell dead holding 7.
    // A lone living cell at (5, 1) holds 1 and has only dead neighbours.
    QFETCH(bool, fast);
    SimNetwork network(1.0, 7, 3);
    network.setFastMode(fast);
    Model model;
    QVERIFY(compileText(network, model, QStringLiteral("(0 0 0 0 0.1|1 0 0 0 0|2 0 0 0 0|3 0 0 0 0*)")));
    CellGrid grid = makeGrid(7, 3, 4, false);
    grid.fields[0].setConstant(7.0);
    // The three cells form a closed strip. Cell 2 has two living neighbours, cells 1 and 3 have
    // one each, and the dead 7s would raise the sums at once if they were read.
    for (int x = 1; x <= 3; ++x) {
        grid.mask(x, 1) = 1;
        grid.fields[0](x, 1) = x == 2 ? 1.0 : 0.0;
    }
    grid.mask(5, 1) = 1;
    grid.fields[0](5, 1) = 1.0;

    // The middle cell changes by (0 - 2 * 1) * 0.1 = -0.2, which is the largest absolute rate.
    // Each end gains (1 - 1 * 0) * 0.1 = 0.1, so the strip's total stays 1.
    QCOMPARE(network.step(grid), 0.2);
    QCOMPARE(grid.fields[0](1, 1), 0.1);
    QCOMPARE(grid.fields[0](2, 1), 0.8);
    QCOMPARE(grid.fields[0](3, 1), 0.1);
    // Without a living neighbour there is no exchange, so the lone cell keeps its 1 exactly.
    QCOMPARE(grid.fields[0](5, 1), 1.0);
    QCOMPARE(grid.fields[0](0, 1), 7.0);
    QCOMPARE(grid.fields[0](2, 0), 7.0);
    QCOMPARE(grid.fields[0](4, 1), 7.0);
}

void TestSimNetwork::clipping_data()
{
    QTest::addColumn<QString>("product0");
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("after");
    QTest::addColumn<bool>("fast");
    for (const bool fast : {false, true}) {
        const QString mode = fast ? QStringLiteral(", fast") : QString();
        // The rate is -0.5 * 1e-20, which leaves 5e-21. That is below the limit of 1e-20 and is
        // stored as 0.
        QTest::newRow(qPrintable("5e-21 is stored as 0" + mode)) << QStringLiteral("0 0 0 0.5 0") << 1e-20 << 0.0 << fast;
        QTest::newRow(qPrintable("a negative result is stored as 0" + mode)) << QStringLiteral("0 0 0 2 0") << 1.0 << 0.0 << fast;
        // Half of 2e-20 is exactly 1e-20, and the comparison with the limit is strict, so the
        // value survives.
        QTest::newRow(qPrintable("exactly 1e-20 stays" + mode)) << QStringLiteral("0 0 0 0.5 0") << 2e-20 << 1e-20 << fast;
        // A rate of exactly 0 skips the store altogether, so the lower limit is not applied to a
        // value that was already below it.
        QTest::newRow(qPrintable("rate 0 leaves 5e-21 untouched" + mode)) << QStringLiteral("0 0 0 0 0") << 5e-21 << 5e-21 << fast;
    }
}

void TestSimNetwork::clipping()
{
    QFETCH(QString, product0);
    QFETCH(double, before);
    QFETCH(double, after);
    QFETCH(bool, fast);
    SimNetwork network(1.0, 1, 1);
    network.setFastMode(fast);
    Model model;
    QVERIFY(compileText(network, model, QStringLiteral("(%1|1 0 0 0 0|2 0 0 0 0|3 0 0 0 0*)").arg(product0)));
    CellGrid grid = makeGrid(1, 1, 4);
    grid.fields[0](0, 0) = before;
    network.step(grid);
    QCOMPARE(grid.fields[0](0, 0), after);
}

void TestSimNetwork::nanStoredAndIgnoredByMaximum_data()
{
    QTest::addColumn<bool>("fast");
    QTest::newRow("exact") << false;
    QTest::newRow("fast") << true;
}

void TestSimNetwork::nanStoredAndIgnoredByMaximum()
{
    // dc = 0 with a regulator at 0 gives 0/0; product 1 grows at rate 0.5.
    QFETCH(bool, fast);
    SimNetwork network(1.0, 1, 1);
    network.setFastMode(fast);
    Model model;
    // Product 2 is 0 and the link's dc is 0, so the activation is 0^1 / (0^1 + 0^1), a NaN that
    // becomes the rate of product 0.
    QVERIFY(compileText(network, model, QStringLiteral("(0 0 1 0 0|1 0 0.5 0 0|2 0 0 0 0|3 0 0 0 0*2 0 0 1 0)")));
    CellGrid grid = makeGrid(1, 1, 4);
    // A NaN compares false with the running maximum, so it cannot replace it and product 1's rate
    // of 0.5 is returned. It is not equal to 0 either, so it is stored in the field.
    QCOMPARE(network.step(grid), 0.5);
    QVERIFY(std::isnan(grid.fields[0](0, 0)));
}

// Each product has a lim of 1, so a step that touched a dead cell would change the fields. With
// nothing to update the largest rate is 0, and both the 0.25 and the zeros stay.
void TestSimNetwork::noLivingCell()
{
    SimNetwork network(0.1, 4, 3);
    Model model;
    QVERIFY(compileText(network, model, QStringLiteral("(0 0 1 0.5 0.3|1 0 1 0 0|2 0 1 0 0|3 0 1 0 0*)")));
    CellGrid grid = makeGrid(4, 3, 4, false);
    grid.fields[0].setConstant(0.25);
    QCOMPARE(network.step(grid), 0.0);
    QVERIFY((grid.fields[0].array() == 0.25).all());
    QVERIFY((grid.fields[1].array() == 0.0).all());
}

void TestSimNetwork::blocksAndRecompile()
{
    // Products 0, 1, 2 diffuse with 0.1, 0.2, 0.3 along a row of three cells.
    SimNetwork network(1.0, 3, 1);
    Model model;
    QVERIFY(compileText(network, model, QStringLiteral("(0 0 0 0 0.1|1 0 0 0 0.2|2 0 0 0 0.3|3 0 0 0 0*)")));
    // A new grid for each run means that only the network's own state, its blocks, carries over.
    // The left cell starts at 0 beside a 1, so after one step it holds exactly the product's dif.
    const auto run = [&network] {
        CellGrid grid = makeGrid(3, 1, 4);
        for (int f = 0; f < 3; ++f)
            grid.fields[f](1, 0) = 1.0;
        network.step(grid);
        return QList<double>{grid.fields[0](0, 0), grid.fields[1](0, 0), grid.fields[2](0, 0)};
    };
    QCOMPARE(run(), (QList<double>{0.1, 0.2, 0.3}));
    network.blockDiffusion(0);
    QCOMPARE(run(), (QList<double>{0.0, 0.2, 0.3}));
    // Blocking again, blocking a product with dif 0 and blocking an id the network does not know
    // all change nothing and are no errors.
    network.blockDiffusion(0);
    network.blockDiffusion(3);  // does not diffuse
    network.blockDiffusion(42); // not compiled
    QCOMPARE(run(), (QList<double>{0.0, 0.2, 0.3}));
    network.blockDiffusion(2);
    QCOMPARE(run(), (QList<double>{0.0, 0.2, 0.0}));
    // Compiling again lifts the blocks, so a caller that wants to keep them has to set them anew.
    QVERIFY(network.compile(model));
    QCOMPARE(run(), (QList<double>{0.1, 0.2, 0.3}));
}

void TestSimNetwork::blockProduction()
{
    // Product 0: lim 1, deg 0.5, diffuses 0.1; from 1 in the middle of three cells.
    SimNetwork network(1.0, 3, 1);
    Model model;
    QVERIFY(compileText(network, model, QStringLiteral("(0 0 1 0.5 0.1|1 0 0 0 0|2 0 0 0 0|3 0 0 0 0*)")));
    // Returns the left cell, which starts at 0, and the middle cell, which starts at 1.
    const auto run = [&network] {
        CellGrid grid = makeGrid(3, 1, 4);
        grid.fields[0](1, 0) = 1.0;
        network.step(grid);
        return QList<double>{grid.fields[0](0, 0), grid.fields[0](1, 0)};
    };
    // Middle cell: rate = lim - deg = 0.5, diffusion adds -0.2, then + 1.
    const QList<double> free = run();
    // The left cell gets 1 from production and 0.1 from diffusion. The middle sum is written in
    // the step's own order of additions, since another order could round differently.
    QCOMPARE(free, (QList<double>{1.1, (-0.2 + 0.5) + 1.0}));
    network.blockProduction(9); // not a used product
    QCOMPARE(run(), free);
    network.blockProduction(0); // still decays and diffuses
    // Blocking takes away the lim alone. The left cell still receives 0.1, and the middle cell
    // still loses 0.5 by decay and 0.2 by diffusion, which leaves 0.3.
    QCOMPARE(run(), (QList<double>{0.1, (-0.2 + -0.5) + 1.0}));
    QVERIFY(network.compile(model));
    QCOMPARE(run(), free);
}

void TestSimNetwork::refusedModels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("product 0 missing") << QStringLiteral("(1 0 0 0 0|2 0 0 0 0|3 0 0 0 0*)")
                                       << QStringLiteral("The model has no product 0.");
    QTest::newRow("link names an absent product")
        << QStringLiteral("(%1*7 2 0.5 1 0)").arg(quietAnchors)
        << QStringLiteral("The link from 7 to 2 names the product 7, which the model does not have.");
    QTest::newRow("duplicate id") << QStringLiteral("(%1|1 0 0 0 0*)").arg(quietAnchors)
                                  << QStringLiteral("The model has more than one product with the id 1.");
    // A negative ini names a field to copy from, and -6 names field 5 in the message. The link
    // from 4 to 0 is there to make product 4 a used one, so that it is checked at all.
    QTest::newRow("ini names no field of the worm")
        << QStringLiteral("(%1|4 -6 0 0 0*4 0 0.5 1 0)").arg(quietAnchors)
        << QStringLiteral("The product 4 starts as a copy of the field 5, which the simulated worm does not have.");
    QTest::newRow("more used products than the limit")
        << test::chainModelText(100000) << QStringLiteral("The model has 100000 used products, more than the 10000 a simulation allows.");
    // The loop includes its upper end and so makes 100001 links, one more than the limit. The AND
    // flag alternates between 0 and 1.
    QStringList links;
    for (int l = 0; l <= SimNetwork::maxLinks; ++l)
        links.append(QStringLiteral("1 0 0.5 1 %1").arg(l % 2));
    QTest::newRow("more links than the limit")
        << QStringLiteral("(%1*%2)").arg(quietAnchors, links.join(QLatin1Char('|')))
        << QStringLiteral("The model has 100001 links into its used products, more than the 100000 a simulation allows.");
}

// Two limits are met here: the number of products, on a grid of only four cells, and the number of
// values, products times cells, on a larger one.
void TestSimNetwork::largestModelCompiles()
{
    // At the limits, in time near-linear in products plus links (bench/bench_compile).
    SimNetwork network(1.0, 2, 2);
    Model model;
    QVERIFY(compileText(network, model, test::chainModelText(SimNetwork::maxProducts)));
    QCOMPARE(network.productIds().size(), SimNetwork::maxProducts);
    QCOMPARE(network.productIds().last(), SimNetwork::maxProducts - 1);
    SimNetwork wide(1.0, 128, 256); // 2^15 cells: 1024 products make 2^25 values
    // 1025 products on 32768 cells pass 2^25 values and are refused, while 1024 products reach it
    // exactly and are accepted. The same network compiles again after its refusal.
    QVERIFY(!compileText(wide, model, test::chainModelText(1025)));
    QCOMPARE(compileText(wide, model, test::chainModelText(1024)).ok, true);
}

void TestSimNetwork::refusedModels()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    SimNetwork network(1.0, 2, 2);
    Model good;
    // A good model is compiled first. Otherwise the empty network at the end could simply be one
    // that was never filled.
    QVERIFY(compileText(network, good, QStringLiteral("(0 0 1 0 0|1 0 1 0 0|2 0 1 0 0|3 0 1 0 0*)")));
    Model model;
    const SimNetwork::CompileResult result = compileText(network, model, text);
    QVERIFY(!result);
    QCOMPARE(result.message, message);
    // The refused model left the network empty: a step changes nothing.
    QVERIFY(network.productIds().isEmpty());
    // With lim 1 and no links, each product of the good model would raise its field from 0 here,
    // so remains of it in the network would show.
    CellGrid grid = makeGrid(2, 2, 4);
    QCOMPARE(network.step(grid), 0.0);
    QVERIFY((grid.fields[0].array() == 0.0).all());
}

void TestSimNetwork::mismatchedWormUntouched()
{
    // Each product grows at rate 1 from 0, so even a step that was refused halfway would leave
    // traces in the fields.
    SimNetwork network(1.0, 3, 3);
    Model model;
    QVERIFY(compileText(network, model, QStringLiteral("(0 0 1 0 0|1 0 1 0 0|2 0 1 0 0|3 0 1 0 0*)")));
    CellGrid wrongSize = makeGrid(3, 2, 4);
    QCOMPARE(network.step(wrongSize), SimNetwork::refusedStep);
    QVERIFY((wrongSize.fields[0].array() == 0.0).all());
    CellGrid tooFewFields = makeGrid(3, 3, 3);
    QCOMPARE(network.step(tooFewFields), SimNetwork::refusedStep);
    QVERIFY((tooFewFields.fields[0].array() == 0.0).all());
    CellGrid shortField = makeGrid(3, 3, 4);
    // The grid still claims 3 x 3 cells, but the matrix of field 2 has fewer. The size has to be
    // checked for each field, and before the first write, as field 0 must stay 0.
    shortField.fields[2].resize(3, 2);
    QVERIFY(SimNetwork::isRefused(network.step(shortField)));
    QVERIFY((shortField.fields[0].array() == 0.0).all());

    // A refusal is never a settled step: a fitting worm that does not change
    // steps to 0, which is not refused.
    CellGrid fitting = makeGrid(3, 3, 4, false);
    QCOMPARE(network.step(fitting), 0.0);
    QVERIFY(!SimNetwork::isRefused(0.0));
    QVERIFY(SimNetwork::isRefused(SimNetwork::refusedStep));
}

namespace {

// A random network of productCount used products (ids 0 .. productCount-1),
// each with 1 to 3 incoming links from any product, a third of them diffusing.
void randomModel(Model& model, int productCount, std::mt19937_64& random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Products 1, 4, 7 and so on diffuse, with a dif from 0.05 to 0.25; the others have none.
    // Tests that block the diffusion of product 1 rely on this.
    for (int id = 0; id < productCount; ++id)
        model.products.append(new ModelProd(id, unit(random), 0.2 + unit(random), 0.1 + unit(random),
                                            id % 3 == 1 ? 0.05 + 0.2 * unit(random) : 0.0));
    for (int target = 0; target < productCount; ++target) {
        const int links = 1 + int(random() % 3);
        for (int l = 0; l < links; ++l) {
            // Targets 0 to 3 may take any regulator, themselves included, which allows feedback
            // loops. A later target takes only lower ids.
            const int regulator = target < 4 ? int(random() % productCount) : int(random() % target);
            // The sign picks repression or activation at random, and the exponent lies between 1
            // and 5.
            const double hc = (random() % 2 ? 1 : -1) * (1.0 + 4.0 * unit(random));
            model.links.append(new ModelLink(regulator, target, 0.1 + 0.9 * unit(random), hc, random() % 2 == 0));
        }
    }
    // Keep every product used: each id >= 4 regulates a lower id.
    for (int id = 4; id < productCount; ++id)
        model.links.append(new ModelLink(id, int(random() % 4), 0.5, 2.0, false));
}

// An elliptic worm with random concentrations.
CellGrid randomWorm(int dimX, int dimY, int fieldCount, std::mt19937_64& random)
{
    CellGrid grid = makeGrid(dimX, dimY, fieldCount, false);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int y = 0; y < dimY; ++y) {
        for (int x = 0; x < dimX; ++x) {
            // The ellipse leaves rows of unequal length with dead cells around them. For dimX = 30
            // and v = 0, x = 0 gives u = -1 and is dead, while x = 29 gives u * u = 0.87 and is
            // alive.
            const double u = (x - dimX / 2.0) / (dimX / 2.0);
            const double v = (y - dimY / 2.0) / (dimY / 2.0);
            grid.mask(x, y) = u * u + v * v < 0.9 ? 1 : 0;
            // Dead cells get random values too, so a step that read or wrote one would show in the
            // comparison.
            for (int f = 0; f < fieldCount; ++f)
                grid.fields[f](x, y) = unit(random);
        }
    }
    return grid;
}

} // namespace

void TestSimNetwork::threadsBitIdentical_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("2 threads") << 2;
    QTest::newRow("3 threads (uneven split)") << 3;
    QTest::newRow("8 threads") << 8;
}

void TestSimNetwork::threadsBitIdentical()
{
    QFETCH(int, threads);
    std::mt19937_64 random(seed);
    Model model;
    randomModel(model, 16, random);
    SimNetwork serial(0.05, 100, 200);
    QVERIFY(serial.compile(model));
    QCOMPARE(serial.productIds().size(), 16);
    SimNetwork parallel(0.05, 100, 200);
    parallel.setThreadCount(threads);
    QCOMPARE(parallel.threadCount(), threads);
    QVERIFY(parallel.compile(model));
    // Both networks block the same product, so the comparison covers blocks as well as compiled
    // models. Product 1 is one of those that diffuse.
    parallel.blockDiffusion(1);
    serial.blockDiffusion(1);

    CellGrid a = randomWorm(100, 200, 16, random);
    CellGrid b = a;
    for (int s = 0; s < 10; ++s) {
        const double ra = serial.step(a);
        const double rb = parallel.step(b);
        // The return values are compared by their bytes, so a difference in the last bit or in the
        // sign of a zero fails.
        QCOMPARE(std::memcmp(&ra, &rb, sizeof ra), 0);
        QVERIFY2(sameFields(a, b), qPrintable(QStringLiteral("step %1").arg(s)));
    }
    // Changing the count between steps keeps the compiled model and blocks.
    parallel.setThreadCount(1);
    // The thread count is changed after compile() and ten steps. The networks must still agree,
    // which they would not if the change had dropped the model or the block of product 1.
    QCOMPARE(serial.step(a), parallel.step(b));
    QVERIFY(sameFields(a, b));
}

namespace {

// The step written plainly with the operator classes, one virtual call per
// operator and no cache: what exact mode must reproduce bit for bit.
class OperatorStep
{
public:
    // Turns the model into a list of operators that read conc and write rate. Sorting the used ids
    // gives the index that conc, rate, lim, deg and the grid's fields share.
    OperatorStep(const Model& model, double dt_) : dt(dt_)
    {
        QList<int> ids = model.usedProducts(4).values();
        std::sort(ids.begin(), ids.end());
        const int n = ids.size();
        // The operators keep the addresses of elements of conc and rate and of scratch. The
        // vectors get their final size here and must not be resized later, and the object must not
        // be moved.
        conc.assign(n, 0.0);
        rate.assign(n, 0.0);
        for (int i = 0; i < n; ++i) {
            const ModelProd* p = model.product(ids[i]);
            lim.push_back(p->lim);
            deg.push_back(p->deg);
            if (p->dif > 0) {
                difIndex.push_back(i);
                difCoef.push_back(p->dif);
            }
            bool first = true;
            // The first pass takes the OR links and the second the AND links, so a product's
            // minimum is formed only after its maximum, whatever order the model lists them in.
            for (int pass = 0; pass < 2; ++pass) {
                for (const ModelLink* link : model.linksTo(p->id)) {
                    if (link->isAnd != (pass == 1))
                        continue;
                    // The first link writes straight into the product's rate. Later ones write
                    // into scratch, which the operator pushed after them folds into the rate at
                    // once, so a single scratch value is enough.
                    double* out = first ? &rate[i] : &scratch;
                    const double* x = &conc[ids.indexOf(link->regulator)];
                    // The operators take the exponent without its sign. An hc of 0 goes to
                    // activation, which gives the constant 1/2 of the Hill test for positive k and
                    // finite inputs.
                    if (link->hc < 0)
                        ops.push_back(std::make_unique<SimOpHillRep>(x, out, link->dc, -link->hc));
                    else
                        ops.push_back(std::make_unique<SimOpHillAct>(x, out, link->dc, link->hc));
                    if (!first) {
                        if (link->isAnd)
                            ops.push_back(std::make_unique<SimOpAnd>(&scratch, &rate[i]));
                        else
                            ops.push_back(std::make_unique<SimOpOr>(&scratch, &rate[i]));
                    }
                    first = false;
                }
            }
            // A product without links gets the constant 1 and is therefore produced at its full
            // lim, as loneProduct() expects.
            if (first)
                ops.push_back(std::make_unique<SimOpOne>(&rate[i]));
        }
        ids_ = ids;
    }

    // Expects the id of a used product, as the index is not checked here. Only lim is cleared, so
    // decay and diffusion go on.
    void blockProduction(int id) { lim[size_t(ids_.indexOf(id))] = 0.0; }
    void blockDiffusion(int id)
    {
        // difIndex and difCoef run in parallel, so an entry has to leave both. An id that does not
        // diffuse matches nothing and leaves them as they are.
        for (size_t l = 0; l < difIndex.size(); ++l) {
            if (difIndex[l] == ids_.indexOf(id)) {
                difIndex.erase(difIndex.begin() + long(l));
                difCoef.erase(difCoef.begin() + long(l));
                return;
            }
        }
    }

    double step(CellGrid& grid)
    {
        // Cells are updated in place while the loop runs. Without these copies a cell would see
        // the new values of the neighbours at x - 1 and y - 1 but the old ones at x + 1 and y + 1.
        std::vector<Eigen::MatrixXd> snapshot;
        for (int i : difIndex)
            snapshot.push_back(grid.fields[size_t(i)]);
        const int n = int(conc.size());
        double maximum = 0.0;
        for (int y = 0; y < grid.dimY; ++y) {
            for (int x = 0; x < grid.dimX; ++x) {
                if (!grid.mask(x, y))
                    continue;
                for (int l = 0; l < n; ++l)
                    conc[l] = grid.fields[l](x, y);
                for (const auto& op : ops)
                    op->apply();
                // Before this line rate holds the combined Hill value between 0 and 1, after it
                // the net rate. With lim 1, value 0.5, concentration 0.4 and deg 0.5 that is 0.5 -
                // 0.2 = 0.3.
                for (int l = 0; l < n; ++l)
                    rate[l] = lim[l] * rate[l] - conc[l] * deg[l];
                const int nx[4] = {x - 1, x + 1, x, x};
                const int ny[4] = {y, y, y - 1, y + 1};
                for (size_t d = 0; d < difIndex.size(); ++d) {
                    const int i = difIndex[d];
                    double c = 0.0;
                    int b = 0;
                    // Only neighbours inside the grid and alive enter the sum c and the count b,
                    // so nothing flows over the edge or into dead cells.
                    for (int k = 0; k < 4; ++k) {
                        if (nx[k] < 0 || nx[k] >= grid.dimX || ny[k] < 0 || ny[k] >= grid.dimY
                            || !grid.mask(nx[k], ny[k]))
                            continue;
                        c += snapshot[d](nx[k], ny[k]);
                        ++b;
                    }
                    // If the cell and its living neighbours are all 0, the rate is left alone. A
                    // NaN sum fails the first comparison and so counts only if the cell's own
                    // value is above 0. The order of the additions is part of the bit-for-bit
                    // agreement.
                    if (c > 0 || (b > 0 && conc[i] > 0))
                        rate[i] = (c - b * conc[i]) * difCoef[d] + rate[i];
                }
                // Values are stored only after all rates of the cell are known, so each product
                // sees the others as they were before the step.
                for (int l = 0; l < n; ++l) {
                    if (rate[l] == 0.0)
                        continue;
                    double v = rate[l] * dt + conc[l];
                    if (v < 1e-20)
                        v = 0.0;
                    grid.fields[l](x, y) = v;
                    // A NaN rate fails the comparison, and the old maximum then stands in for it,
                    // so it never reaches std::max.
                    maximum = std::max(maximum, std::fabs(rate[l]) > maximum ? std::fabs(rate[l]) : maximum);
                }
            }
        }
        return maximum;
    }

private:
    double dt;
    // The position of an id in this sorted list is its index in the vectors below and in the
    // grid's fields.
    QList<int> ids_;
    std::vector<double> conc, rate, lim, deg, difCoef;
    std::vector<int> difIndex;
    double scratch = 0.0;
    std::vector<std::unique_ptr<SimOp>> ops;
};

// Sets a random quarter of grid's values to exactly 0, the state a settled
// worm has in its empty regions.
void zeroSome(CellGrid& grid, std::mt19937_64& random)
{
    for (int f = 0; f < grid.fieldCount; ++f) {
        for (Eigen::Index i = 0; i < grid.fields[f].size(); ++i) {
            // The draw covers living and dead cells alike. Exact zeros lead into the branches that
            // skip diffusion or the store.
            if (random() % 4 == 0)
                grid.fields[f].data()[i] = 0.0;
        }
    }
}

} // namespace

void TestSimNetwork::exactMatchesOperatorProgram_data()
{
    QTest::addColumn<int>("products");
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("twoWorms");
    QTest::addColumn<bool>("sharedExponents");
    QTest::addColumn<bool>("alikeLinks");
    QTest::newRow("16 products, one worm") << 16 << 1 << false << false << false;
    QTest::newRow("8 products, two worms in turn") << 8 << 1 << true << false << false;
    QTest::newRow("8 products on 3 threads") << 8 << 3 << false << false << false;
    QTest::newRow("16 products, a regulator's links sharing exponents") << 16 << 1 << false << true << false;
    QTest::newRow("8 products sharing exponents on 3 threads") << 8 << 3 << true << true << false;
    QTest::newRow("16 products whose links have twins sharing a term") << 16 << 1 << false << false << true;
    QTest::newRow("8 products with twin links on 3 threads, two worms") << 8 << 3 << true << false << true;
}

namespace {

// Every link gets a twin into another product (the same regulator, k, n and
// sense, OR or AND as it comes), and a third of them a near twin of the
// other sense: twins share one Hill term.
void addTwinLinks(Model& model, int products, std::mt19937_64& random)
{
    // The count is taken before the loop because the loop appends to the same list and would
    // otherwise never end. With 30 links it adds 30 twins and 10 near twins.
    const int links = int(model.links.size());
    for (int l = 0; l < links; ++l) {
        // The list holds pointers, so link stays valid even if an append makes the list grow.
        const ModelLink* link = model.links[l];
        model.links.append(new ModelLink(link->regulator, int(random() % products), link->dc, link->hc,
                                         random() % 2 == 0));
        if (l % 3 == 0)
            model.links.append(new ModelLink(link->regulator, int(random() % products), link->dc, -link->hc,
                                             random() % 2 == 0));
    }
}

} // namespace

void TestSimNetwork::exactMatchesOperatorProgram()
{
    // 300 steps with a cut (cells die), a block of production and of
    // diffusion, and the cut cells coming back with new values, every
    // return value and field compared bit for bit.
    QFETCH(int, products);
    QFETCH(int, threads);
    QFETCH(bool, twoWorms);
    QFETCH(bool, sharedExponents);
    QFETCH(bool, alikeLinks);
    std::mt19937_64 random(seed);
    Model model;
    randomModel(model, products, random);
    if (alikeLinks)
        addTwinLinks(model, products, random);
    if (sharedExponents) {
        // Exponents 2, 4 and 8 only, and every link doubled by one from the
        // same regulator with the same exponent and the other sign.
        const int links = int(model.links.size());
        for (int l = 0; l < links; ++l) {
            ModelLink* link = model.links[l];
            // 2 << 0, 1 or 2 gives the exponents 2, 4 and 8, and the sign of the link is kept. The
            // doubled link then has the same size of hc, the other sign and a k of its own between
            // 0.10 and 0.99.
            link->hc = (link->hc < 0 ? -1.0 : 1.0) * double(2 << (random() % 3));
            model.links.append(new ModelLink(link->regulator, link->target, 0.1 + 0.01 * double(random() % 90), -link->hc,
                                             random() % 2 == 0));
        }
    }
    SimNetwork network(0.05, 30, 40);
    network.setThreadCount(threads);
    QVERIFY(network.compile(model));
    QVERIFY(!network.fastMode());
    // Confirms that randomModel() left no product unused, since the loops below index fields by
    // product id.
    QCOMPARE(network.productIds().size(), products);
    OperatorStep plainA(model, 0.05);
    OperatorStep plainB(model, 0.05);

    CellGrid a = randomWorm(30, 40, products, random);
    zeroSome(a, random);
    CellGrid b = randomWorm(30, 40, products, random);
    // The operator program steps copies of its own, so an error in one step carries on and cannot
    // be hidden by the other side.
    CellGrid plainWormA = a;
    CellGrid plainWormB = b;
    for (int s = 0; s < 300; ++s) {
        if (s == 80) { // the cut: the left third dies
            // The rows of the mask matrix are the x direction, so topRows(10) is x < 10, a third
            // of the 30 cells across.
            for (CellGrid* grid : {&a, &b, &plainWormA, &plainWormB})
                grid->mask.topRows(10).setZero();
        }
        if (s == 120) {
            network.blockProduction(2);
            network.blockDiffusion(1);
            for (OperatorStep* plain : {&plainA, &plainB}) {
                plain->blockProduction(2);
                plain->blockDiffusion(1);
            }
        }
        if (s == 160) { // the cut part comes back, holding other values
            CellGrid fresh = randomWorm(30, 40, products, random);
            zeroSome(fresh, random);
            for (CellGrid* grid : {&a, &plainWormA}) {
                // The whole strip comes alive, including corners that lay outside the ellipse
                // before. Only the first worm returns; the second stays cut until the end.
                grid->mask.topRows(10).setOnes();
                for (int f = 0; f < products; ++f)
                    grid->fields[f].topRows(10) = fresh.fields[f].topRows(10);
            }
        }
        const double got = network.step(a);
        const double want = plainA.step(plainWormA);
        QVERIFY2(std::memcmp(&got, &want, sizeof got) == 0 && sameFields(a, plainWormA),
                 qPrintable(QStringLiteral("step %1").arg(s)));
        // Stepping another worm between two steps of the first means that values the network kept
        // for one must not be used for the other.
        if (twoWorms) {
            const double gotB = network.step(b);
            const double wantB = plainB.step(plainWormB);
            QVERIFY2(std::memcmp(&gotB, &wantB, sizeof gotB) == 0 && sameFields(b, plainWormB),
                     qPrintable(QStringLiteral("second worm, step %1").arg(s)));
        }
    }
}

void TestSimNetwork::fastModeWithinBound_data()
{
    QTest::addColumn<int>("products");
    QTest::addColumn<bool>("shared");
    QTest::addColumn<bool>("alikeLinks");
    QTest::newRow("8 products") << 8 << false << false;
    QTest::newRow("16 products") << 16 << false << false;
    QTest::newRow("one regulator in every product") << 8 << true << false;
    QTest::newRow("16 products whose links have twins sharing a term") << 16 << false << true;
}

void TestSimNetwork::fastModeWithinBound()
{
    // 1000 steps in fast mode stay within 1e-9 relative (of the field's
    // largest value) of exact mode, and give the same bits on 1, 3 and 8
    // threads.
    QFETCH(int, products);
    QFETCH(bool, shared);
    QFETCH(bool, alikeLinks);
    std::mt19937_64 random(seed);
    Model model;
    randomModel(model, products, random);
    if (alikeLinks)
        addTwinLinks(model, products, random);
    if (shared) { // one log of product 5 serves a term of every product
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        // Product 5 regulates each target with exponent 3 or 2.5, activating the odd ones and
        // repressing the even ones. The model needs at least six products for this.
        for (int target = 0; target < products; ++target)
            model.links.append(new ModelLink(5, target, 0.1 + 0.9 * unit(random), target % 2 ? 3.0 : -2.5, target % 3 == 0));
    }
    const CellGrid start = randomWorm(24, 36, products, random);
    SimNetwork exact(0.05, 24, 36);
    QVERIFY(exact.compile(model));
    CellGrid exactWorm = start;
    CellGrid exactAt100;
    for (int s = 0; s < 1000; ++s) {
        // Taken before step number 100 runs, so it is the state after exactly 100 steps, which the
        // shorter runs below are measured against.
        if (s == 100)
            exactAt100 = exactWorm;
        exact.step(exactWorm);
    }

    // The best kernel this processor runs, and for 100 steps on 1 and 3
    // threads every other one (the plainest runs on any x86-64).
    const std::vector<const char*> kernels = internal::vectorKernels();
    for (const char* kernel : kernels) {
        QVERIFY(internal::pinKernel(kernel));
        // The list starts with the best kernel. It gets the full 1000 steps and 8 threads; the
        // others get 100 steps on 1 and 3 threads to save time.
        const bool best = kernel == kernels.front();
        const int steps = best ? 1000 : 100;
        const CellGrid& reference = best ? exactWorm : exactAt100;
        CellGrid first;
        for (int threads : {1, 3, 8}) {
            if (threads == 8 && !best)
                break;
            SimNetwork fast(0.05, 24, 36);
            fast.setThreadCount(threads);
            fast.setFastMode(true);
            QVERIFY(fast.compile(model));
            QVERIFY(fast.fastMode());
            CellGrid worm = start;
            for (int s = 0; s < steps; ++s)
                fast.step(worm);
            // The run on one thread has to come first: it is measured against exact mode and then
            // kept, and the threaded runs need only match it bit for bit.
            if (threads == 1) {
                first = worm;
                for (int f = 0; f < products; ++f) {
                    // The error is measured against the largest value of the field, so a tiny
                    // value beside a large one may be off by more in relation to itself.
                    const double scale = reference.fields[f].cwiseAbs().maxCoeff();
                    const double difference = (worm.fields[f] - reference.fields[f]).cwiseAbs().maxCoeff();
                    QVERIFY2(difference <= 1e-9 * scale, qPrintable(QStringLiteral("%1, field %2: %3 of %4")
                                                                        .arg(kernel).arg(f).arg(difference).arg(scale)));
                }
            } else {
                QVERIFY2(sameFields(worm, first), qPrintable(QStringLiteral("%1, %2 threads").arg(kernel).arg(threads)));
            }
        }
    }
    QVERIFY(internal::pinKernel(nullptr));
}

void TestSimNetwork::fastModeSpecialArguments()
{
    // Regulator values that the vectorised form does not cover (-0, negative,
    // subnormal, huge, infinite, NaN, in living and dead cells) give exact
    // mode's results: the same NaNs, infinities and zeros, the rest within
    // 1e-12 relative after one step.
    std::mt19937_64 random(seed);
    Model model;
    randomModel(model, 8, random);
    // Neither 21 nor 17 is a multiple of 2, 4 or 8, so whole rows do not divide evenly into
    // vectors of these widths.
    CellGrid start = randomWorm(21, 17, 8, random);
    zeroSome(start, random);
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[] = {-0.0, -1.5, 4e-320, 1e200, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 0.0};
    for (int f = 0; f < 8; ++f) {
        for (Eigen::Index i = 0; i < start.fields[f].size(); ++i) {
            // About one value in five becomes special. Zeros are among them, and -0.0 stands apart
            // from 0.0 because the two have different bits.
            if (random() % 5 == 0)
                start.fields[f].data()[i] = specials[random() % 8];
        }
    }
    SimNetwork exact(0.05, 21, 17);
    SimNetwork fast(0.05, 21, 17);
    fast.setFastMode(true);
    QVERIFY(exact.compile(model) && fast.compile(model));
    CellGrid exactWorm = start;
    CellGrid fastWorm = start;
    // NaNs agree whatever their bits, zeros and infinities must match in sign, and other numbers
    // may differ by 1e-12 of the wanted one. The NaN test comes first because isfinite() is false
    // for NaN too.
    const auto same = [](double got, double want) {
        if (std::isnan(want))
            return bool(std::isnan(got));
        if (!std::isfinite(want) || want == 0.0)
            return std::memcmp(&got, &want, sizeof got) == 0;
        return std::fabs(got - want) <= 1e-12 * std::fabs(want);
    };
    const double exactChange = exact.step(exactWorm);
    const double fastChange = fast.step(fastWorm);
    QVERIFY2(same(fastChange, exactChange), qPrintable(QStringLiteral("%1 against %2").arg(fastChange).arg(exactChange)));
    for (int f = 0; f < 8; ++f) {
        for (Eigen::Index i = 0; i < start.fields[f].size(); ++i) {
            const double want = exactWorm.fields[f].data()[i];
            const double got = fastWorm.fields[f].data()[i];
            QVERIFY2(same(got, want), qPrintable(QStringLiteral("field %1, cell %2: %3 against %4").arg(f).arg(i).arg(got).arg(want)));
        }
    }
}

void TestSimNetwork::fastCacheInvisible()
{
    // Fast mode's kept Hill values never show: a network that steps two worms
    // in turn through a cut and the cut cells' return gives the bits of a
    // freshly compiled network (an empty cache) at every step.
    std::mt19937_64 random(seed);
    Model model;
    randomModel(model, 8, random);
    SimNetwork warm(0.05, 30, 40);
    warm.setFastMode(true);
    // The warm network runs on three threads and the fresh ones set no thread count, so the thread
    // split is held to the same bits as the cache.
    warm.setThreadCount(3);
    QVERIFY(warm.compile(model));
    CellGrid worms[2] = {randomWorm(30, 40, 8, random), randomWorm(30, 40, 8, random)};
    zeroSome(worms[0], random);
    CellGrid cold[2] = {worms[0], worms[1]};
    for (int s = 0; s < 150; ++s) {
        if (s == 40) {
            for (CellGrid* grid : {&worms[0], &cold[0]})
                grid->mask.topRows(10).setZero();
        }
        if (s == 90) { // back with the values they had when cut, then new ones
            for (CellGrid* grid : {&worms[0], &cold[0]})
                grid->mask.topRows(10).setOnes();
        }
        if (s == 120) {
            // The concentrations change from outside between two steps while the mask stays as it
            // is, so kept values must follow the concentrations and not just the mask.
            for (CellGrid* grid : {&worms[0], &cold[0]})
                grid->fields[3].topRows(10).setConstant(0.25);
        }
        for (int w = 0; w < 2; ++w) {
            // Built anew for each step, so it cannot hold anything from an earlier one. Its worm
            // continues from the last step, as the warm network's does.
            SimNetwork fresh(0.05, 30, 40);
            fresh.setFastMode(true);
            QVERIFY(fresh.compile(model));
            const double got = warm.step(worms[w]);
            const double want = fresh.step(cold[w]);
            QVERIFY2(std::memcmp(&got, &want, sizeof got) == 0 && sameFields(worms[w], cold[w]),
                     qPrintable(QStringLiteral("worm %1, step %2").arg(w).arg(s)));
        }
    }
}

void TestSimNetwork::fastModeOfHugeNetworkIsExact()
{
    // 1100 products on 1000 x 2 cells pass the row buffers' size: fast mode
    // then steps as exact mode does, bit for bit.
    std::mt19937_64 random(seed);
    Model model;
    randomModel(model, 1100, random);
    SimNetwork exact(0.05, 1000, 2);
    SimNetwork fast(0.05, 1000, 2);
    fast.setFastMode(true);
    QVERIFY(exact.compile(model) && fast.compile(model));
    CellGrid exactWorm = randomWorm(1000, 2, 1100, random);
    // With all 2000 cells alive the rows are full, and 1100 products make 2.2 million values,
    // still well below the limit of 2^25.
    exactWorm.mask.setOnes();
    CellGrid fastWorm = exactWorm;
    for (int s = 0; s < 2; ++s) {
        const double want = exact.step(exactWorm);
        const double got = fast.step(fastWorm);
        QVERIFY(std::memcmp(&got, &want, sizeof got) == 0 && sameFields(fastWorm, exactWorm));
    }
}

void TestSimNetwork::largeNetworkWithoutCache()
{
    // 40 products on 200 x 220 cells pass the cache's size: every term is
    // computed at every step, still bit-identical to the operator program,
    // and fast mode the same on 1 and 3 threads.
    std::mt19937_64 random(seed);
    Model model;
    randomModel(model, 40, random);
    SimNetwork network(0.05, 200, 220);
    QVERIFY(network.compile(model));
    // The network holds 40 * 200 * 220 = 1.76 million concentrations. The operator program keeps
    // nothing between cells and so serves as the reference at this size too.
    OperatorStep plain(model, 0.05);
    CellGrid worm = randomWorm(200, 220, 40, random);
    zeroSome(worm, random);
    CellGrid plainWorm = worm;
    // Steps overwrite the worm, so the start is kept here for the fast runs that follow.
    const CellGrid start = worm;
    for (int s = 0; s < 3; ++s) {
        const double got = network.step(worm);
        const double want = plain.step(plainWorm);
        QVERIFY2(std::memcmp(&got, &want, sizeof got) == 0 && sameFields(worm, plainWorm),
                 qPrintable(QStringLiteral("step %1").arg(s)));
    }
    CellGrid fastWorms[2] = {start, start};
    for (int k = 0; k < 2; ++k) {
        SimNetwork fast(0.05, 200, 220);
        fast.setFastMode(true);
        fast.setThreadCount(k == 0 ? 1 : 3);
        QVERIFY(fast.compile(model));
        for (int s = 0; s < 3; ++s)
            fast.step(fastWorms[k]);
    }
    QVERIFY(sameFields(fastWorms[0], fastWorms[1]));
    for (int f = 0; f < 40; ++f) {
        const double scale = worm.fields[f].cwiseAbs().maxCoeff();
        // After the loop above, worm is the exact result of three steps, the same number the fast
        // worms take. So few steps allow a bound of 1e-12 instead of the 1e-9 used for 1000 steps.
        QVERIFY((fastWorms[0].fields[f] - worm.fields[f]).cwiseAbs().maxCoeff() <= 1e-12 * scale);
    }
}

void TestSimNetwork::threadsFollowMaskAndCount_data()
{
    QTest::addColumn<bool>("fast");
    QTest::newRow("exact mode") << false;
    QTest::newRow("fast mode") << true;
}

void TestSimNetwork::threadsFollowMaskAndCount()
{
    // The rows each thread keeps follow a mask that changes between steps
    // and a count that goes down and up again: still bit-identical.
    QFETCH(bool, fast);
    SimNetwork serial(0.05, 60, 90);
    SimNetwork parallel(0.05, 60, 90);
    std::mt19937_64 random(seed);
    Model model;
    randomModel(model, 8, random);
    for (SimNetwork* network : {&serial, &parallel}) {
        network->setFastMode(fast);
        QVERIFY(network->compile(model));
    }
    CellGrid a = randomWorm(60, 90, 8, random);
    zeroSome(a, random);
    CellGrid b = a;
    // The counts stay, fall, rise and fall again, and the mask changes at steps 2 and 6, once
    // together with the count falling from 8 to 3 and once as it rises from 5 to 8.
    const int counts[] = {8, 8, 3, 3, 1, 5, 8, 2};
    for (int s = 0; s < 8; ++s) {
        parallel.setThreadCount(counts[s]);
        if (s == 2 || s == 6) {
            // A cut: the upper rows die, then some cells come back.
            for (Eigen::Index i = 0; i < a.mask.size(); ++i) {
                // At step 2 the entries from 1800 on, two thirds of the 5400, die. At step 6 about
                // one entry in three is set alive, whether it was dead or not.
                if (s == 2 ? i >= a.mask.size() / 3 : random() % 3 == 0)
                    a.mask.data()[i] = s == 2 ? 0 : 1;
            }
            // The mask is copied and not drawn a second time, as new random numbers would give the
            // two worms different shapes.
            b.mask = a.mask;
        }
        const double ra = serial.step(a);
        const double rb = parallel.step(b);
        QVERIFY2(std::memcmp(&ra, &rb, sizeof ra) == 0 && sameFields(a, b),
                 qPrintable(QStringLiteral("step %1 on %2 threads").arg(s).arg(counts[s])));
    }
}

void TestSimNetwork::cachesLentBetweenNetworks_data()
{
    QTest::addColumn<bool>("fast");
    QTest::addColumn<bool>("inTurn"); // one step of each in turn, or whole runs one after another
    QTest::addColumn<bool>("concurrent"); // each network on a thread of its own
    QTest::newRow("exact, in turn") << false << true << false;
    QTest::newRow("exact, runs one after another") << false << false << false;
    QTest::newRow("exact, on threads at once") << false << false << true;
    QTest::newRow("fast, in turn") << true << true << false;
    QTest::newRow("fast, runs one after another") << true << false << false;
    QTest::newRow("fast, on threads at once") << true << false << true;
}

void TestSimNetwork::cachesLentBetweenNetworks()
{
    // Networks of two models, one recompiled between rounds, share the
    // pool's caches; each worm ends exactly as when its network steps alone.
    QFETCH(bool, fast);
    QFETCH(bool, inTurn);
    QFETCH(bool, concurrent);
    std::mt19937_64 random(seed);
    Model models[2];
    randomModel(models[0], 8, random);
    randomModel(models[1], 8, random);
    constexpr int count = 4;
    constexpr int steps = 4;
    std::vector<CellGrid> start;
    for (int k = 0; k < count; ++k) {
        start.push_back(randomWorm(30, 40, 8, random));
        zeroSome(start.back(), random);
    }
    // Round 0 compiles network k from model k % 2, round 1 network 0 from
    // the other model; the reference steps each worm alone, from scratch.
    auto modelOf = [&models](int round, int k) -> const Model& { return models[(k + (round == 1 && k == 0)) % 2]; };
    // The wanted worms come from a network made for one worm alone, so it serves no other worm
    // between its steps.
    std::vector<CellGrid> want[2];
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < count; ++k) {
            SimNetwork alone(0.05, 30, 40);
            alone.setFastMode(fast);
            QVERIFY(alone.compile(modelOf(round, k)));
            CellGrid worm = start[size_t(k)];
            for (int s = 0; s < steps; ++s)
                alone.step(worm);
            want[round].push_back(worm);
        }
    }
    std::vector<std::unique_ptr<SimNetwork>> networks;
    for (int k = 0; k < count; ++k) {
        networks.push_back(std::make_unique<SimNetwork>(0.05, 30, 40));
        networks.back()->setFastMode(fast);
    }
    for (int round = 0; round < 2; ++round) {
        // Each round begins again from the same starting worms, so the results can be compared
        // with those worked out for that round.
        std::vector<CellGrid> worms = start;
        for (int k = 0; k < count; ++k) {
            // In round 1 only network 0 is compiled again, which changes the models from 0, 1, 0,
            // 1 to 1, 1, 0, 1. The other three go on with what they compiled in round 0.
            if (round == 0 || k == 0)
                QVERIFY(networks[size_t(k)]->compile(modelOf(round, k)));
        }
        if (concurrent) {
            std::vector<std::thread> threads;
            for (int k = 0; k < count; ++k) {
                // k is captured by value because the loop changes it while the thread runs. Each
                // thread uses only its own network and worm, so what they share lies inside the
                // networks.
                threads.emplace_back([&, k] {
                    for (int s = 0; s < steps; ++s)
                        networks[size_t(k)]->step(worms[size_t(k)]);
                });
            }
            // The threads have to finish before the worms are read below, and a std::thread
            // destroyed while still joinable would end the program.
            for (std::thread& thread : threads)
                thread.join();
        } else if (inTurn) {
            // The networks alternate at each step, so a cache that passes from one to the next
            // would hold another network's values.
            for (int s = 0; s < steps; ++s) {
                for (int k = 0; k < count; ++k)
                    networks[size_t(k)]->step(worms[size_t(k)]);
            }
        } else {
            for (int k = 0; k < count; ++k) {
                for (int s = 0; s < steps; ++s)
                    networks[size_t(k)]->step(worms[size_t(k)]);
            }
        }
        for (int k = 0; k < count; ++k)
            QVERIFY2(sameFields(worms[size_t(k)], want[round][size_t(k)]),
                     qPrintable(QStringLiteral("round %1, network %2").arg(round).arg(k)));
    }
}

void TestSimNetwork::cachesOnlyWhileStepping()
{
    // Twelve networks that run one after another on one thread, as a
    // search's lane runs its experiments, hold one cache between them.
    std::mt19937_64 random(seed);
    Model model;
    randomModel(model, 8, random);
    std::vector<std::unique_ptr<SimNetwork>> networks;
    for (int k = 0; k < 12; ++k) {
        networks.push_back(std::make_unique<SimNetwork>(0.05, 30, 40));
        QVERIFY(networks.back()->compile(model));
    }
    // Networks of other tests may have left caches: count what these add.
    const int before = SimNetwork::cacheCount();
    CellGrid worm = randomWorm(30, 40, 8, random);
    for (const std::unique_ptr<SimNetwork>& network : networks) {
        for (int s = 0; s < 3; ++s)
            network->step(worm);
    }
    // At most one and not exactly one, because a cache left by an earlier test may serve these
    // networks and then none is added. The networks are still alive here, so it is not their
    // destruction that keeps the count low.
    QVERIFY2(SimNetwork::cacheCount() - before <= 1, qPrintable(QString::number(SimNetwork::cacheCount() - before)));
}

void TestSimNetwork::cacheHoldsWhatTheWormNeeds_data()
{
    QTest::addColumn<bool>("fast");
    QTest::addColumn<int>("threads");
    QTest::newRow("exact mode: a place per living cell") << false << 1;
    QTest::newRow("exact mode on 3 threads: snapshots of the living rows") << false << 3;
    QTest::newRow("fast mode: a place per cell of a row's span") << true << 1;
    QTest::newRow("fast mode on 3 threads: snapshots of the living rows") << true << 3;
}

void TestSimNetwork::cacheHoldsWhatTheWormNeeds()
{
    // A network's cache holds a value per product and per distinct Hill
    // term (twin links share one) for the living cells only (fast mode: the
    // cells of each row's vectors), follows a cut that kills half the cells,
    // and a threaded step's snapshots take the rows with a living cell
    // until the network steps on one thread again.
    QFETCH(bool, fast);
    QFETCH(int, threads);
    std::mt19937_64 random(seed);
    Model model;
    randomModel(model, 8, random);
    addTwinLinks(model, 8, random);
    SimNetwork network(0.05, 30, 40);
    network.setFastMode(fast);
    network.setThreadCount(threads);
    QVERIFY(network.compile(model));
    const QList<int> used = network.productIds();
    // The key is the regulator, the exponent, k^n and the sense. A twin into another product adds
    // nothing to the set, while the near twin of the other sense adds an entry.
    std::set<std::tuple<int, double, double, bool>> distinct;
    int diffusing = 0;
    for (const ModelProd* p : model.products)
        diffusing += used.contains(p->id) && p->dif > 0;
    for (const ModelLink* link : model.links) {
        const double n = std::fabs(link->hc);
        if (used.contains(link->target))
            distinct.insert(std::make_tuple(link->regulator, n, std::pow(link->dc, n), link->hc < 0));
    }
    // Makes sure that the model really has links that share a term; without them the byte counts
    // below would not test the sharing.
    QVERIFY(distinct.size() < size_t(model.links.size()));
    // Bytes for one cell. With 8 products and, say, 20 distinct terms this is 8 * 28 = 224.
    const qint64 perPlace = qint64(sizeof(double)) * (used.size() + qint64(distinct.size()));

    CellGrid worm = randomWorm(30, 40, 8, random);
    qint64 cache = 0;
    for (int cut = 0; cut < 2; ++cut) {
        if (cut == 1)
            worm.mask.topRows(15).setZero(); // cells x < 15 of every row
        network.step(worm);
        network.step(worm);
        qint64 living = 0;
        qint64 spans = 0; // a row's cells from its first living one to its last
        qint64 livingRows = 0;
        qint64 rowsWithCells = 0;
        for (int y = 0; y < 40; ++y) {
            // Start values outside the row: an empty row leaves last at -1 and is skipped below,
            // and the first living cell always lowers first.
            int first = 30;
            int last = -1;
            for (int x = 0; x < 30; ++x) {
                if (worm.mask(x, y)) {
                    ++living;
                    first = std::min(first, x);
                    last = x;
                }
            }
            if (last >= 0) {
                spans += last - first + 1;
                ++rowsWithCells;
                // Becomes one more than the last row with a living cell. Subtracting firstRow
                // below gives the rows from the first to the last, including an empty one between
                // them.
                livingRows = y + 1;
            }
        }
        int firstRow = 0;
        while (firstRow < 40 && !worm.mask.col(firstRow).any())
            ++firstRow;
        livingRows -= firstRow;
        // Snapshots are counted only with several threads and take whole rows: each diffusing
        // product has 30 values for each of these rows, dead cells included.
        const qint64 snapshots = threads > 1 ? qint64(sizeof(double)) * diffusing * livingRows * 30 : 0;
        const qint64 bytes = network.cacheBytes();
        const QString what = QStringLiteral("cut %1: %2 bytes for %3 living cells (%4 per place, %5 in snapshots)")
                                 .arg(cut)
                                 .arg(bytes)
                                 .arg(living)
                                 .arg(perPlace)
                                 .arg(snapshots);
        if (fast) {
            // At most lanes - 1 cells more per row than its span.
            const qint64 most = (spans + rowsWithCells * (internal::fastRowLanes() - 1)) * perPlace + snapshots;
            QVERIFY2(bytes >= living * perPlace + snapshots && bytes <= most, qPrintable(what));
        } else {
            QVERIFY2(bytes == living * perPlace + snapshots, qPrintable(what));
        }
        // Leaves the bytes of the cache proper, as measured after the cut, for the comparison on
        // one thread.
        cache = bytes - snapshots;
    }
    // The snapshots have to be gone as soon as the count is 1, before another step, and the step
    // that follows must not bring them back.
    network.setThreadCount(1);
    QCOMPARE(network.cacheBytes(), cache);
    network.step(worm);
    QCOMPARE(network.cacheBytes(), cache);
}

void TestSimNetwork::vectorPowKernels()
{
    // Every kernel this processor runs (the plainest runs on any x86-64)
    // stays within its bound of pow() and log() over the arguments a network
    // sees; the special arguments give pow()'s own results.
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> x, n;
    for (int i = 0; i < 4001; ++i) { // an odd count exercises the tails
        // The bases run from 1e-8 to 100, evenly spread on a logarithmic scale, and the exponents
        // from 0 to 5.
        x.push_back(std::pow(10.0, -8.0 + 10.0 * unit(random)));
        n.push_back(5.0 * unit(random));
    }
    constexpr double ulp = 2.220446049250313e-16;
    const std::vector<const char*> kernels = internal::vectorKernels();
    QVERIFY(!kernels.empty());
    for (const char* kernel : kernels) {
        QVERIFY(internal::pinKernel(kernel));
        // Compares the names as text, since the two pointers need not be the same.
        QCOMPARE(QByteArray(internal::vectorKernel()), QByteArray(kernel));
        std::vector<double> powers(x.size()), logs(x.size());
        internal::vectorPow(x.data(), n.data(), powers.data(), int(x.size()));
        internal::vectorLog(x.data(), logs.data(), int(x.size()));
        for (size_t i = 0; i < x.size(); ++i) {
            const double exact = std::pow(x[i], n[i]);
            // (2 + 4 |n log x|) ULP, with a margin of two.
            const double bound = 2.0 * (2.0 + 4.0 * std::fabs(n[i] * std::log(x[i]))) * ulp;
            QVERIFY2(std::fabs(powers[i] - exact) <= bound * exact,
                     qPrintable(QStringLiteral("%1: %2^%3").arg(kernel).arg(x[i]).arg(n[i])));
            // Log within 4 ULP of its value, as an absolute bound near x = 1.
            const double log = std::log(x[i]);
            // Near x = 1 the logarithm goes to 0 and a relative bound would shrink with it. The
            // 1.0 keeps the allowance at no less than 4 ULP of 1.
            QVERIFY2(std::fabs(logs[i] - log) <= 4.0 * ulp * std::max(std::fabs(log), 1.0),
                     qPrintable(QStringLiteral("%1: log %2").arg(kernel).arg(x[i])));
        }
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const std::vector<double> specialX = {0.0, -0.0, -2.0, -2.0, inf, nan, 1.0, 3.0, 1e200, 1e-200};
        // Pairs with the list above by position. Examples are pow(-0.0, 3) = -0.0, pow(-2, 0.5) =
        // NaN, pow(1, NaN) = 1, pow(3, 0) = 1, pow(1e200, 4) = infinity and pow(1e-200, 4) = 0.
        const std::vector<double> specialN = {2.5, 3.0, 2.0, 0.5, 2.0, 2.0, nan, 0.0, 4.0, 4.0};
        std::vector<double> y(specialX.size());
        internal::vectorPow(specialX.data(), specialN.data(), y.data(), int(y.size()));
        for (size_t i = 0; i < y.size(); ++i) {
            const double exact = std::pow(specialX[i], specialN[i]);
            // Bits must match, the sign of a zero included, except that any NaN is accepted for a
            // NaN.
            QVERIFY2(std::memcmp(&y[i], &exact, sizeof exact) == 0 || (std::isnan(y[i]) && std::isnan(exact)),
                     qPrintable(QStringLiteral("%1: %2^%3 gave %4").arg(kernel).arg(specialX[i]).arg(specialN[i]).arg(y[i])));
        }
    }
    // Null lifts the pin and the choice returns to the first kernel of the list. An unknown name
    // is refused with false.
    QVERIFY(internal::pinKernel(nullptr));
    QCOMPARE(QByteArray(internal::vectorKernel()), QByteArray(kernels.front()));
    QVERIFY(!internal::pinKernel("no such kernel"));
}

void TestSimNetwork::stepAllocatesNothing()
{
    std::mt19937_64 random(seed);
    Model model;
    randomModel(model, 8, random);
    for (int run = 0; run < 4; ++run) {
        // The four runs cover 1 and 4 threads, first in exact and then in fast mode.
        const int threads = run % 2 ? 4 : 1;
        SimNetwork network(0.05, 40, 80);
        network.setThreadCount(threads);
        network.setFastMode(run >= 2);
        QVERIFY(network.compile(model));
        CellGrid grid = randomWorm(40, 80, 8, random);
        const long first = allocations.load();
        // The first step may allocate and is left out of the measurement. Only the steps after it,
        // with the same mask and thread count, have to do without.
        network.step(grid); // sizes the snapshots
#ifdef VERMALIA_COUNT_MALLOC
        // Without this check a counter that missed Eigen's calls would let the test pass for the
        // wrong reason.
        QVERIFY(allocations.load() > first); // the counter sees Eigen's allocations
#else
        Q_UNUSED(first)
#endif
        const long before = allocations.load();
        for (int s = 0; s < 5; ++s)
            network.step(grid);
        // The counter is read before QCOMPARE does its own work, so allocations made for reporting
        // are not counted.
        QCOMPARE(allocations.load() - before, 0L);
    }
}

// Creates a QCoreApplication and no GUI, so the test also runs without a display.
QTEST_GUILESS_MAIN(TestSimNetwork)
#include "tst_simnetwork.moc"
