/*
 * Loads, copies, stores and decodes a picture held as encoded bytes: the bytes go to and from the
 * Data column untouched, and pixmap() decodes them anew on each call.
 */
#include "records/MorphologyImage.h"

#include "records/Morphology.h"

namespace Vermalia {

MorphologyImage::MorphologyImage(Morphology* morphology, const QByteArray& bytes)
    : morphology_(morphology), data_(bytes), storage("MorphologyImage")
{
}

MorphologyImage::MorphologyImage(Morphology* morphology, DBElementData& morphologyStorage)
    : morphology_(morphology), storage("MorphologyImage", morphologyStorage)
{
    data_ = storage.value(2).toByteArray();
    storage.releaseQueries();
}

MorphologyImage::MorphologyImage(const MorphologyImage& other, Morphology* morphology, bool keepId)
    : DBElement(), morphology_(morphology), data_(other.data_), storage(other.storage, keepId)
{
}

int MorphologyImage::submit(DB* db)
{
    ColumnValues values;
    values.insert(QStringLiteral("Data"), data_);
    return storage.submit(db, ParentLink(QStringLiteral("Morphology"), morphology_), values);
}

QPixmap MorphologyImage::pixmap() const
{
    QPixmap pixmap;
    // Empty bytes fail here as well, so an image without data also shows as the red square.
    if (!pixmap.loadFromData(data_)) {
        pixmap = QPixmap(100, 100);
        pixmap.fill(Qt::red);
    }
    return pixmap;
}

void MorphologyImage::detach()
{
    if (!morphology_)
        return;
    Morphology* morphology = morphology_;
    // Cleared before the call, so that if removeImage() calls detach() in turn it returns at once.
    morphology_ = nullptr;
    morphology->removeImage(this);
}

} // namespace Vermalia
