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

namespace {

// The brightest channel the concentration image of worm would have at scale
// before clamping (the fields' colours add up, so many products at moderate
// levels reach white together).
double brightestChannel(const Worm* worm, double scale)
{
    if (!worm || !(scale > 0.0))
        return 0.0;
    const int fields = std::min(worm->fieldCount, int(worm->fields.size()));
    double brightest = 0.0;
    for (int x = 0; x < worm->dimX; ++x) {
        for (int y = 0; y < worm->dimY; ++y) {
            double channel[3] = {0.0, 0.0, 0.0};
            for (int k = 0; k < fields; ++k) {
                const Eigen::MatrixXd& field = worm->fields[std::size_t(k)];
                if (x >= field.rows() || y >= field.cols() || !(field(x, y) > 0.0))
                    continue;
                const QRgb colour = blendColour(k);
                channel[0] += qRed(colour) * field(x, y);
                channel[1] += qGreen(colour) * field(x, y);
                channel[2] += qBlue(colour) * field(x, y);
            }
            brightest = std::max({brightest, channel[0], channel[1], channel[2]});
        }
    }
    return std::isfinite(brightest) ? brightest / scale : 0.0;
}

} // namespace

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
    CellImageThread::draw();
}

CellImageThread::~CellImageThread()
{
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
    shownScale_ = scale_;
    if (fitting_)
        shownScale_ = scale_ * std::max(1.0, brightestChannel(worm, scale_) / 255.0);
    drawConcentImage(worm, shownScale_, image_);
}

} // namespace Vermalia
