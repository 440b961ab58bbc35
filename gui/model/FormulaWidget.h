// Rendering goes through the program's own MathML layout (MathMLLayout), which
// draws the fraction bars in their places. GUI thread only.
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
