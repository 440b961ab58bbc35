/*
 * Drives a ZoomGraphicsView with synthetic wheel, key, focus and resize events and reads the
 * result back from its transform and scroll bars. Tests build their own view, put one rectangle of
 * known size in its scene and usually call fitView(), so the starting scale is known: 1 for a
 * drawing that fits. They then check two modes: with Control down the wheel changes the scale,
 * without it the wheel scrolls and a resize fits again. Functions ending in _data supply the rows
 * for the test of the same name.
 */
#include "gui/common/ZoomGraphicsView.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>

using Vermalia::ZoomGraphicsView;

namespace {

const double zoomStep = 1.15;

// Sends one wheel notch (120 units) to the view, forward when positive.
void wheel(ZoomGraphicsView& view, int notches = 1, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The event goes to the viewport, not the view, because a scroll area receives its wheel input
    // through the viewport widget.
    const QPointF pos(view.viewport()->rect().center());
    QWheelEvent event(pos, view.viewport()->mapToGlobal(pos.toPoint()), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(view.viewport(), &event);
}

QGraphicsRectItem* addRect(ZoomGraphicsView& view, const QRectF& rect);

// Shown at 400 x 300 holding one rectangle, fitted.
void showFitted(ZoomGraphicsView& view, const QRectF& rect);

QGraphicsRectItem* addRect(ZoomGraphicsView& view, const QRectF& rect)
{
    QGraphicsRectItem* item = view.scene()->addRect(rect, Qt::NoPen, QBrush(Qt::darkGreen));
    return item;
}

// A failed QVERIFY returns from this helper only; the calling test is marked as failed but still
// runs on.
void showAt(ZoomGraphicsView& view, int w, int h)
{
    view.resize(w, h);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
}

void showFitted(ZoomGraphicsView& view, const QRectF& rect)
{
    showAt(view, 400, 300);
    addRect(view, rect);
    view.fitView();
}

} // namespace

class TestZoomGraphicsView : public QObject
{
    Q_OBJECT

private slots:
    void fitStep_data();
    void fitStep();
    void fitResetsZoom();
    void controlWheelZooms();
    void zoomWithoutFocus_data();
    void zoomWithoutFocus();
    void wheelWithoutControlScrolls_data();
    void wheelWithoutControlScrolls();
    void keysDoNotScroll();
    void resizeRefitsUnlessControlHeld();
    void contextMenuOffersSaveImage();
};

void TestZoomGraphicsView::fitStep_data()
{
    QTest::addColumn<QRectF>("drawing");
    QTest::addColumn<bool>("fitIfLarger");
    QTest::addColumn<bool>("flipY");
    QTest::addColumn<bool>("shrunk");

    // A drawing of 100 x 50 fits in 400 x 300 with room to spare, so the scale must stay 1 rather
    // than grow to fill the view.
    QTest::newRow("smaller drawing is never enlarged") << QRectF(10, 10, 100, 50) << true << false << false;
    QTest::newRow("smaller flipped drawing keeps scale 1") << QRectF(-50, -20, 80, 40) << true << true << false;
    QTest::newRow("wider drawing shrinks") << QRectF(0, 0, 2000, 100) << true << false << true;
    QTest::newRow("taller flipped drawing shrinks") << QRectF(0, 0, 100, 3000) << true << true << true;
    QTest::newRow("larger drawing stays without fitIfLarger") << QRectF(0, 0, 2000, 2000) << false << false << false;
}

void TestZoomGraphicsView::fitStep()
{
    QFETCH(QRectF, drawing);
    QFETCH(bool, fitIfLarger);
    QFETCH(bool, flipY);
    QFETCH(bool, shrunk);

    ZoomGraphicsView view(nullptr, fitIfLarger, flipY);
    showAt(view, 400, 300);
    addRect(view, drawing);
    view.fitView();

    // The scene rectangle must be the drawing itself, even when it starts at negative coordinates,
    // with no margin added.
    QCOMPARE(view.sceneRect(), drawing);
    const QTransform t = view.transform();
    QCOMPARE(t.m12(), 0.0);
    QCOMPARE(t.m21(), 0.0);
    // Aspect ratio is kept and the y axis points up exactly when flipped.
    QCOMPARE(std::abs(t.m22()), t.m11());
    QCOMPARE(t.m22() < 0, flipY);
    if (shrunk) {
        QVERIFY(t.m11() < 1.0);
        // For the drawing 2000 wide in a view 400 wide the scale may be at most 0.2; for the one
        // 3000 tall in a height of 300, at most 0.1.
        QVERIFY(drawing.width() * t.m11() <= view.width());
        QVERIFY(drawing.height() * t.m11() <= view.height());
    } else {
        QCOMPARE(t.m11(), 1.0);
    }
}

void TestZoomGraphicsView::fitResetsZoom()
{
    ZoomGraphicsView view(nullptr, true, true);
    view.resize(400, 300);
    addRect(view, QRectF(0, 0, 50, 50));
    // The view is scaled by 3 first, so a fit that multiplied the current transform instead of
    // replacing it would end at 3 and fail.
    view.scale(3, 3);
    view.fitView();
    QCOMPARE(view.transform(), QTransform::fromScale(1, -1));
}

void TestZoomGraphicsView::controlWheelZooms()
{
    ZoomGraphicsView view(nullptr, true, false);
    showAt(view, 400, 300);
    addRect(view, QRectF(0, 0, 50, 50));
    view.fitView();

    // The wheel events below carry no modifiers, so the zoom can only come from the view
    // remembering this key press.
    QTest::keyPress(&view, Qt::Key_Control);
    for (int i = 0; i < 10; ++i)
        wheel(view);
    // Repeated multiplication gathers rounding errors, hence the relative comparison. Ten notches
    // give 1.15 to the power 10, about 4.05.
    QVERIFY(qFuzzyCompare(view.transform().m11(), std::pow(zoomStep, 10)));
    QVERIFY(qFuzzyCompare(view.transform().m22(), std::pow(zoomStep, 10)));

    // One notch back must undo exactly one notch forward, so the scale drops to the ninth power;
    // nine more return it to 1.
    wheel(view, -1);
    QVERIFY(qFuzzyCompare(view.transform().m11(), std::pow(zoomStep, 9)));
    for (int i = 0; i < 9; ++i)
        wheel(view, -1);
    QVERIFY(qFuzzyCompare(view.transform().m11(), 1.0));
    QTest::keyRelease(&view, Qt::Key_Control);
}

void TestZoomGraphicsView::zoomWithoutFocus_data()
{
    // Either "wheel" for a wheel event with the Control modifier, or the character to type
    // together with Control.
    QTest::addColumn<QString>("how");
    QTest::addColumn<double>("scale");
    QTest::newRow("Control held on the wheel event") << QStringLiteral("wheel") << zoomStep;
    QTest::newRow("Control and +") << QStringLiteral("+") << zoomStep;
    QTest::newRow("Control and -") << QStringLiteral("-") << 1.0 / zoomStep;
    QTest::newRow("Control and 0 fits") << QStringLiteral("0") << 1.0;
}

void TestZoomGraphicsView::zoomWithoutFocus()
{
    QFETCH(QString, how);
    QFETCH(double, scale);
    ZoomGraphicsView view(nullptr, true, false);
    showFitted(view, QRectF(0, 0, 50, 50));
    // The scale is already 1 after the fit, so it is doubled here; otherwise the "0" row would
    // pass even if the key did nothing.
    if (how == QLatin1String("0"))
        view.scale(2, 2);
    // No key press of Control alone ever reached the view.
    if (how == QLatin1String("wheel"))
        wheel(view, 1, Qt::ControlModifier);
    else
        QTest::keyClick(&view, how.at(0).toLatin1(), Qt::ControlModifier);
    QVERIFY2(qFuzzyCompare(view.transform().m11(), scale), qPrintable(QString::number(view.transform().m11())));
}

void TestZoomGraphicsView::wheelWithoutControlScrolls_data()
{
    QTest::addColumn<bool>("pressControlFirst");
    // Read only when pressControlFirst is true; it replaces the key release with a loss of focus.
    QTest::addColumn<bool>("focusOutInstead");

    QTest::newRow("Control never held") << false << false;
    QTest::newRow("Control released again") << true << false;
    QTest::newRow("focus lost while Control held") << true << true;
}

void TestZoomGraphicsView::wheelWithoutControlScrolls()
{
    QFETCH(bool, pressControlFirst);
    QFETCH(bool, focusOutInstead);

    // Without fitIfLarger the 2000 x 2000 drawing keeps scale 1 in a 200 x 200 view, which leaves
    // a long range to scroll.
    ZoomGraphicsView view(nullptr, false, false);
    showAt(view, 200, 200);
    addRect(view, QRectF(0, 0, 2000, 2000));
    view.fitView();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->minimum());
    const int before = view.verticalScrollBar()->value();

