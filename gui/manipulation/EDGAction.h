#pragma once

// A graphics item: GUI thread only. It belongs to the graph view's scene and
// is recreated on every rebuild; the action belongs to its manipulation.

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QGraphicsItem>
#include <QRectF>
#include <QString>

namespace Vermalia {

class ManipulationAction;
class ManipulationGraphView;

// One node of the action graph: a circle labelled with the action's kind.
// Selected by a click (on release); never moved.
class EDGAction : public QGraphicsItem
{
    Q_DECLARE_TR_FUNCTIONS(EDGAction)

public:
    EDGAction(ManipulationAction* action, ManipulationGraphView* view, QGraphicsItem* parent = nullptr);
    ~EDGAction() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    ManipulationAction* action() const { return action_; }
    ManipulationGraphView* view() const { return view_; }
    const QString& label() const { return label_; }
    const QColor& outlineColour() const { return outlineColour_; }
    void setOutlineColour(const QColor& colour);

    // "Morph", "Remov", "Crop", "Join" or "Irrad".
    static QString labelFor(const ManipulationAction* action);
    // The action's full name and what it does, for the node's tooltip.
    static QString toolTipFor(const ManipulationAction* action);
    // The label's font: base at 13 pixels, smaller where the label would
    // otherwise touch the circle.
    QFont labelFont(const QFont& base) const;
    // The width a label may take inside the circle.
    static constexpr double labelWidth = 36.0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    ManipulationAction* action_;
    ManipulationGraphView* view_;
    QString label_;
    QColor labelColour = Qt::black;
    QColor fillColour = Qt::white;
    QColor outlineColour_ = Qt::darkBlue;
    QRectF bounding{-22.5, -22.5, 45, 45};
    QRectF circle{-22, -22, 44, 44};
    QRectF labelRect{-19.5, -19.5, 39, 39};
};

} // namespace Vermalia
