/*
 * Turns a sequence of QImages into a WebM, MP4 or GIF file with FFmpeg, and can decode such a file
 * back into images. A movie is written by open, then addFrame for each picture, then finish; the
 * state between these calls lives in Private, whose encode passes a frame to the codec and the
 * resulting packets to the muxer. The file counts as complete only once finish returns true: a
 * failed open removes it at once, and the destructor removes one that was left unfinished.
 * composeFrame and framesAtPace use none of this state: the first paints a picture to record, the
 * second decides which recorded picture each movie frame shows.
 */
#include "media/MovieEncoder.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace Vermalia {

namespace {

constexpr int statusHeight = 24;
// An upper bound for the enlargement, not an exact size, because only whole factors are used;
// images already longer than this keep their size.
constexpr int frameSide = 360; // longer side of each enlarged worm image

const char* encoderName(MovieEncoder::Format format)
{
    switch (format) {
    case MovieEncoder::Format::WebM:
        return "libvpx-vp9";
    case MovieEncoder::Format::Mp4:
        return "libx264";
    case MovieEncoder::Format::Gif:
        return "gif";
    }
    return "";
}

const char* muxerName(MovieEncoder::Format format)
{
    switch (format) {
    case MovieEncoder::Format::WebM:
        return "webm";
    case MovieEncoder::Format::Mp4:
        return "mp4";
    case MovieEncoder::Format::Gif:
        return "gif";
    }
    return "";
}

// Only GIF falls back to another encoder for the same codec. The WebM and MP4 settings in open,
// such as "crf" and "preset", are private options of the encoders named above, so another one
// might not know them.
const AVCodec* findEncoder(MovieEncoder::Format format)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName(format));
    if (!codec && format == MovieEncoder::Format::Gif)
        codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    return codec;
}

QString ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

// Enlarges by a whole factor without smoothing, so that each source pixel becomes a sharp square.
// A 100 x 50 image gets factor 360 / 100 = 3 and becomes 300 x 150; one with a side of 200 gets
// factor 1 and stays as it is. An empty image is returned unchanged, which also avoids the
// division by zero.
QImage enlarged(const QImage& image)
{
    const int side = std::max(image.width(), image.height());
    if (side <= 0)
        return image;
    const int factor = std::max(1, frameSide / side);
    return image.scaled(image.width() * factor, image.height() * factor, Qt::IgnoreAspectRatio,
                        Qt::FastTransformation);
}

} // namespace

// Owns every FFmpeg object of one movie. The pointers are null while nothing is open, which is how
// the public methods tell whether they may run.
struct MovieEncoder::Private
{
    ~Private() { close(); }

    // False when the file's last flush failed.
    bool close()
    {
        bool flushed = true;
        sws_freeContext(scaler);
        scaler = nullptr;
        // av_image_alloc makes one block for all planes, so freeing the first pointer releases the
        // whole image.
        av_freep(&source[0]);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (output) {
            if (output->pb && avio_closep(&output->pb) < 0)
                flushed = false;
            avformat_free_context(output);
            output = nullptr;
        }
        return flushed;
    }

    // Sends frame (null: flush) and writes every packet that comes out.
    bool encode(AVFrame* input, QString* error)
    {
        int code = avcodec_send_frame(codec, input);
        if (code < 0) {
            *error = QStringLiteral("The movie encoder refused a frame (%1).").arg(ffmpegError(code));
            return false;
        }
        for (;;) {
            code = avcodec_receive_packet(codec, packet);
            // Neither code is a failure: EAGAIN means that the codec wants another frame before it
            // gives more packets, EOF that a flush has delivered everything.
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return true;
            if (code < 0) {
                *error = QStringLiteral("The movie encoder failed (%1).").arg(ffmpegError(code));
                return false;
            }
            // Every frame lasts one tick: a last frame without duration falls
            // outside the MP4 edit list and would be lost on reading.
            if (packet->duration <= 0)
                packet->duration = 1;
            // The codec counts in movie frames, but the muxer may have chosen another unit when
            // the header was written. With WebM's milliseconds, for example, frame 3 at 25 frames
            // per second becomes 120.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            code = av_interleaved_write_frame(output, packet);
            av_packet_unref(packet);
            if (code < 0) {
                writeFailed = true;
                *error = cannotWrite();
                return false;
            }
        }
    }

    QString cannotWrite() const
    {
        return QStringLiteral("The movie file \"%1\" cannot be written.").arg(QDir::toNativeSeparators(path));
    }

