// The list does not own its model; refill() must be called after the model
// changes, since items keep no pointers into it.
#pragma once

#include <QListWidget>

class QMenu;
class QPoint;

namespace Vermalia {

class Model;

// One line per product and, below it, one line per link into that product;
// used products are shown on their product colour, the others in gray.
class ModelProdListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit ModelProdListWidget(Model* model, QWidget* parent = nullptr);

    // Clears the list and fills it again from the model.
    void refill();

    Model* model;
    QMenu* emptySpaceMenu;
    QMenu* itemMenu;

signals:
    // Declared for the form's wiring; the list never emits it itself.
    void modified();

public slots:
    void contextMenuCalled(const QPoint& pos);
    // The menu actions are placeholders without an effect; they are shown disabled.
    void addModelProd();
    void replaceModelProd();
    void removeSelectedModelProd();
};

} // namespace Vermalia
