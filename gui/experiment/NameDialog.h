#pragma once

#include <QString>

class QWidget;

namespace Vermalia {

class DB;

// The name dialog of the records that hold only a name (drugs, RNAi): a
// modal single-line text input asked again while the name is already in the
// table.
struct NameDialog
{
    QString windowTitle;
    QString label;
    // Table whose "Name" column must not hold the name yet.
    QString table;
    QString duplicateTitle;
    QString duplicateText;

    // The texts of the drug and RNAi dialogs ("New drug" / "Edit drug", ...).
    static NameDialog drug(bool creating);
    static NameDialog rnai(bool creating);

    // The name confirmed, or an empty string when the user cancelled or
    // confirmed an empty text. Every attempt starts from defaultText.
    QString ask(QWidget* parent, DB* db, const QString& defaultText) const;
};

} // namespace Vermalia