    QString path;
    // The encoded size, which can be one pixel larger per side than the size asked for in open.
    QSize size;
    QSize imageSize;
    // Frames encoded so far, and therefore also the time stamp of the next one.
    int frames = 0;
    bool finished = false;
    bool gif = false;
    bool headerWritten = false;
    // A muxer whose writes failed, or whose trailer was tried, is never
    // handed to av_write_trailer again: FFmpeg's muxers do not survive it.
    bool writeFailed = false;
    bool trailerTried = false;
    AVFormatContext* output = nullptr;
    // Belongs to output and is freed with it.
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    // One frame buffer, refilled for each picture.
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    uint8_t* source[4] = {nullptr};
    int sourceStride[4] = {0};
};

// The suffix alone decides, in any letter case: "run.2.MP4" is an MP4 movie. format is left
// untouched when the suffix is unknown.
bool MovieEncoder::formatOf(const QString& path, Format* format, QString* error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("webm"))
        *format = Format::WebM;
    else if (suffix == QLatin1String("mp4"))
        *format = Format::Mp4;
    else if (suffix == QLatin1String("gif"))
        *format = Format::Gif;
    else {
        *error = QStringLiteral("The movie file \"%1\" needs the suffix .webm, .mp4 or .gif.")
                     .arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

// The answer depends on how the FFmpeg library in use was built, so it can differ between
// machines.
bool MovieEncoder::canEncode(Format format)
{
    return findEncoder(format) != nullptr;
}

MovieEncoder::MovieEncoder() : d(std::make_unique<Private>()) {}

// Cleans up after a movie that was opened but never finished successfully. The trailer has to be
// written before close, which frees the muxer, and the file is removed after close, because some
// platforms refuse to delete an open file.
MovieEncoder::~MovieEncoder()
{
    const bool unfinished = d->output && !d->finished;
    const QString path = d->path;
    // The trailer also frees what a muxer still holds (GIF keeps the last
    // packet back); the file is removed anyway.
    if (unfinished && d->headerWritten && !d->writeFailed && !d->trailerTried)
        av_write_trailer(d->output);
    d->close();
    if (unfinished)
        QFile::remove(path);
}

// Stays valid after finish, since closing does not reset the count.
int MovieEncoder::frameCount() const
{
    return d->frames;
}

QSize MovieEncoder::frameSize() const
{
    return d->size;
}

bool MovieEncoder::open(const QString& path, const QSize& frameSize, int framesPerSecond, QString* error)
{
    Format format = Format::Gif;
    if (!formatOf(path, &format, error))
        return false;
    const AVCodec* encoder = findEncoder(format);
    if (!encoder) {
        *error = QStringLiteral("This FFmpeg has no %1 encoder; save the movie as .gif instead.")
                     .arg(QLatin1String(encoderName(format)));
        return false;
    }
    // The last check before anything changes: a failure up to here leaves the state of this object
    // and the file at path as they were.
    if (frameSize.width() <= 0 || frameSize.height() <= 0 || framesPerSecond <= 0) {
        *error = QStringLiteral("A movie needs frames of a positive size.");
        return false;
    }
    // The encoders' notes (settings, statistics) would mix with the
    // program's output; errors still show.
    av_log_set_level(AV_LOG_ERROR);
    d->close();
    d->path = path;
    d->frames = 0;
    d->finished = false;
    d->headerWritten = false;
    d->writeFailed = false;
    d->trailerTried = false;
    d->imageSize = frameSize;
    // For the other formats an odd side is rounded up: 301 x 200 becomes 302 x 200, and addFrame
    // leaves the added column black.
    const bool gif = format == Format::Gif;
    // VP9 and H.264 store 4:2:0 colour: both sides must be even.
    d->size = gif ? frameSize : QSize((frameSize.width() + 1) / 2 * 2, (frameSize.height() + 1) / 2 * 2);
    const QByteArray file = QFile::encodeName(path);

    // Shared exit for the failures below. It frees whatever has been built so far, then deletes
    // the file, so that no broken movie stays behind.
    auto fail = [&](const QString& sentence) {
        *error = sentence;
        d->close();
        QFile::remove(path);
        return false;
    };
    if (avformat_alloc_output_context2(&d->output, nullptr, muxerName(format), file.constData()) < 0 || !d->output)
        return fail(QStringLiteral("FFmpeg cannot write %1 movies.").arg(QLatin1String(muxerName(format))));
    d->stream = avformat_new_stream(d->output, nullptr);
    d->codec = avcodec_alloc_context3(encoder);
    d->frame = av_frame_alloc();
    d->packet = av_packet_alloc();
    if (!d->stream || !d->codec || !d->frame || !d->packet)
        return fail(QStringLiteral("There is not enough memory for the movie encoder."));
    AVCodecContext* c = d->codec;
    c->width = d->size.width();
    c->height = d->size.height();
    // One tick is one movie frame, which lets addFrame use the plain frame number as the time
    // stamp.
    c->time_base = AVRational{1, framesPerSecond};
    c->framerate = AVRational{framesPerSecond, 1};
    // GIF frames carry their own palette of the frame's exact colours;
    // the fixed 3-3-2 colour cube would dither every flat area.
    c->pix_fmt = gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
    // At most 12 frames from one key frame to the next, which keeps seeking quick at the cost of a
    // larger file.
    c->gop_size = 12;
    if (format == Format::WebM) {
        // With libvpx, a zero bit rate together with "crf" selects constant quality; a positive
        // rate would act as a limit on it.
        c->bit_rate = 0;
        av_opt_set_int(c->priv_data, "crf", 32, 0);
        av_opt_set(c->priv_data, "deadline", "realtime", 0);
        av_opt_set_int(c->priv_data, "cpu-used", 8, 0);
    } else if (format == Format::Mp4) {
        av_opt_set(c->priv_data, "preset", "veryfast", 0);
        // No B-frames: each frame is written as it comes, with its own time.
        c->max_b_frames = 0;
        av_opt_set_int(c->priv_data, "crf", 23, 0);
    }
    // Formats such as MP4 keep the codec's headers once in the file header instead of in the
    // stream. The flag only works if it is set before avcodec_open2.
    if (d->output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(c, encoder, nullptr);
    if (code < 0)
        return fail(QStringLiteral("The %1 encoder cannot start (%2).").arg(QLatin1String(encoderName(format)), ffmpegError(code)));
    // Must follow avcodec_open2, because the codec's header data, which the muxer needs, exists
    // only after it.
    if (avcodec_parameters_from_context(d->stream->codecpar, c) < 0)
        return fail(QStringLiteral("The %1 encoder cannot start.").arg(QLatin1String(encoderName(format))));
    // Only a wish: avformat_write_header may replace it, hence the rescaling in encode.
    d->stream->time_base = c->time_base;
    if (!(d->output->oformat->flags & AVFMT_NOFILE) && avio_open(&d->output->pb, file.constData(), AVIO_FLAG_WRITE) < 0)
        return fail(d->cannotWrite());
    if (avformat_write_header(d->output, nullptr) < 0)
        return fail(d->cannotWrite());
    d->headerWritten = true;
    // av_frame_get_buffer works out the buffer from these three fields, so they come first.
    d->frame->format = c->pix_fmt;
    d->frame->width = c->width;
    d->frame->height = c->height;
    if (av_frame_get_buffer(d->frame, 0) < 0)
        return fail(QStringLiteral("There is not enough memory for the movie encoder."));
    d->gif = gif;
    // GIF needs no scaler, as addFrame fills its palette frame directly.
    if (gif)
        return true;
    // QImage's ARGB32 is B, G, R, A in memory on little-endian machines.
    d->scaler = sws_getContext(c->width, c->height, AV_PIX_FMT_BGRA, c->width, c->height, c->pix_fmt, SWS_POINT,
                               nullptr, nullptr, nullptr);
    if (!d->scaler || av_image_alloc(d->source, d->sourceStride, c->width, c->height, AV_PIX_FMT_BGRA, 64) < 0)
        return fail(QStringLiteral("FFmpeg cannot convert the frames for the %1 encoder.").arg(QLatin1String(encoderName(format))));
    return true;
}

// Images are expected in the size given to open. A smaller one is padded with black at the right
// and bottom and a larger one is cut there, since the codec cannot change size midway.
bool MovieEncoder::addFrame(const QImage& image, QString* error)
{
    if (!d->codec || d->finished) {
        *error = QStringLiteral("The movie is not open.");
        return false;
    }
    QImage canvas(d->size, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    {
        // The inner block ends the painter before the canvas is read or converted.
        QPainter painter(&canvas);
        painter.drawImage(0, 0, image);
    }
    // The encoder may still hold a reference to the previous picture's buffer; this gives the
    // frame a buffer of its own in that case, so that the copy below does not alter a picture
    // still being encoded.
    if (av_frame_make_writable(d->frame) < 0) {
        *error = QStringLiteral("There is not enough memory for the movie encoder.");
        return false;
    }
    if (d->gif) {
        // Qt picks the palette: the exact colours when there are at most 256.
        const QImage indexed = canvas.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
        // Copied row by row, because FFmpeg's rows may be padded and Qt's are aligned differently.
        for (int y = 0; y < indexed.height(); ++y)
            std::memcpy(d->frame->data[0] + std::ptrdiff_t(y) * d->frame->linesize[0], indexed.constScanLine(y),
                        size_t(indexed.width()));
        // A PAL8 frame keeps its 256 colours in the second plane. Entries the image does not use
        // become opaque black, so nothing remains from the previous frame's palette.
        auto* palette = reinterpret_cast<uint32_t*>(d->frame->data[1]);
        const QVector<QRgb> colours = indexed.colorTable();
        for (int k = 0; k < 256; ++k)
            palette[k] = k < colours.size() ? (colours.at(k) | 0xff000000u) : 0xff000000u;
    } else {
        // swscale reads whole vector widths: from a padded buffer of its own.
        for (int y = 0; y < canvas.height(); ++y)
            std::memcpy(d->source[0] + std::ptrdiff_t(y) * d->sourceStride[0], canvas.constScanLine(y),
                        size_t(canvas.width()) * 4);
        sws_scale(d->scaler, d->source, d->sourceStride, 0, canvas.height(), d->frame->data, d->frame->linesize);
    }
    d->frame->pts = d->frames;
    if (!d->encode(d->frame, error))
        return false;
    // Counted only after success, so a refused frame leaves no gap in the time stamps.
    ++d->frames;
    return true;
}

// Flushes the codec, writes the trailer and closes the file, in that order, as the trailer must
// follow the last packet. After a failure before the closing step the file is still there until
// the destructor removes it.
bool MovieEncoder::finish(QString* error)
{
    if (!d->codec || d->finished) {
        *error = QStringLiteral("The movie is not open.");
        return false;
    }
    if (d->writeFailed) {
        *error = d->cannotWrite();
        return false;
    }
    if (!d->encode(nullptr, error))
        return false;
    // Set before the attempt, so that the destructor does not repeat it even when it fails.
    d->trailerTried = true;
    // The error of the I/O context is checked too, because a buffered write can fail without the
    // trailer call reporting it.
    if (av_write_trailer(d->output) < 0 || (d->output->pb && d->output->pb->error < 0)) {
        *error = d->cannotWrite();
        return false;
    }
    d->finished = true;
    // The last buffered bytes are written here. The output is gone afterwards, so the destructor
    // would no longer remove the file and it has to be done here.
    if (!d->close()) {
        *error = d->cannotWrite();
        QFile::remove(d->path);
        return false;
    }
    return true;
}

// Decodes the first suitable video stream into frames, which is emptied first. When decoding fails
// midway, the images decoded until then remain in the list, so the result has to be checked.
bool MovieEncoder::readFrames(const QString& path, QList<QImage>* frames, QString* error)
{
    frames->clear();
    const QString shown = QDir::toNativeSeparators(path);
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
        *error = QStringLiteral("The movie file \"%1\" cannot be read.").arg(shown);
        return false;
    }
    AVCodecContext* codec = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* scaler = nullptr;
    bool ok = avformat_find_stream_info(input, nullptr) >= 0;
    const AVCodec* decoder = nullptr;
    const int index = ok ? av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0) : -1;
    // From here on a failure only clears ok, so that all paths reach the common clean-up below,
    // whose calls accept null pointers.
    ok = index >= 0 && decoder && frame && packet;
    if (ok) {
        codec = avcodec_alloc_context3(decoder);
        ok = codec && avcodec_parameters_to_context(codec, input->streams[index]->codecpar) >= 0
            && avcodec_open2(codec, decoder, nullptr) >= 0;
    }
    // Takes all frames the decoder has ready. Doing so after each packet keeps room in the decoder
    // for the next one.
    auto receive = [&]() {
        while (avcodec_receive_frame(codec, frame) == 0) {
            // Returns the same scaler while size and pixel format stay the same, and a new one
            // when they change within the file.
            scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                          frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr,
                                          nullptr);
            if (!scaler)
                return false;
            // swscale writes whole vector widths: into a padded buffer of its
            // own, copied into the image row by row.
            uint8_t* target[4] = {nullptr};
            int stride[4] = {0};
            if (av_image_alloc(target, stride, frame->width, frame->height, AV_PIX_FMT_BGRA, 64) < 0)
                return false;
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, target, stride);
            QImage image(frame->width, frame->height, QImage::Format_RGB32);
            for (int y = 0; y < frame->height; ++y)
                std::memcpy(image.scanLine(y), target[0] + std::ptrdiff_t(y) * stride[0], size_t(frame->width) * 4);
            av_freep(&target[0]);
            frames->append(image);
            av_frame_unref(frame);
        }
        return true;
    };
    while (ok && av_read_frame(input, packet) >= 0) {
        // Packets of other streams, such as sound, are skipped.
        if (packet->stream_index == index)
            ok = avcodec_send_packet(codec, packet) >= 0 && receive();
        av_packet_unref(packet);
    }
    // A null packet ends the input and makes the decoder hand out the frames it still holds back.
    if (ok)
        ok = avcodec_send_packet(codec, nullptr) >= 0 && receive();
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_close_input(&input);
    if (!ok)
        *error = QStringLiteral("The movie file \"%1\" cannot be decoded.").arg(shown);
    return ok;
}

