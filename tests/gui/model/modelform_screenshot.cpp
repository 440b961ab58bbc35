// Shows the model form on a twelve-product network with one drug and two
// RNAi treatments and saves a picture of it: modelform_screenshot OUT.png
#include "gui/model/ModelForm.h"
#include "model/Model.h"
#include "records/Drug.h"
#include "records/RNAi.h"

#include <QApplication>
#include <QPixmap>
#include <QSplitter>
#include <QTimer>
#include <qwt_mathml_text_engine.h>
#include <qwt_text.h>

#include <cstdio>

using namespace Vermalia;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: modelform_screenshot OUT.png\n");
        return 2;
    }
    QwtText::setTextEngine(QwtText::MathMLText, new QwtMathMLTextEngine());
    // Keep the user's settings out of it: the form opens at its default place.
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark-screenshot"));

    Model model;
    model.fromString(QStringLiteral(
        "(0 -1 0.62 0.21 0|1 -2 0.48 0.17 0|2 -3 0.71 0.33 0|3 0 0.35 0.42 0|4 0.12 0.55 0.28 0.35|"
        "5 0.4 0.83 0.19 0|6 0 0.44 0.51 0|7 0.2 0.67 0.24 0.12|8 -2 0.39 0.31 0|9 0.05 0.58 0.46 0.05|"
        "10 0 0.27 0.14 0|11 0 0.36 0.22 0.2"
        "*5 2 0.31 2.4 1|6 5 0.27 -3.1 0|3 6 0.44 1.8 0|0 2 0.52 -2.2 1|2 0 0.48 -2.7 1|7 0 0.36 3.3 0|"
        "3 7 0.19 1.4 0|4 7 0.41 2.1 1|1 4 0.63 1.6 0|8 1 0.29 2.9 0|2 8 0.57 1.3 1|9 1 0.34 -1.9 0|"
        "0 9 0.46 2.6 0|2 10 0.3 1.2 0|11 10 0.25 -2 1)"));

    Drug octanol;
    octanol.setName(QStringLiteral("Octanol"));
    RNAi betaCatenin;
    betaCatenin.setName(QStringLiteral("B-catenin-1"));
    RNAi apc;
    apc.setName(QStringLiteral("APC-1"));

    ModelForm form(&model, {&octanol}, {&betaCatenin, &apc}, nullptr, nullptr, false, QStringLiteral("Edit model"));
    form.resize(1280, 900);
    form.show();
    // Give the equations more room than the form's first layout does.
    for (QSplitter* splitter : form.findChildren<QSplitter*>())
        if (splitter->orientation() == Qt::Vertical)
            splitter->setSizes({420, 330, 70});

    const QString out = QString::fromLocal8Bit(argv[1]);
    int status = 1;
    QTimer::singleShot(1500, &app, [&] {
        status = form.grab().save(out) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}
