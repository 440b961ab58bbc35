#include "app/MainWindow.h"
#include "resources/Resources.h"

#include <QApplication>
#include <qwt_mathml_text_engine.h>
#include <qwt_text.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Vermalia::initResources();
    // Formula texts of the model form are MathML documents.
    QwtText::setTextEngine(QwtText::MathMLText, new QwtMathMLTextEngine());

    Vermalia::MainWindow window;
    window.show();
    return app.exec();
}
