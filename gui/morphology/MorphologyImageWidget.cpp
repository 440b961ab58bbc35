/*
 * Shows one picture scaled to the width it is given and offers saving and deleting in a context
 * menu. The full-size pixmap is taken from the record once, at construction, and serves both
 * saving and every rescale, so repeated resizing loses no detail. Deletion changes the morphology
 * first, then hides the widget and signals.
 */
#include "gui/morphology/MorphologyImageWidget.h"

#include "gui/common/ImageSaver.h"
#include "records/Morphology.h"
#include "records/MorphologyImage.h"
#include "resources/Resources.h"

#include <QAction>
#include <QIcon>
#include <QResizeEvent>

namespace Vermalia {

MorphologyImageWidget::MorphologyImageWidget(MorphologyImage* image, QWidget* parent)
    : QLabel(parent)
    , image_(image)
    , pixmap_(image->pixmap())
{
    initResources();
    // With Ignored the layout may shrink the label below its pixmap's size, which would otherwise
    // act as a minimum.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* save = new QAction(QIcon(QStringLiteral(":/Images/famfamfam_silk_icons/picture_save.png")),
                             tr("Save image..."), this);
    auto* remove = new QAction(QIcon(QStringLiteral(":/Images/famfamfam_silk_icons/picture_delete.png")),
                               tr("Delete image"), this);
    connect(save, &QAction::triggered, this, &MorphologyImageWidget::saveImage);
    connect(remove, &QAction::triggered, this, &MorphologyImageWidget::deleteImage);
    addAction(save);
    addAction(remove);
}

MorphologyImageWidget::~MorphologyImageWidget() = default;

void MorphologyImageWidget::saveImage()
{
    savePixmapImage(pixmap_, this);
}

void MorphologyImageWidget::deleteImage()
{
    if (Morphology* morphology = image_->morphology())
        morphology->removeImage(image_);
    hide();
    emit deleted();
}

void MorphologyImageWidget::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    const int w = event->size().width();
    if (pixmap_.isNull() || pixmap_.width() <= 0 || w <= 0)
        return;
    // Keeps the aspect ratio: an 800 x 600 picture at width 300 gives 300 * 600 / 800 = 225.
    // Multiplying first matters, since 600 / 800 is 0 in integers.
    const int h = w * pixmap_.height() / pixmap_.width();
    setPixmap(pixmap_.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    setFixedHeight(h);
}

} // namespace Vermalia