    if (pressControlFirst) {
        QTest::keyPress(&view, Qt::Key_Control);
        if (focusOutInstead) {
            // No key release follows, as when the user switches away with Control down. The view
            // has to forget the key on focus loss, or the wheel would go on zooming.
            QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(&view, &focusOut);
        } else {
            QTest::keyRelease(&view, Qt::Key_Control);
        }
    }

    wheel(view, -1);
    // An identity transform shows that the notch was not taken as a zoom as well.
    QCOMPARE(view.transform(), QTransform());
    QVERIFY2(view.verticalScrollBar()->value() > before, "the wheel should scroll down");
}

void TestZoomGraphicsView::keysDoNotScroll()
{
    ZoomGraphicsView view(nullptr, false, false);
    showAt(view, 200, 200);
    addRect(view, QRectF(0, 0, 2000, 2000));
    view.fitView();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->minimum());
    const int before = view.verticalScrollBar()->value();

    // A plain scroll area moves on both keys. Starting from the minimum leaves room below, so an
    // unchanged value means that the keys were really ignored.
    QTest::keyClick(&view, Qt::Key_PageDown);
    QTest::keyClick(&view, Qt::Key_Down);
    QCOMPARE(view.verticalScrollBar()->value(), before);
}

void TestZoomGraphicsView::resizeRefitsUnlessControlHeld()
{
    ZoomGraphicsView view(nullptr, true, false);
    showAt(view, 400, 300);
    addRect(view, QRectF(0, 0, 50, 50));
    view.fitView();

    QTest::keyPress(&view, Qt::Key_Control);
    wheel(view);
    wheel(view);
    wheel(view);
    // With Control down the resize must keep the zoom of three notches, about 1.52, instead of
    // fitting again.
    view.resize(500, 350);
    QCoreApplication::processEvents();
    QCOMPARE(view.size(), QSize(500, 350));
    QVERIFY(qFuzzyCompare(view.transform().m11(), std::pow(zoomStep, 3)));

    QTest::keyRelease(&view, Qt::Key_Control);
    // The size has to differ from the last one, since setting the same size sends no resize event
    // and nothing would be fitted.
    view.resize(450, 320);
    QCoreApplication::processEvents();
    QCOMPARE(view.transform(), QTransform());
}

void TestZoomGraphicsView::contextMenuOffersSaveImage()
{
    ZoomGraphicsView view(nullptr, true, false);
    // Under this policy Qt builds the context menu from the widget's actions(), so the action must
    // also be in that list to appear.
    QCOMPARE(view.contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(view.actions().contains(view.saveImageAction));
    QCOMPARE(view.saveImageAction->text(), QStringLiteral("Save image..."));
    QVERIFY2(!view.saveImageAction->icon().isNull(), "the picture_save icon resource is missing");
}

QTEST_MAIN(TestZoomGraphicsView)
#include "tst_ZoomGraphicsView.moc"