// Puts the two enlarged images side by side, aligned at the top, above a white strip with the
// status text. Where one image is shorter, the grey background shows below it.
QImage MovieEncoder::composeFrame(const QImage& cells, const QImage& concentrations, const QString& statusLine)
{
    const QImage left = enlarged(cells);
    const QImage right = enlarged(concentrations);
    QFont font;
    font.setPixelSize(statusHeight - 10);
    const QFontMetrics metrics(font);
    // The images fix the width, so that every frame of a recording has the
    // size of the first whatever its status says.
    const int width = std::max(left.width() + right.width(), 2);
    // The 8 pixels are the margin of 4 above and below the text. The strip's height depends on the
    // font and not on the text, so it too is the same for each frame.
    const int strip = std::max(statusHeight, statusLines * metrics.lineSpacing() + 8);
    const int height = std::max(left.height(), right.height()) + strip;
    QImage frame(width, std::max(height, 2), QImage::Format_ARGB32);
    frame.fill(QColor(0x40, 0x40, 0x40));
    QPainter painter(&frame);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width(), 0, right);
    painter.fillRect(QRect(0, height - strip, frame.width(), strip), Qt::white);
    painter.setPen(Qt::black);
    painter.setFont(font);
    // Text that needs more lines than the strip holds is cut off instead of running over the
    // images.
    painter.setClipRect(QRect(0, height - strip, frame.width(), strip));
    painter.drawText(QRect(4, height - strip + 4, frame.width() - 8, strip - 8),
                     Qt::AlignBottom | Qt::AlignLeft | Qt::TextWordWrap, statusLine);
    return frame;
}

