#include "gui/simulator/ImageThread.h"

#include "gui/simulator/SimulatorThread.h"
#include "model/ProductColours.h"
#include "sim/Simulator.h"
#include "sim/Worm.h"

#include <QRgb>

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

double ImageThread::fieldAt(const Worm& worm, int k, int x, int y)
{
    if (k >= worm.fieldCount || k >= int(worm.fields.size()))
        return 0.0;
    const Eigen::MatrixXd& field = worm.fields[std::size_t(k)];
    if (x >= field.rows() || y >= field.cols())
        return 0.0;
    return field(x, y);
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
    const Worm* worm = simulator ? simulator->displayedWorm() : nullptr;
    const QRgb colours[3] = {productColour(0), productColour(1), productColour(2)};
    const QRgb noWinner = qRgb(0xc0, 0xc0, 0xc0);
    for (int y = 0; y < gridSize_.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = 0; x < gridSize_.width(); ++x) {
            if (!worm || x >= worm->dimX || y >= worm->dimY || x >= worm->mask.rows()
                || y >= worm->mask.cols() || worm->mask(x, y) == 0) {
                line[x] = 0;
                continue;
            }
            // Strict comparisons: a tie keeps the earlier field, and a field
            // must be positive to win.
            double best = 0.0;
            int winner = -1;
            for (int k = 0; k < 3; ++k) {
                const double c = fieldAt(*worm, k, x, y);
                if (c > best) {
                    best = c;
                    winner = k;
                }
            }
            line[x] = winner < 0 ? noWinner : (colours[winner] | 0xff000000u);
        }
    }
}

namespace {

// trunc(channel + add), kept within int range; a NaN adds nothing.
int addToChannel(int channel, double add)
{
    const double sum = channel + add;
    if (std::isnan(sum))
        return channel;
    if (sum >= 1e9)
        return 1000000000;
    if (sum <= -1e9)
        return -1000000000;
    return int(sum);
}

int clampChannel(int channel)
{
    return channel > 255 ? 255 : (channel < 0 ? 0 : channel);
}

} // namespace

ConcentImageThread::ConcentImageThread(Simulator* shown, double scale, SimulatorThread* owner)
    : ImageThread(shown, owner, QImage::Format_RGB32), scale_(scale)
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
    scale_ *= factor;
}

void ConcentImageThread::draw()
{
    const Worm* worm = simulator ? simulator->displayedWorm() : nullptr;
    const int fieldCount = worm ? worm->fieldCount : 0;
    for (int y = 0; y < gridSize_.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = 0; x < gridSize_.width(); ++x) {
            int r = 0;
            int g = 0;
            int b = 0;
            if (worm && x < worm->dimX && y < worm->dimY) {
                for (int k = 0; k < fieldCount; ++k) {
                    const double v = fieldAt(*worm, k, x, y) / scale_;
                    const QRgb blend = blendColour(k);
                    r = addToChannel(r, qRed(blend) * v);
                    g = addToChannel(g, qGreen(blend) * v);
                    b = addToChannel(b, qBlue(blend) * v);
                }
            }
            line[x] = qRgb(clampChannel(r), clampChannel(g), clampChannel(b));
        }
    }
}

} // namespace Vermalia
