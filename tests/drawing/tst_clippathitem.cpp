/*
 * Checks that ClipPathItem shows its content only inside a given path. One test inspects the item
 * tree and then renders a scene and reads single pixels; the other builds a clip without content.
 */
#include "drawing/ClipPathItem.h"

#include <QBrush>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPen>
#include <QtTest>

using namespace Vermalia;

class TestClipPathItem : public QObject
{
    Q_OBJECT

private slots:
    void contentShowsOnlyInsidePath();
    void nullContentIsAllowed();
};

void TestClipPathItem::contentShowsOnlyInsidePath()
{
    QGraphicsScene scene;
    // Far smaller than the content, so content visible at (50, 50) shows that the parent's
    // rectangle does not clip it.
    QGraphicsRectItem* parent = new QGraphicsRectItem(QRectF(0, 0, 1, 1));
    parent->setPen(Qt::NoPen);
    // The scene now owns parent and, through it, the clip and the content.
    scene.addItem(parent);
    QGraphicsRectItem* content = new QGraphicsRectItem(QRectF(0, 0, 100, 100));
    content->setPen(Qt::NoPen);
    content->setBrush(Qt::red);
    QPainterPath circle;
    circle.addEllipse(QPointF(50, 50), 30, 30);
    ClipPathItem* clip = new ClipPathItem(circle, content, parent);

    QCOMPARE(content->parentItem(), clip);
    QCOMPARE(clip->parentItem(), parent);
    QCOMPARE(clip->boundingRect(), circle.boundingRect());
    QCOMPARE(clip->shape(), circle);
    // A pen would draw along the path and widen the bounding rectangle compared above.
    QCOMPARE(clip->pen().style(), Qt::NoPen);
    QCOMPARE(clip->brush().style(), Qt::NoBrush);

    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(0, 0, 100, 100), QRectF(0, 0, 100, 100));
    painter.end();
    QCOMPARE(image.pixel(50, 50), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(5, 5), qRgb(255, 255, 255));
    // The red square covers this point, but it lies 45 from the circle's centre and the radius is
    // 30, so it stays white.
    QCOMPARE(image.pixel(95, 50), qRgb(255, 255, 255));
}

void TestClipPathItem::nullContentIsAllowed()
{
    QPainterPath square;
    square.addRect(0, 0, 10, 10);
    ClipPathItem clip(square, nullptr);
    QVERIFY(clip.childItems().isEmpty());
    QCOMPARE(clip.boundingRect(), QRectF(0, 0, 10, 10));
}

QTEST_MAIN(TestClipPathItem)
#include "tst_clippathitem.moc"
