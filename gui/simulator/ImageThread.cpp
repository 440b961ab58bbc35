/*
 * Draws the displayed worm into an image on a thread that sleeps between pictures. A controlling
 * thread calls start(), wake() for each further picture and stop(); two flags under the mutex
 * carry these requests to run(). The loop draws and reports while holding the mutex, so a reader
 * that locks it finds a finished picture.
 */
#include "gui/simulator/ImageThread.h"

#include "gui/simulator/SimulatorThread.h"
#include "sim/Simulator.h"
#include "sim/Worm.h"
#include "sim/WormImages.h"
#include "model/ProductColours.h"

#include <QRgb>

#include <algorithm>
#include <cmath>

namespace Vermalia {


ImageThread::ImageThread(Simulator* shown, SimulatorThread* owner, QImage::Format format)
    : simulator(shown), parent(owner)
{
    if (simulator)
        gridSize_ = QSize(simulator->dimX(), simulator->dimY());
    image_ = QImage(gridSize_.expandedTo(QSize(0, 0)), format);
    image_.fill(0);
}

ImageThread::~ImageThread()
{
    stop();
}

void ImageThread::start()
{
    if (thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A flag left set by an earlier stop() would end the restarted thread after its first
        // drawing.
        stopRequested = false;
        wakeRequested = false;
    }
    thread = std::thread([this] { run(); });
}

void ImageThread::wake()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        wakeRequested = true;
    }
    wakeCondition.notify_one();
}

void ImageThread::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopRequested = true;
    }
    wakeCondition.notify_one();
    if (thread.joinable())
        thread.join();
}

void ImageThread::drawLocked()
{
    std::lock_guard<std::mutex> lock(mutex);
    draw();
}

void ImageThread::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        draw();
        if (parent)
            parent->reportImageDone();
        // Waiting releases the mutex. The flags are tested before sleeping, so a wake() that came
        // earlier still counts; several before one drawing merge into one.
        wakeCondition.wait(lock, [this] { return wakeRequested || stopRequested; });
        // A wake that came with the stop is still served, so that a worker
        // waiting for this drawing is never left waiting.
        if (!wakeRequested)
            break;
        wakeRequested = false;
    }
}

CellImageThread::CellImageThread(Simulator* shown, SimulatorThread* owner)
    : ImageThread(shown, owner, QImage::Format_ARGB32_Premultiplied)
{
    // The base constructor cannot reach this override, so the first picture is made here, before a
    // thread exists that would need the lock.
    CellImageThread::draw();
}

CellImageThread::~CellImageThread()
{
    // Join before this part of the object is gone: run() calls the virtual draw().
    stop();
}

void CellImageThread::draw()
{
    drawCellImage(simulator ? simulator->displayedWorm() : nullptr, image_);
}

ConcentImageThread::ConcentImageThread(Simulator* shown, double scale, SimulatorThread* owner)
    : ImageThread(shown, owner, QImage::Format_RGB32), scale_(scale), shownScale_(scale)
{
    ConcentImageThread::draw();
}

ConcentImageThread::~ConcentImageThread()
{
    stop();
}

double ConcentImageThread::scale()
{
    std::lock_guard<std::mutex> lock(mutex);
    return scale_;
}

void ConcentImageThread::multiplyScale(double factor)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The user's brightness starts from what is shown, and stays.
    if (fitting_) {
        scale_ = shownScale_;
        fitting_ = false;
    }
    scale_ *= factor;
}

bool ConcentImageThread::fitting()
{
    std::lock_guard<std::mutex> lock(mutex);
    return fitting_;
}

void ConcentImageThread::setFitting(bool fit)
{
    std::lock_guard<std::mutex> lock(mutex);
    fitting_ = fit;
}

double ConcentImageThread::shownScale()
{
    std::lock_guard<std::mutex> lock(mutex);
    return shownScale_;
}

void ConcentImageThread::draw()
{
    const Worm* worm = simulator ? simulator->displayedWorm() : nullptr;
    // Each fit starts from scale_, not from the previous fit, so fits do not build up from picture
    // to picture.
    shownScale_ = scale_;
    if (fitting_)
        shownScale_ = fittedConcentScale(worm, scale_);
    drawConcentImage(worm, shownScale_, image_);
}

} // namespace Vermalia
