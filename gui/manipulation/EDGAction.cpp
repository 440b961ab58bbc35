/*
 * Draws one action of a manipulation as a labelled circle that can be selected in the graph. A
 * single lookup on the action's kind supplies both the label, fixed at construction, and the
 * tooltip. Painting takes its pen from the selection state and shrinks the font until the label
 * fits.
 */
#include "gui/manipulation/EDGAction.h"

#include "records/ManipulationAction.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace Vermalia {

EDGAction::EDGAction(ManipulationAction* action, ManipulationGraphView* view, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , action_(action)
    , view_(view)
    , label_(labelFor(action))
{
    setFlags(ItemIsSelectable | ItemIsFocusable);
    // The circle holds five letters at most; the tooltip names the action.
    setToolTip(toolTipFor(action));
}

EDGAction::~EDGAction() = default;

namespace {

// The label in the circle (five letters at most) and the full name.
struct ActionNames
{
    const char* label;
    const char* toolTip;
};

// A null action, or a kind without a case here, yields two empty strings, so callers never get a
// null pointer.
ActionNames namesOf(const ManipulationAction* action)
{
    if (!action)
        return {"", ""};
    switch (action->kind()) {
    case ManipulationAction::KindRemove:
        return {"Remov", QT_TRANSLATE_NOOP("Vermalia::EDGAction", "Remove: an area cut away")};
    case ManipulationAction::KindCrop:
        return {"Crop", QT_TRANSLATE_NOOP("Vermalia::EDGAction", "Crop: only an area kept")};
    case ManipulationAction::KindJoin:
        return {"Join", QT_TRANSLATE_NOOP("Vermalia::EDGAction", "Join: two pieces joined into one")};
    case ManipulationAction::KindIrradiation:
        return {"Irrad", QT_TRANSLATE_NOOP("Vermalia::EDGAction", "Irradiation of an area")};
    case ManipulationAction::KindMorphology:
        return {"Morph", QT_TRANSLATE_NOOP("Vermalia::EDGAction", "Morphology: a worm the manipulation starts from")};
    }
    return {"", ""};
}

} // namespace

QString EDGAction::labelFor(const ManipulationAction* action)
{
    return QString::fromLatin1(namesOf(action).label);
}

QString EDGAction::toolTipFor(const ManipulationAction* action)
{
    return tr(namesOf(action).toolTip);
}

void EDGAction::setOutlineColour(const QColor& colour)
{
    outlineColour_ = colour;
    update();
}

// Tries 13 pixels first and steps down until the label is at most labelWidth (36) wide. If even 8
// is too wide, the loop ends with 8 still set.
QFont EDGAction::labelFont(const QFont& base) const
{
    QFont font = base;
    for (int pixels = 13; pixels >= 8; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetricsF(font).horizontalAdvance(label_) <= labelWidth)
            break;
    }
    return font;
}

QRectF EDGAction::boundingRect() const
{
    return bounding;
}

// Hit tests follow the circle, so a click in a corner of the bounding square misses the node.
QPainterPath EDGAction::shape() const
{
    QPainterPath path;
    path.addEllipse(circle);
    return path;
}

void EDGAction::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    // The view flips y; mirror back so the label reads upright.
    painter->scale(1, -1);
    QPen pen(outlineColour_, isSelected() ? 2 : 1, isSelected() ? Qt::DotLine : Qt::SolidLine);
    painter->setPen(pen);
    painter->setBrush(fillColour);
    // The circle and the label rectangle are centred on the origin, so the mirroring leaves both
    // in place and affects only the text.
    painter->drawEllipse(circle);
    painter->setFont(labelFont(painter->font()));
    painter->setPen(labelColour);
    painter->drawText(labelRect, Qt::AlignCenter, label_);
    painter->restore();
}

// Selection happens when the button is released, so the press only keeps
// the event for this item.
void EDGAction::mousePressEvent(QGraphicsSceneMouseEvent*)
{
}

} // namespace Vermalia
