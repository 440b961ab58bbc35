/*
 * Keeps a MathML text and shows it as a picture, drawn either at once or after a pause in the
 * calls. Both setters store the text first, and render() reads the stored text, so a delayed
 * picture shows the latest one.
 */
#include "gui/model/FormulaWidget.h"

#include "gui/model/MathMLLayout.h"

#include <QFont>
#include <QPixmap>

namespace Vermalia {

FormulaWidget::FormulaWidget(QWidget* parent)
    : QLabel(parent), renderTimer(new QTimer(this))
{
    renderTimer->setSingleShot(true);
    renderTimer->setInterval(idleMs);
    connect(renderTimer, &QTimer::timeout, this, [this] {
        render();
        update();
    });
    setStyleSheet(QStringLiteral("background-color:white;"));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void FormulaWidget::setMathML(const QString& text)
{
    // A delayed render still waiting would only draw this same text again.
    renderTimer->stop();
    mathML = text;
    render();
    update();
}

void FormulaWidget::setMathMLWhenIdle(const QString& text)
{
    mathML = text;
    // Starting a running timer restarts it, so calls closer together than idleMs give one render.
    renderTimer->start();
}

bool FormulaWidget::renderPending() const
{
    return renderTimer->isActive();
}

void FormulaWidget::render()
{
    QFont font;
    font.setPointSizeF(baseFontPointSize);
    const MathMLLayout layout(mathML, font);
    const QPixmap picture = layout.picture(backgroundColour, foregroundColour);
    setPixmap(picture);
    setMinimumSize(100, 100);
    // Inside a scroll area the label is as large as its picture.
    resize(picture.isNull() ? minimumSize() : picture.size().expandedTo(minimumSize()));
}

} // namespace Vermalia
