// A picture attached to a morphology, kept as its encoded bytes. The morphology
// owns its images; the image's morphology pointer is a plain back pointer.
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QByteArray>
#include <QPixmap>

namespace Vermalia {

class Morphology;

class MorphologyImage : public DBElement
{
public:
    ~MorphologyImage() override = default;

    MorphologyImage(const MorphologyImage&) = delete;
    MorphologyImage& operator=(const MorphologyImage&) = delete;

    int id() const override { return storage.id; }
    int submit(DB* db) override;
    bool erase() override { return storage.erase(); }

    // Null once the image was removed.
    Morphology* morphology() const { return morphology_; }
    const QByteArray& data() const { return data_; }
    void setData(const QByteArray& bytes) { data_ = bytes; }
    // The decoded picture; a 100 x 100 red pixmap when the bytes do not decode.
    QPixmap pixmap() const;

    // Removes the image from its morphology (queued for erase).
    void detach();

private:
    friend class Morphology;
    MorphologyImage(Morphology* morphology, const QByteArray& bytes);
    MorphologyImage(Morphology* morphology, DBElementData& morphologyStorage);
    MorphologyImage(const MorphologyImage& other, Morphology* morphology, bool keepId);

    Morphology* morphology_ = nullptr;
    QByteArray data_;
    DBElementData storage;
};

} // namespace Vermalia
