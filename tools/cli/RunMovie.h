// The movie of "vermalia-cli run --movie": a frame every N steps of an
// experiment run and one at its end, encoded as the run goes. One thread.
#pragma once

#include "media/MovieEncoder.h"

#include <QString>

namespace Vermalia {

class ExperimentRun;

class RunMovie
{
public:
    // False with a sentence when the file's suffix or encoder is unusable.
    bool prepare(const QString& path, int every, QString* error);
    // After each step, with the steps counted as done: a frame once every
    // `every` steps (steps a settled phase skips count as done).
    void stepDone(const ExperimentRun& run, qint64 done);
    // The last frame, once the run has reached "End".
    void ended(const ExperimentRun& run);
    // Closes the file; false with the first sentence any frame gave.
    bool finish(QString* error);

    int frameCount() const { return encoder.frameCount(); }
    QSize frameSize() const { return encoder.frameSize(); }

private:
    void addFrame(const ExperimentRun& run);

    QString path;
    int every = 1;
    qint64 nextFrame = 1;
    bool opened = false;
    QString error;
    MovieEncoder encoder;
};

} // namespace Vermalia
