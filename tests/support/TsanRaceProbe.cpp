// A deliberately racy helper for the ThreadSanitizer build: two threads add
// to one plain int, either directly, through a QtCore call, or (as a control)
// under a mutex. tst_ThreadSanitizer runs it to prove that the suppressions
// of the test set-up still let a race in this project's code be reported.

#include <QMetaObject>
#include <QObject>

#include <cstring>
#include <mutex>
#include <thread>

namespace {

int counter = 0;
std::mutex counterMutex;

// Not inlined, so the report names it.
__attribute__((noinline)) void raceProbeBump()
{
    for (int i = 0; i < 1000; ++i)
        counter = counter + 1;
}

void lockedBump()
{
    std::lock_guard<std::mutex> lock(counterMutex);
    raceProbeBump();
}

// The racy code runs below a frame of QtCore, as code called by Qt does.
void bumpThroughQt()
{
    QObject context;
    QMetaObject::invokeMethod(&context, [] { raceProbeBump(); }, Qt::DirectConnection);
}

} // namespace

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    void (*bump)() = nullptr;
    if (std::strcmp(mode, "plain") == 0)
        bump = raceProbeBump;
    else if (std::strcmp(mode, "through-qt") == 0)
        bump = bumpThroughQt;
    else if (std::strcmp(mode, "locked") == 0)
        bump = lockedBump;
    else
        return 2;
    std::thread a(bump);
    std::thread b(bump);
    a.join();
    b.join();
    return counter > 0 ? 0 : 1;
}
