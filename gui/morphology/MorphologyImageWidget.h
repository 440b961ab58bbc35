#pragma once

// GUI thread only. The widget does not own its image record; the record
// stays with its morphology (also after "Delete image", until the
// morphology is stored or destroyed).

#include <QLabel>
#include <QPixmap>

class QResizeEvent;

namespace Vermalia {

class MorphologyImage;

// One picture of a morphology, scaled to the widget's width. Its context
// menu saves or deletes the picture.
class MorphologyImageWidget : public QLabel
{
    Q_OBJECT

public:
    MorphologyImageWidget(MorphologyImage* image, QWidget* parent = nullptr);
    ~MorphologyImageWidget() override;

    MorphologyImage* image() const { return image_; }
    // The decoded picture; a 100 x 100 red square when the bytes do not decode.
    const QPixmap& picture() const { return pixmap_; }

signals:
    void deleted();

public slots:
    void saveImage();
    // Removes the image from its morphology, hides the widget, emits deleted().
    void deleteImage();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    MorphologyImage* image_;
    QPixmap pixmap_;
};

} // namespace Vermalia
