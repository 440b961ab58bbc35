#include "gui/model/FormulaWidget.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <qwt_text.h>

namespace Vermalia {

FormulaWidget::FormulaWidget(QWidget* parent)
    : QLabel(parent)
{
    setStyleSheet(QStringLiteral("background-color:white;"));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMargin(5);
}

void FormulaWidget::setMathML(const QString& text)
{
    mathML = text;
    render();
    update();
}

void FormulaWidget::render()
{
    QwtText document(mathML, QwtText::MathMLText);
    QFont font;
    font.setPointSizeF(baseFontPointSize);
    document.setFont(font);
    document.setColor(foregroundColour);
    document.setBackgroundBrush(backgroundColour);
    document.setPaintAttribute(QwtText::PaintBackground, true);

    const QSizeF exactSize = mathML.isEmpty() ? QSizeF() : document.textSize(font);
    const QSize size(qRound(exactSize.width()), qRound(exactSize.height()));
    QPixmap picture;
    if (size.width() > 0 && size.height() > 0) {
        picture = QPixmap(size);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.setFont(font);
        document.draw(&painter, QRectF(QPointF(0, 0), exactSize));
    }
    setPixmap(picture);
    setMinimumSize(100, 100);
}

} // namespace Vermalia