// Returns, for each movie frame, the index of the recorded frame to show. With times 0, 100 and
// 5100 ms, 25 frames per second and a longest gap of 1000 ms, the times become 0, 100 and 1100;
// the result has 29 entries: index 0 three times, index 1 for the next 25, and index 2 once.
QVector<int> MovieEncoder::framesAtPace(const QVector<qint64>& shownAtMs, int framesPerSecond, qint64 maxGapMs)
{
    QVector<int> frames;
    if (shownAtMs.isEmpty() || framesPerSecond <= 0)
        return frames;
    // The times on the movie's clock, with long pauses shortened.
    QVector<qint64> at(shownAtMs.size(), 0);
    // A time earlier than the one before counts as no gap, so the times never decrease, which the
    // search below relies on.
    for (int i = 1; i < shownAtMs.size(); ++i)
        at[i] = at[i - 1] + std::clamp<qint64>(shownAtMs[i] - shownAtMs[i - 1], 0, std::max<qint64>(maxGapMs, 0));
    // Enough movie frames that the last shown one gets its own.
    const qint64 count = (at.last() * framesPerSecond + 999) / 1000 + 1;
    // Moves only forward. Recorded frames closer together than one movie frame are passed over:
    // times 0, 10 and 20 ms at 25 frames per second give the indexes 0 and 2.
    int shown = 0;
    for (qint64 k = 0; k < count; ++k) {
        const qint64 t = k * 1000 / framesPerSecond;
        while (shown + 1 < at.size() && at[shown + 1] <= t)
            ++shown;
        frames.append(shown);
    }
    return frames;
}

} // namespace Vermalia
