// Shows the model form on a twelve-product network with one drug and two
// RNAi treatments and saves a picture of it: modelform_screenshot OUT.png;
// modelform_screenshot OUT.png DATASET [first] shows the dataset's model
// instead, at the form's first size with "first".
#include "db/DB.h"
#include "gui/model/ModelForm.h"
#include "model/Model.h"
#include "records/Drug.h"
#include "records/Individual.h"
#include "records/RNAi.h"
#include "records/Search.h"

#include <QApplication>
#include <QPixmap>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <qwt_mathml_text_engine.h>
#include <qwt_text.h>

#include <cstdio>
#include <memory>

using namespace Vermalia;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: modelform_screenshot OUT.png [DATASET [first]]\n");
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

    QList<Drug*> drugs{&octanol};
    QList<RNAi*> rnais{&betaCatenin, &apc};
    std::unique_ptr<DB> db;
    std::unique_ptr<Individual> individual;
    std::unique_ptr<Search> search;
    if (argc >= 3) {
        db = std::make_unique<DB>();
        if (db->open(QString::fromLocal8Bit(argv[2])) != DB::Opened) {
            std::fprintf(stderr, "cannot open the dataset\n");
            return 1;
        }
        individual = std::make_unique<Individual>(1, db.get());
        search = std::make_unique<Search>(1, db.get(), false);
        model.fromString(individual->model()->toString());
        drugs = search->drugs();
        rnais = search->rnais();
    }
    const bool firstSize = argc == 4;
    if (firstSize)
        QSettings().remove(QStringLiteral("ModelForm"));

    ModelForm form(&model, drugs, rnais, nullptr, nullptr, false, QStringLiteral("Edit model"));
    if (!firstSize) {
        form.resize(1280, 900);
        // Give the equations more room than the form's first layout does.
        for (QSplitter* splitter : form.findChildren<QSplitter*>())
            if (splitter->orientation() == Qt::Vertical)
                splitter->setSizes({420, 330, 70});
    }
    form.show();

    const QString out = QString::fromLocal8Bit(argv[1]);
    int status = 1;
    QTimer::singleShot(1500, &app, [&] {
        status = form.grab().save(out) ? 0 : 1;
        app.quit();
    });
    app.exec();
    if (search) {
        qDeleteAll(drugs);
        qDeleteAll(rnais);
    }
    return status;
}
