/*
 * Writes the model out as coloured text lines, in ascending order of product id, with the links
 * into a product below it. refill() discards the lines and builds them anew from the model, so a
 * selection does not survive it. A right click opens one of two menus, depending on whether it hit
 * a line.
 */
#include "gui/model/ModelProdListWidget.h"

#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"
#include "model/ProductColours.h"
#include "resources/Resources.h"

#include <QAction>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QMenu>

#include <algorithm>

namespace Vermalia {

namespace {

QString g6(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

ModelProdListWidget::ModelProdListWidget(Model* model_, QWidget* parent)
    : QListWidget(parent)
    , model(model_)
    , emptySpaceMenu(new QMenu(this))
    , itemMenu(new QMenu(this))
{
    // The ":/" path below is looked up in the compiled-in resources, so this call comes first.
    initResources();
    const QIcon icon(QStringLiteral(":/Images/graphicsRegion.png"));
    QAction* add = emptySpaceMenu->addAction(icon, tr("Add new product"), this, &ModelProdListWidget::addModelProd);
    QAction* replace = itemMenu->addAction(icon, tr("Replace product"), this, &ModelProdListWidget::replaceModelProd);
    QAction* remove =
        itemMenu->addAction(icon, tr("Remove component"), this, &ModelProdListWidget::removeSelectedModelProd);
    // The handlers do nothing yet; disabled actions say so instead of silently ignoring a click.
    for (QAction* action : {add, replace, remove})
        action->setEnabled(false);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ModelProdListWidget::contextMenuCalled);
    refill();
}

void ModelProdListWidget::refill()
{
    clear();
    if (!model)
        return;

    const QSet<int> idSet = model->productIds();
    QList<int> ids(idSet.begin(), idSet.end());
    // A QSet has no fixed order. Sorting settles the line order and the colours, and makes
    // ids.last() the largest id.
    std::sort(ids.begin(), ids.end());
    if (ids.isEmpty())
        return;
    const QSet<int> used = model->usedProducts(anchorProductCount);
    const bool wideIds = ids.last() > 9;

    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);

    // Advances for used products only: if 0, 1 and 3 are used and 2 is not, they take colours 0, 1
    // and 2.
    int colourIndex = 0;
    for (int d = 0; d < ids.size(); ++d) {
        const int id = ids.at(d);
        const ModelProd* prod = model->product(id);
        QColor text = Qt::gray;
        QColor background = Qt::white;
        if (used.contains(id)) {
            text = Qt::black;
            background = QColor::fromRgb(productColour(colourIndex++));
            background.setAlpha(127);
        }
        auto addLine = [&](const QString& line, int userData) {
            // Passing the list as parent appends the item and hands over its ownership.
            auto* item = new QListWidgetItem(line, this);
            item->setData(Qt::UserRole, userData);
            item->setForeground(text);
            item->setBackground(background);
            item->setFont(font);
        };

        // Once an id has two digits, the shorter ones get a leading space, so that " [3]" lines up
        // with "[12]".
        const QString pad = wideIds && id < 10 ? QStringLiteral(" ") : QString();
        // The stored number is the position in the sorted ids, not the id: with ids 0, 2 and 5,
        // product 5 stores 2. Link lines store their position among the product's inputs, so the
        // number alone does not tell the two kinds apart.
        addLine(pad + QStringLiteral("[%1] ini=%2 lim=%3 deg=%4 dif=%5")
                          .arg(QString::number(id), g6(prod->ini), g6(prod->lim), g6(prod->deg), g6(prod->dif)),
                d);

        const QList<ModelLink*> inputs = model->linksTo(id);
        const QString indent = wideIds ? QStringLiteral("    ") : QStringLiteral("   ");
        for (int k = 0; k < inputs.size(); ++k) {
            // A negative hc is drawn as "|" and zero or more as "<". Regulator 12 with hc -2 and
            // isAnd unset starts "|-- [12]  or".
            const ModelLink* link = inputs.at(k);
            addLine(indent + QStringLiteral("%1-- [%2] %3%4 dc=%5 hc=%6")
                                 .arg(link->hc >= 0 ? QStringLiteral("<") : QStringLiteral("|"),
                                      QString::number(link->regulator),
                                      link->regulator < 10 ? QStringLiteral(" ") : QString(),
                                      link->isAnd ? QStringLiteral(" and") : QStringLiteral(" or "), g6(link->dc),
                                      g6(link->hc)),
                    k);
        }
    }
}

void ModelProdListWidget::contextMenuCalled(const QPoint& pos)
{
    // The request position is in viewport coordinates, like itemAt().
    const QPoint global = viewport()->mapToGlobal(pos);
    if (QListWidgetItem* item = itemAt(pos)) {
        setCurrentItem(item);
        // popup() returns at once; a chosen action arrives later through its slot.
        itemMenu->popup(global);
    } else {
        emptySpaceMenu->popup(global);
    }
}

void ModelProdListWidget::addModelProd() {}

void ModelProdListWidget::replaceModelProd() {}

void ModelProdListWidget::removeSelectedModelProd() {}

} // namespace Vermalia
