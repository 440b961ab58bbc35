/*
 * Checks the text, colours, stored data and context menus of the list that ModelProdListWidget
 * builds from a model. Each product gives one row, followed by one row for every link that ends in
 * it. The constructor fills the list, and later changes to the model are shown after refill().
 * Most tests parse a small model text, build the widget and compare its rows with literal
 * expectations, while the menu test shows the widget on screen and calls its slot directly.
 */
#include "gui/model/ModelProdListWidget.h"
#include "model/Model.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

using namespace Vermalia;

namespace {

// Collects the row texts from top to bottom, so that a whole list can be compared at once and a
// failure names the first differing row.
QStringList lines(const QListWidget& list)
{
    QStringList result;
    for (int i = 0; i < list.count(); ++i)
        result.append(list.item(i)->text());
    return result;
}

} // namespace

class TestModelProdListWidget : public QObject
{
    Q_OBJECT

private slots:
    void listLines_data();
    void listLines();
    void coloursFontAndData();
    void refillFollowsModel();
    void contextMenus();
};

// Products are expected in order of id, whatever their order in the text, but links keep their
// text order: 12 stands before 9 under product 0. A negative hc gives the |-- arrow, while zero
// and positive values give <--. The regulator in brackets is filled up to six columns and the word
// "or" to the width of "and", so the dc values line up.
void TestModelProdListWidget::listLines_data()
{
    QTest::addColumn<QString>("modelText");
    QTest::addColumn<QStringList>("expected");

    // Numbers are shown with six significant digits, so 0.123456789 becomes 0.123457, and very
    // small ones such as 1e-07 keep the exponent form.
    QTest::newRow("ids below 10: no padding, links indented by three")
        << QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0|4 0.5 0.8 0.1 0"
                          "*2 4 0.3 2.5 1|4 0 0.123456789 -3 0|1 0 1e-07 2 1)")
        << QStringList{QStringLiteral("[0] ini=-1 lim=0.5 deg=0.2 dif=0"),
                       QStringLiteral("   |-- [4]   or  dc=0.123457 hc=-3"),
                       QStringLiteral("   <-- [1]   and dc=1e-07 hc=2"),
                       QStringLiteral("[1] ini=-2 lim=0.3 deg=0.1 dif=0"),
                       QStringLiteral("[2] ini=-3 lim=0.7 deg=0.4 dif=0"),
                       QStringLiteral("[3] ini=0 lim=0.25 deg=0.15 dif=0"),
                       QStringLiteral("[4] ini=0.5 lim=0.8 deg=0.1 dif=0"),
                       QStringLiteral("   <-- [2]   and dc=0.3 hc=2.5")};
    // Ids 0 to 12 (listed out of order): one-digit ids get one leading space,
    // every link line four spaces; a two-digit regulator has no extra space.
    QTest::newRow("ids above 9: one-digit ids padded, links indented by four")
        << QStringLiteral("(12 0 0.1 0.1 0|0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0|"
                          "4 0 0.1 0.1 0|5 0 0.1 0.1 0|6 0 0.1 0.1 0|7 0 0.1 0.1 0|8 0 0.1 0.1 0|9 0 0.1 0.1 0|"
                          "10 0 0.1 0.1 0.5|11 0 0.1 0.1 0*12 0 0.5 2 0|3 12 0.5 -1 1|9 0 0.5 0 1)")
        << QStringList{QStringLiteral(" [0] ini=-1 lim=0.5 deg=0.2 dif=0"),
                       QStringLiteral("    <-- [12]  or  dc=0.5 hc=2"),
                       QStringLiteral("    <-- [9]   and dc=0.5 hc=0"),
                       QStringLiteral(" [1] ini=-2 lim=0.3 deg=0.1 dif=0"),
                       QStringLiteral(" [2] ini=-3 lim=0.7 deg=0.4 dif=0"),
                       QStringLiteral(" [3] ini=0 lim=0.25 deg=0.15 dif=0"),
                       QStringLiteral(" [4] ini=0 lim=0.1 deg=0.1 dif=0"),
                       QStringLiteral(" [5] ini=0 lim=0.1 deg=0.1 dif=0"),
                       QStringLiteral(" [6] ini=0 lim=0.1 deg=0.1 dif=0"),
                       QStringLiteral(" [7] ini=0 lim=0.1 deg=0.1 dif=0"),
                       QStringLiteral(" [8] ini=0 lim=0.1 deg=0.1 dif=0"),
                       QStringLiteral(" [9] ini=0 lim=0.1 deg=0.1 dif=0"),
                       QStringLiteral("[10] ini=0 lim=0.1 deg=0.1 dif=0.5"),
                       QStringLiteral("[11] ini=0 lim=0.1 deg=0.1 dif=0"),
                       QStringLiteral("[12] ini=0 lim=0.1 deg=0.1 dif=0"),
                       QStringLiteral("    |-- [3]   and dc=0.5 hc=-1")};
}

void TestModelProdListWidget::listLines()
{
    QFETCH(QString, modelText);
    QFETCH(QStringList, expected);

    Model model;
    QVERIFY(model.fromString(modelText));
    ModelProdListWidget list(&model);
    QCOMPARE(lines(list), expected);
}

