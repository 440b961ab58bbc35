// Rendering goes through the program's own MathML layout (MathMLLayout), which
// draws the fraction bars in their places. GUI thread only.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QTimer>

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
    // Stores the text at once and renders it when the calls pause for
    // idleMs (a large model's picture costs more than a key may).
    void setMathMLWhenIdle(const QString& text);
    bool renderPending() const;
    static constexpr int idleMs = 150;

    QString mathML;
    QColor backgroundColour = Qt::white;
    QColor foregroundColour = Qt::black;
    double baseFontPointSize = 11.0;

private:
    void render();

    QTimer* renderTimer;
};

} // namespace Vermalia
