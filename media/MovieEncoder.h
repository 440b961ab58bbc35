#pragma once

// A MovieEncoder owns its FFmpeg contexts and the file it writes; one thread
// uses it at a time. The frames handed to it are copied.

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QVector>

#include <memory>

namespace Vermalia {

// Writes a movie frame by frame, the format chosen by the file's suffix
// (case-insensitive): ".webm" (VP9), ".mp4" (H.264) or ".gif".
class MovieEncoder
{
public:
    enum class Format { WebM, Mp4, Gif };

    // The format for a file name; false with a sentence for another suffix.
    static bool formatOf(const QString& path, Format* format, QString* error);
    // Whether this FFmpeg has the format's encoder (GIF always has one).
    static bool canEncode(Format format);

    MovieEncoder();
    ~MovieEncoder();
    MovieEncoder(const MovieEncoder&) = delete;
    MovieEncoder& operator=(const MovieEncoder&) = delete;

    // Creates path for frames of frameSize (rounded up to even sides for
    // VP9 and H.264) at framesPerSecond. False with a sentence.
    bool open(const QString& path, const QSize& frameSize, int framesPerSecond, QString* error);
    // Adds one frame; an image of another size is drawn into the top-left
    // corner of a black frame. False with a sentence.
    bool addFrame(const QImage& image, QString* error);
    // Writes what the encoder still holds and closes the file. A movie
    // left unfinished is removed when the encoder goes.
    bool finish(QString* error);

    int frameCount() const;
    QSize frameSize() const;

    // Every frame of a movie file decoded to RGB32 images, in order; false
    // with a sentence when the file cannot be read.
    static bool readFrames(const QString& path, QList<QImage>* frames, QString* error);

    // A movie frame as the simulator window shows it: the cell image and the
    // concentration image side by side, each enlarged to whole pixels per
    // cell, and the status line below them. The size depends on the images
    // only: the status line wraps into a strip of statusLines lines across
    // the images' width (the rest of a longer one is cut).
    static QImage composeFrame(const QImage& cells, const QImage& concentrations, const QString& statusLine);
    static constexpr int statusLines = 3;

    // Frames shown at the times shownAtMs (rising, from the recording's
    // start) played back at framesPerSecond at the pace they were shown: for
    // every movie frame, the index of the shown frame on screen at its time.
    // A pause longer than maxGapMs between two shown frames counts as
    // maxGapMs. Frames shown faster than the movie's rate are dropped (one
    // per movie frame); the last one always ends the movie.
    static QVector<int> framesAtPace(const QVector<qint64>& shownAtMs, int framesPerSecond, qint64 maxGapMs);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace Vermalia