void TestModelProdListWidget::coloursFontAndData()
{
    // Used: 0 to 3 and 5 (regulates 0); 4 only receives a link, so it is unused.
    Model model;
    // In link order this is 5 to 0, 0 to 4 and 1 to 4, which gives nine rows: six products and
    // three links.
    QVERIFY(model.fromString(QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0|"
                                            "4 0 0.1 0.1 0|5 0 0.1 0.1 0*5 0 0.5 2 0|0 4 0.5 1 1|1 4 0.5 1 1)")));
    ModelProdListWidget list(&model);

    // One expected row. The text is only a fragment to look for, and background leaves out alpha,
    // which has its own field. For a product row userData is the product's number; for a link row
    // it is the position among the links of that product, so 5 to 0 has 0, 0 to 4 has 0 and 1 to 4
    // has 1.
    struct Line
    {
        const char* text;
        QRgb background;
        int alpha;
        QColor foreground;
        int userData;
    };
    // A link row takes the colours of the product it stands under, not of its regulator: the link
    // from 0 is grey on white because 4 is unused. Used products are half transparent, unused ones
    // opaque white.
    const QList<Line> expected = {
        {"[0]", 0xf6300a, 127, Qt::black, 0}, {"<-- [5]", 0xf6300a, 127, Qt::black, 0},
        {"[1]", 0x00c000, 127, Qt::black, 1}, {"[2]", 0x0a62da, 127, Qt::black, 2},
        {"[3]", 0xff00ff, 127, Qt::black, 3}, {"[4]", 0xffffff, 255, Qt::gray, 4},
        {"<-- [0]", 0xffffff, 255, Qt::gray, 0}, {"<-- [1]", 0xffffff, 255, Qt::gray, 1},
        // The fifth used product takes colour index 4 although its id is 5.
        {"[5]", 0xffff00, 127, Qt::black, 5},
    };
    // Checked first because item(i) returns null beyond the last row, and the loop dereferences
    // it.
    QCOMPARE(list.count(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QListWidgetItem* item = list.item(i);
        const Line& line = expected.at(i);
        QVERIFY2(item->text().contains(QLatin1String(line.text)), qPrintable(item->text()));
        const QColor background = item->background().color();
        // QColor::rgb() always sets the top byte to 255, so it is masked off here and alpha is
        // compared separately.
        QCOMPARE(background.rgb() & 0xffffff, line.background);
        QCOMPARE(background.alpha(), line.alpha);
        QCOMPARE(item->foreground().color(), line.foreground);
        QCOMPARE(item->data(Qt::UserRole).toInt(), line.userData);
        // QFont reports the family that was asked for, so this holds even where no such font is
        // installed; the style hint then steers the substitute.
        QCOMPARE(item->font().family(), QStringLiteral("Monospace"));
        QCOMPARE(item->font().styleHint(), QFont::TypeWriter);
    }
}

void TestModelProdListWidget::refillFollowsModel()
{
    Model model;
    QVERIFY(model.fromString(QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0*1 0 0.5 2 1)")));
    ModelProdListWidget list(&model);
    // Four products and the link from 1 to 0.
    QCOMPARE(list.count(), 5);
    // Removing product 1 also removes its link into 0, so two of the five rows go and three
    // remain.
    model.removeProduct(1);
    list.refill();
    QCOMPARE(lines(list), (QStringList{QStringLiteral("[0] ini=-1 lim=0.5 deg=0.2 dif=0"),
                                      QStringLiteral("[2] ini=-3 lim=0.7 deg=0.4 dif=0"),
                                      QStringLiteral("[3] ini=0 lim=0.25 deg=0.15 dif=0")}));
    model.clear();
    list.refill();
    QCOMPARE(list.count(), 0);
}

void TestModelProdListWidget::contextMenus()
{
    Model model;
    QVERIFY(model.fromString(QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0*)")));
    ModelProdListWidget list(&model);
    // The height leaves empty space below the four rows, which the click at y = 290 further down
    // relies on.
    list.resize(300, 300);
    list.show();
    // Item rectangles and popup menus are used below, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    // An action without an icon adds an extra entry, so one comparison covers texts, order and
    // icons.
    const auto texts = [](const QMenu* menu) {
        QStringList result;
        for (const QAction* action : menu->actions()) {
            result.append(action->text());
            if (action->icon().isNull())
                result.append(QStringLiteral("<no icon>"));
        }
        return result;
    };
    QCOMPARE(texts(list.emptySpaceMenu), QStringList{QStringLiteral("Add new product")});
    QCOMPARE(texts(list.itemMenu), (QStringList{QStringLiteral("Replace product"), QStringLiteral("Remove component")}));

    // On an item: it becomes current and the item menu opens.
    const QPoint onThird = list.visualItemRect(list.item(2)).center();
    // The slot is called directly with a viewport position, the coordinates that visualItemRect()
    // returns, so no mouse event is needed.
    list.contextMenuCalled(onThird);
    QCOMPARE(list.currentRow(), 2);
    // Waits with the event loop running, as the menu may become visible only after the call has
    // returned.
    QTRY_VERIFY(list.itemMenu->isVisible());
    QVERIFY(!list.emptySpaceMenu->isVisible());
    // Closed by hand, otherwise the check below that this menu is not visible would fail.
    list.itemMenu->hide();

    // Below the last item: the empty-space menu.
    list.contextMenuCalled(QPoint(10, 290));
    QTRY_VERIFY(list.emptySpaceMenu->isVisible());
    QVERIFY(!list.itemMenu->isVisible());
    list.emptySpaceMenu->hide();

    // The placeholder actions change nothing.
    QSignalSpy modified(&list, &ModelProdListWidget::modified);
    // Triggers all three actions directly, without opening a menu.
    for (QAction* action : list.itemMenu->actions() + list.emptySpaceMenu->actions())
        action->trigger();
    QCOMPARE(modified.count(), 0);
    QCOMPARE(list.count(), 4);
    // The model is checked besides the rows, since a change to it would not show in the list
    // before a refill().
    QCOMPARE(model.products.size(), 4);
}

QTEST_MAIN(TestModelProdListWidget)
#include "tst_ModelProdListWidget.moc"
