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

#include <algorithm>

namespace Vermalia {
namespace internal {

namespace {
// Room the header keeps beside a section's text.
constexpr int headerPadding = 6;
} // namespace

QSqlQueryModel* treatmentListModel(DB* db, const QString& table, QObject* owner)
{
    // The new parent deletes the model, so callers must not.
    QSqlQueryModel* model = db ? db->tableModel(table, QStringLiteral("Name")) : new QSqlQueryModel;
    model->setParent(owner);
    return model;
}

QComboBox* treatmentCombo(QSqlQueryModel* model, DB* db, int id)
{
    auto* combo = new QComboBox;
    combo->setModel(model);
    combo->setModelColumn(1);
    // Id 0 stands for no choice: like a missing database it gives row -1, which leaves the combo
    // box blank. The combo box does not own the model.
    combo->setCurrentIndex(db && id != 0 ? db->rowOfId(model, id) : -1);
    return combo;
}

void sizeTreatmentTable(QTableWidget* table, const QList<int>& widths)
{
    table->resizeColumnsToContents();
    int sum = 0;
    // Header texts such as "Start (d)" fit their narrow columns: the header
    // font shrinks (down to 6 points) until the widest text fits.
    QHeaderView* header = table->horizontalHeader();
    QFont headerFont = header->font();
    const double fullSize = headerFont.pointSizeF() > 0 ? headerFont.pointSizeF() : 9.0;
    auto fits = [&](const QFont& font) {
        const QFontMetrics metrics(font);
        for (int column = 0; column < widths.size(); ++column) {
            const QTableWidgetItem* item = table->horizontalHeaderItem(column);
            if (item && metrics.horizontalAdvance(item->text()) + headerPadding > widths.at(column))
                return false;
        }
        return true;
    };
    for (double size = fullSize; size > 6.0 && !fits(headerFont); size -= 0.5)
        headerFont.setPointSizeF(std::max(6.0, size - 0.5));
    header->setFont(headerFont);
    for (int column = 0; column < widths.size(); ++column) {
        table->setColumnWidth(column, widths.at(column));
        sum += widths.at(column);
    }
    const int chrome = table->verticalHeader()->sizeHint().width() + table->verticalScrollBar()->sizeHint().width()
                       + 2;
    // However narrow the form, the names stay readable: the table shrinks
    // only as far as its first column, and the time columns scroll.
    table->setMinimumSize(widths.isEmpty() ? 50 : widths.first() + chrome, 100);
    table->setMaximumSize(sum + chrome, 1000);
    table->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
}

void layOutTreatmentTable(QGroupBox* box, QTableWidget* table, const QList<QPushButton*>& buttons)
{
    auto* column = new QVBoxLayout;
    // The stretch comes first and pushes the buttons to the bottom.
    column->addStretch();
    for (QPushButton* button : buttons)
        column->addWidget(button);
    auto* layout = new QHBoxLayout(box);
    layout->addWidget(table);
    layout->addLayout(column);
}

} // namespace internal
} // namespace Vermalia
