#pragma once

// A renderer owns its image and draws the displayed worm into it on a thread
// of its own, holding `mutex` while it draws; between drawings it parks with
// the mutex released. Any other thread reads the image or the scale only
// while holding that mutex. The worm must not be stepped while a renderer draws.

#include <QImage>
#include <QSize>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace Vermalia {

class Simulator;
class SimulatorThread;

// The frame shared by the two renderers: start() runs the thread, which draws
// once, reports to its parent and parks; each wake() makes it draw and report
// again; stop() ends and joins it. A stopped renderer can be started again.
class ImageThread
{
public:
    virtual ~ImageThread();
    ImageThread(const ImageThread&) = delete;
    ImageThread& operator=(const ImageThread&) = delete;

    // Call from one controlling thread at a time (the worker, or the window
    // once the worker has ended). start() on a running renderer does nothing.
    void start();
    void wake();
    void stop();

    // One drawing of the displayed worm on the calling thread, without lock.
    virtual void draw() = 0;
    // The same under `mutex`, for a thread other than the renderer's own.
    void drawLocked();

    const QImage& image() const { return image_; }
    QSize gridSize() const { return gridSize_; }

    // Held while drawing; lock it to read the image from another thread.
    std::mutex mutex;

protected:
    // The parent (may be null) is the worker that the renderer reports to.
    ImageThread(Simulator* simulator, SimulatorThread* parent, QImage::Format format);

    Simulator* simulator;
    SimulatorThread* parent;
    QImage image_;
    QSize gridSize_{0, 0};

private:
    void run();

    std::condition_variable wakeCondition;
    bool stopRequested = false;
    bool wakeRequested = false;
    std::thread thread;
};

// Which of the head, trunk and tail products dominates each living cell
// (drawCellImage).
class CellImageThread : public ImageThread
{
public:
    CellImageThread(Simulator* simulator, SimulatorThread* parent);
    ~CellImageThread() override;

    void draw() override;
};

// Every product blended by its blend colour (drawConcentImage); scale is the
// concentration that gives the full colour.
class ConcentImageThread : public ImageThread
{
public:
    ConcentImageThread(Simulator* simulator, double scale, SimulatorThread* parent);
    ~ConcentImageThread() override;

    void draw() override;

    // These take `mutex`: call them from a thread other than the renderer's.
    double scale();
    // Ends fitting: the factor applies to the scale last shown.
    void multiplyScale(double factor);
    // While fitting (the window's default, until the user changes the brightness), a
    // picture that would saturate is drawn at the scale that puts its
    // brightest channel at 255, so that a model of many products does not
    // show plain white.
    bool fitting();
    void setFitting(bool fit);
    // The scale the last picture was drawn at.
    double shownScale();

private:
    double scale_;
    bool fitting_ = false;
    double shownScale_;
};

} // namespace Vermalia
