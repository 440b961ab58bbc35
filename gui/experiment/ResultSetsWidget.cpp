/*
 * Shows the result sets of an experiment as a vertical stack of widgets inside a scroll area and
 * checks them on request. Adding, copying and removing change the experiment first or alongside
 * the widget list, then updateResultsWidgets() rebuilds the layout and the titles from that list.
 * Stored morphologies are relayed between the outside and the set widgets through one signal, with
 * a flag that stops the echo.
 */
#include "gui/experiment/ResultSetsWidget.h"

#include "gui/experiment/NoWheelWidgets.h"
#include "gui/experiment/ResultSetWidget.h"
#include "records/Experiment.h"
#include "records/ResultSet.h"
#include "records/ResultantMorphology.h"

#include <QChar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Vermalia {

ResultSetsWidget::ResultSetsWidget(Experiment* experiment_, DB* db_, QWidget* parent)
    : QScrollArea(parent)
    , experiment(experiment_)
    , db(db_)
    , inner(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);

    // Sorts a copy of the list, and sets with equal periods keep the experiment's order. The
    // sorting is done only here: sets added later go to the end, and editing a period does not
    // move its widget.
    QList<ResultSet*> ordered = experiment->resultSets();
    std::stable_sort(ordered.begin(), ordered.end(), [](const ResultSet* a, const ResultSet* b) {
        return a->regenPeriod() < b->regenPeriod();
    });
    for (ResultSet* set : ordered)
        addWidget(set);
    updateResultsWidgets();
    // Set last, because a scroll area expects its widget to have its layout already.
    setWidget(inner);
}

ResultSetsWidget::~ResultSetsWidget() = default;

QString ResultSetsWidget::resultSetTitle(int position, int count)
{
    // Past "Z" the letters go on in character order.
    if (count == 1)
        return tr("Result set");
    // 65 is the code of "A": position 0 gives A, 1 gives B and 25 gives Z.
    return tr("Result set") + QLatin1Char(' ') + QChar(65 + position);
}

// Goes through the sets in display order and stops at the first problem. Within a set, missing
// morphologies are reported before a wrong sum, and that before a repeated period.
bool ResultSetsWidget::validate()
{
    if (widgets.isEmpty()) {
        QMessageBox::warning(this, tr("No results defined"),
                             tr("The results of an experiment cannot be left blank. Please, specify the "
                                "results for the experiment."),
                             QMessageBox::Ok);
        return false;
    }
    // With several sets the box also names the one at fault, after the fixed text.
    auto atFault = [this](const QString& sentence) {
        return widgets.size() > 1 ? QStringLiteral("\n\n") + sentence : QString();
    };
    QList<double> periods;
    for (int position = 0; position < widgets.size(); ++position) {
        ResultSetWidget* widget = widgets.at(position);
        const QString title = resultSetTitle(position, widgets.size());
        const QString named = tr("The set at fault is \"%1\".").arg(title);
        const ResultSet* set = widget->resultSet();
        const QList<ResultantMorphology*>& resultants = set->resultantMorphologies();
        if (resultants.isEmpty()) {
            // Scrolls to the set before the modal box opens, while the user can no longer scroll
            // to it.
            ensureWidgetVisible(widget);
            QMessageBox::warning(this, tr("No morphology defined"),
                                 tr("The resultant  morphologies of a result set cannot be left blank. "
                                    "Please, specify the resultant morphologies for the result set.")
                                     + atFault(named),
                                 QMessageBox::Ok);
            widget->addMorphButton->setFocus();
            return false;
        }
        double sum = 0.0;
        for (const ResultantMorphology* resultant : resultants)
            sum += resultant->frequency();
        // The tolerance absorbs rounding in the entered fractions: three times 0.3333 gives 0.9999
        // and passes, three times 0.33 gives 0.99 and is refused.
        if (sum < 0.999 || sum > 1.001) {
            ensureWidgetVisible(widget);
            QMessageBox::warning(this, tr("Wrong frequencies"),
                                 tr("The frequencies of the resultant morphologies of a result set should "
                                    "sum 1. Please, adjust the frequencies to sum 1.")
                                     + atFault(named),
                                 QMessageBox::Ok);
            widget->addMorphButton->setFocus();
            return false;
        }
        // One period is stored per set already passed, so the index found is also that set's
        // position. With periods 7, 14 and 7, position 2 finds index 0, and the box names set C
        // and set A. The comparison is exact, without a tolerance.
        const int earlier = periods.indexOf(set->regenPeriod());
        if (earlier >= 0) {
            ensureWidgetVisible(widget);
            QMessageBox::warning(this, tr("Regeneration period duplicated"),
                                 tr("Two result sets cannot have the same regeneration period. Please, "
                                    "specify different regeneration periods for every  result set.")
                                     + atFault(tr("\"%1\" has the same regeneration period as \"%2\".")
                                                   .arg(title, resultSetTitle(earlier, widgets.size()))),
                                 QMessageBox::Ok);
            widget->periodSpin->setFocus();
            return false;
        }
        periods.append(set->regenPeriod());
    }
    return true;
}

