#pragma once

// One row of SimNetwork's fast-mode step, vectorised across the row's cells
// and compiled for every SIMD target (the kernel chosen as for SimdPow.h).
// The program and the fields are read-only while rows run; each call writes
// only its row's fields and its own buffers, so rows may run on any threads.

namespace Vermalia {
namespace internal {

// The compiled network as flat arrays (see SimNetwork's program).
struct FastProgram
{
    int dimX = 0;
    int dimY = 0;
    int products = 0;
    int terms = 0; // the distinct Hill terms, those computed
    double dt = 0.0;
    const double* lim = nullptr;
    const double* deg = nullptr;
    const int* termBegin = nullptr;
    const int* orEnd = nullptr;
    const int* termEnd = nullptr;
    const int* linkTerm = nullptr; // the term of each combined link
    int difCount = 0;
    const int* difIndex = nullptr;
    const double* difCoef = nullptr;
    // Per term.
    const int* regulator = nullptr;
    const unsigned char* repress = nullptr;
    const unsigned char* viaPow = nullptr;
    const double* n = nullptr;
    const double* kn = nullptr;
    const double* atZero = nullptr;
    const double* slope = nullptr;
    const double* offset = nullptr;
    // The terms in the order they are computed, each regulator's terms of
    // one exponent together; sharesPower[k]: order[k] has the regulator and
    // the exponent of order[k - 1] (neither viaPow).
    const int* order = nullptr;
    const unsigned char* sharesPower = nullptr;
};

// A thread's buffers for rows of dimX cells (fastRowStride() values per row
// of a product or term), and the cache shared by all threads (each row
// belongs to one): lastX holds, per product, the regulator values from which
// hillCache's values of its terms were computed, for the cells that
// fastRowSpan() gives each row: cachePlaces values per product, then per
// term, row y's from place cacheRow[y] on (all +0 and atZero at the start).
// Without a cache (lastX null) the Hill values of a row go to hills.
struct FastRowBuffers
{
    double* conc = nullptr;  // products rows
    double* logs = nullptr;  // products rows
    double* hills = nullptr; // terms rows
    double* rates = nullptr; // products rows
    double* masks = nullptr; // 5 rows: living, left, right, down, up
    double* powers = nullptr; // 1 row
    unsigned char* fresh = nullptr; // products rows
    double* lastX = nullptr;
    double* hillCache = nullptr;
    const long long* cacheRow = nullptr; // dimY entries
    long long cachePlaces = 0;
};
int fastRowStride(int dimX);
// The lanes of the kernel that fastRow() runs on this processor now.
int fastRowLanes();
// The cells [begin, end) of a row that fastRow() steps with vectors of lanes
// cells: the fewest vectors that cover its living cells, from the first one
// on, unless that passes the row's last whole vector (begin == end when none
// lives). Each cell's values depend on its own arguments only, so the cells
// a vector groups do not change them.
void fastRowSpan(const unsigned char* maskRow, int dimX, int lanes, int* begin, int* end);
// The doubles a thread's FastRowBuffers need in all (without the cache).
long long fastRowBufferSize(int dimX, int products, int terms);

// Steps row y of the worm: the same arithmetic as the exact step, with x^n
// taken as exp(n log x) from vectorised log and exp, once for the terms of a
// regulator that share its exponent; a +0 argument gives atZero, and arguments
// outside that form's range (x not positive and finite, x^n or x^n / k^n
// beyond e^+-700, viaPow terms) take the exact formula. A Hill value depends on the
// bits of its argument only, so a whole vector of cells whose arguments are
// unchanged keeps its cached values and the result equals that of a step
// without the cache. diffusionRows holds, for each diffusing product k, the
// rows y - 1, y and y + 1 of its values before the step at 3k, 3k + 1 and
// 3k + 2 (null beyond the grid, and may be null for a row without a living
// cell, which is never read). Returns the row's largest absolute rate of
// change of a living cell (0 if none).
double fastRow(const FastProgram& program, double* const* fields, const double* const* diffusionRows,
               const unsigned char* mask, int y, const FastRowBuffers& buffers);

} // namespace internal
} // namespace Vermalia
