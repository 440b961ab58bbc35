/*
 * Supplies the texts for naming a drug or an RNAi and runs the input loop. The factories fill in
 * the wording and the table to search, and ask() uses them until a free name is confirmed or the
 * user gives up.
 */
#include "gui/experiment/NameDialog.h"

#include "db/DB.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace Vermalia {

namespace {

QString tr(const char* text)
{
    // NameDialog is no QObject and has no tr() of its own, so the translation context is given by
    // hand.
    return QCoreApplication::translate("Vermalia::NameDialog", text);
}

} // namespace

NameDialog NameDialog::drug(bool creating)
{
    // The values follow the order in which the struct declares its fields; reordering those would
    // silently swap the texts.
    return {creating ? tr("New drug") : tr("Edit drug"), tr("Drug name:"), QStringLiteral("Drug"),
            tr("Drug with same name found"),
            tr("The database already contains a drug with the same name. Please, specify a different name "
               "for this drug.")};
}

NameDialog NameDialog::rnai(bool creating)
{
    return {creating ? tr("New RNAi") : tr("Edit RNAi"), tr("RNAi name:"), QStringLiteral("RNAi"),
            tr("RNAi with same name found"),
            tr("The database already contains a RNAi with the same name. Please, specify a different name "
               "for this RNAi.")};
}

QString NameDialog::ask(QWidget* parent, DB* db, const QString& defaultText) const
{
    for (;;) {
        bool ok = false;
        const QString name = QInputDialog::getText(parent, windowTitle, label, QLineEdit::Normal, defaultText, &ok);
        if (!ok || name.isEmpty())
            return QString();
        // Without a database there is nothing to compare with, and the first non-empty name is
        // accepted.
        if (!db || !db->exists(table, QStringLiteral("Name"), name))
            return name;
        QMessageBox::warning(parent, duplicateTitle, duplicateText, QMessageBox::Ok);
    }
}

} // namespace Vermalia