void ResultSetsWidget::morphologyHasChanged(int id)
{
    // A set widget that receives the signal emits its own, which is connected back to this slot;
    // without the flag the two would call each other endlessly.
    if (relaying)
        return;
    relaying = true;
    emit morphologyChanged(id);
    relaying = false;
}

void ResultSetsWidget::newResultSet()
{
    addWidget(experiment->addResultSet());
    updateResultsWidgets();
    scrollToBottomLater();
}

void ResultSetsWidget::copyResultSet(ResultSetWidget* widget)
{
    // A widget that is not in the list is ignored, so nothing is copied for it.
    if (!widgets.contains(widget))
        return;
    addWidget(experiment->copyResultSet(widget->resultSet()));
    updateResultsWidgets();
    scrollToBottomLater();
}

void ResultSetsWidget::removeResultSet(ResultSetWidget* widget)
{
    if (!widgets.removeOne(widget))
        return;
    experiment->removeResultSet(widget->resultSet());
    // The widget is still inside its own signal: it goes once that returns.
    widget->hide();
    // Without a parent the widget is no longer deleted along with inner, so the deleteLater() call
    // is what frees it.
    widget->setParent(nullptr);
    widget->deleteLater();
    updateResultsWidgets();
}

void ResultSetsWidget::updateResultsWidgets()
{
    // A widget takes a new layout only when it has none. Deleting the old one leaves the set
    // widgets alive, and on the first call there is none to delete, which is harmless.
    delete inner->layout();
    if (widgets.isEmpty()) {
        // An empty list gets a new set in the experiment too, so removing the last set replaces
        // it. The nested call then finds one widget and does the layout, so it goes one level
        // deep.
        addWidget(experiment->addResultSet());
        updateResultsWidgets();
        scrollToBottomLater();
        return;
    }
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    for (int i = 0; i < widgets.size(); ++i) {
        // Every title is set again because it depends on the count: when a second set arrives,
        // "Result set" becomes "Result set A".
        widgets.at(i)->setTitle(resultSetTitle(i, widgets.size()));
        layout->addWidget(widgets.at(i));
    }
}

void ResultSetsWidget::scrollToBottom()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

ResultSetWidget* ResultSetsWidget::addWidget(ResultSet* set)
{
    // Being a child of inner, the widget is freed with the scroll area. Its position is the list
    // size before it is appended, hence the last place.
    auto* widget = new ResultSetWidget(set, widgets.size(), db, inner);
    connect(this, &ResultSetsWidget::morphologyChanged, widget, &ResultSetWidget::morphologyHasChanged);
    connect(widget, &ResultSetWidget::morphologyChanged, this, &ResultSetsWidget::morphologyHasChanged);
    connect(widget, &ResultSetWidget::copyMe, this, &ResultSetsWidget::copyResultSet);
    connect(widget, &ResultSetWidget::removeMe, this, &ResultSetsWidget::removeResultSet);
    connect(widget, &ResultSetWidget::newResultSet, this, &ResultSetsWidget::newResultSet);
    widgets.append(widget);
    return widget;
}

void ResultSetsWidget::scrollToBottomLater()
{
    // The delay lets the new layout take effect first, as the scroll bar's maximum does not yet
    // include the added widget. With this object as context, the call is dropped if the list is
    // destroyed meanwhile.
    QTimer::singleShot(100, this, &ResultSetsWidget::scrollToBottom);
}

} // namespace Vermalia
