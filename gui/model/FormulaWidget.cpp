/*
 * Renders MathML text into the label's pixmap through a short-lived MathMLLayout. Colours and font
 * size are read only while rendering, so a change to them shows after the next setMathML().
 */
#include "gui/model/FormulaWidget.h"

#include "gui/model/MathMLLayout.h"

#include <QFont>
#include <QPixmap>

namespace Vermalia {

FormulaWidget::FormulaWidget(QWidget* parent)
    : QLabel(parent)
{
    setStyleSheet(QStringLiteral("background-color:white;"));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void FormulaWidget::setMathML(const QString& text)
{
    mathML = text;
    render();
    update();
}

void FormulaWidget::render()
{
    QFont font;
    font.setPointSizeF(baseFontPointSize);
    const MathMLLayout layout(mathML, font);
    const QPixmap picture = layout.picture(backgroundColour, foregroundColour);
    setPixmap(picture);
    // A picture of 300 by 40 gives a label of 300 by 100.
    setMinimumSize(100, 100);
    // Inside a scroll area the label is as large as its picture.
    resize(picture.isNull() ? minimumSize() : picture.size().expandedTo(minimumSize()));
}

} // namespace Vermalia
