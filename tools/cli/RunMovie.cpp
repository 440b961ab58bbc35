/*
 * Turns the states of a running experiment into movie frames. prepare settles path, format and
 * spacing, stepDone adds a frame when one is due, ended adds the last, and finish closes the file
 * and reports the first error kept along the way.
 */
#include "tools/cli/RunMovie.h"

#include "sim/ExperimentRun.h"
#include "sim/WormImages.h"

namespace Vermalia {

namespace {

constexpr int framesPerSecond = 10;

} // namespace

bool RunMovie::prepare(const QString& path_, int every_, QString* sentence)
{
    MovieEncoder::Format format = MovieEncoder::Format::Gif;
    if (!MovieEncoder::formatOf(path_, &format, sentence))
        return false;
    if (!MovieEncoder::canEncode(format)) {
        *sentence = QStringLiteral("This FFmpeg cannot write \"%1\"; save the movie as .gif instead.").arg(path_);
        return false;
    }
    path = path_;
    every = every_;
    return true;
}

void RunMovie::stepDone(const ExperimentRun& run, qint64 done)
{
    // With every = 10, frames fall at 1, 11 and 21. If done then jumps to 50, one frame is added
    // and the next is due at 60.
    if (done < nextFrame)
        return;
    addFrame(run);
    nextFrame = done + every;
}

void RunMovie::ended(const ExperimentRun& run)
{
    addFrame(run);
}

void RunMovie::addFrame(const ExperimentRun& run)
{
    // After a first error later frames are skipped, which keeps its sentence for finish.
    if (!error.isEmpty())
        return;
    const WormImages images = drawWormImages(run.simulator());
    // Between phase ends the run knows no speed or change: both read 0.
    const QImage frame = MovieEncoder::composeFrame(images.cells, images.concentrations,
                                                    run.statusLine(run.status(), 0.0, 0.0));
    // Opened only now because the encoder needs the size of a composed frame.
    if (!opened) {
        if (!encoder.open(path, frame.size(), framesPerSecond, &error))
            return;
        opened = true;
    }
    encoder.addFrame(frame, &error);
}

bool RunMovie::finish(QString* sentence)
{
    if (error.isEmpty() && opened)
        encoder.finish(&error);
    *sentence = error;
    return error.isEmpty();
}

} // namespace Vermalia
