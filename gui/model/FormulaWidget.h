// Rendering goes through QwtText's MathML engine, which the program registers
// once at start (QwtText::setTextEngine with a QwtMathMLTextEngine); without
// it the text would be drawn as plain text. GUI thread only.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

namespace Vermalia {

// A label that shows a MathML document rendered into a picture.
class FormulaWidget : public QLabel
{
    Q_OBJECT

public:
    explicit FormulaWidget(QWidget* parent = nullptr);

    // Stores and renders the text; text that is not valid MathML leaves an
    // empty picture.
    void setMathML(const QString& text);

    QString mathML;
    QColor backgroundColour = Qt::white;
    QColor foregroundColour = Qt::black;
    double baseFontPointSize = 11.0;

private:
    void render();
};

} // namespace Vermalia
