#include "gui/experiment/TreatmentTable.h"

#include "db/DB.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQueryModel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Vermalia {
namespace internal {

QSqlQueryModel* treatmentListModel(DB* db, const QString& table, QObject* owner)
{
    QSqlQueryModel* model = db ? db->tableModel(table, QStringLiteral("Name")) : new QSqlQueryModel;
    model->setParent(owner);
    return model;
}

QComboBox* treatmentCombo(QSqlQueryModel* model, DB* db, int id)
{
    auto* combo = new QComboBox;
    combo->setModel(model);
    combo->setModelColumn(1);
    combo->setCurrentIndex(db && id != 0 ? db->rowOfId(model, id) : -1);
    return combo;
}

void sizeTreatmentTable(QTableWidget* table, const QList<int>& widths)
{
    table->resizeColumnsToContents();
    int sum = 0;
    for (int column = 0; column < widths.size(); ++column) {
        table->setColumnWidth(column, widths.at(column));
        sum += widths.at(column);
    }
    table->setMinimumSize(50, 100);
    const int width = sum + table->verticalHeader()->sizeHint().width()
                      + table->verticalScrollBar()->sizeHint().width() + 2;
    table->setMaximumSize(width, 1000);
    table->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
}

void layOutTreatmentTable(QGroupBox* box, QTableWidget* table, const QList<QPushButton*>& buttons)
{
    auto* column = new QVBoxLayout;
    column->addStretch();
    for (QPushButton* button : buttons)
        column->addWidget(button);
    auto* layout = new QHBoxLayout(box);
    layout->addWidget(table);
    layout->addLayout(column);
}

} // namespace internal
} // namespace Vermalia
