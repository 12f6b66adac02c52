/*
 * Shows a batch's pages in a table, one row each. The user ticks rows, picks a stored route where
 * a page has several candidates, saves the ticked rows into the logbook or opens a page. m_pages
 * holds what each page offers, and m_saves, one optional per row, its last save; showRow draws a
 * row from both and updateHeading counts ticked and saved rows. Saving runs each ticked row
 * through saveRow, a new route first through the modal grade dialog, and ends in a summary. Keys
 * in the table and the lists pass through eventFilter, and Tab follows tabChain.
 */
#include "ui/BatchReviewDialog.h"

#include "import/BatchSummary.h"
#include "import/FailureGuard.h"
#include "ui/DesignScale.h"
#include "ui/GradeDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/TabChain.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Every cell can be selected but not edited; the summit cell gets its tick box later, only where
// the row can be saved.
QTableWidgetItem *cell()
{
    auto *item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// A cell's text; the whole of it shows on hover, also where the column cuts it.
void setCellText(QTableWidgetItem *item, const QString &text, const QString &toolTip = QString())
{
    item->setText(text);
    item->setToolTip(toolTip.isEmpty() ? text : toolTip);
}

// The detail goes on a second line; with no detail, the outcome stands alone.
QString outcomeWithDetail(const QString &outcome, const QString &detail)
{
    return detail.isEmpty() ? outcome : outcome + u'\n' + detail;
}

// The item data of a row's list: a stored route's index in the page's candidates, or this for
// "Neuer Weg".
constexpr int NewRouteItem = -1;

} // namespace

// m_saves starts with one empty entry per page. m_linkCount is at least the page count: 3 links
// and 5 pages give 5. Both read m_pages after it was moved in, which holds while m_pages is
// declared before them.
BatchReviewDialog::BatchReviewDialog(QList<BatchPage> pages, int linkCount, Logbook &logbook, ImportDisplays &reports,
                                     QWidget *parent)
    : QDialog(parent)
    , m_pages(std::move(pages))
    , m_saves(m_pages.size())
    , m_linkCount(std::max(linkCount, int(m_pages.size())))
    , m_logbook(logbook)
    , m_reports(reports)
{
    setObjectName(QStringLiteral("BatchReviewDialog"));
    setWindowTitle(QStringLiteral("Alle Wege dieser Seite"));
    resize(900, 560);

    auto *layout = new QVBoxLayout(this);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("BatchHeading"));
    m_heading->setWordWrap(true);
    // Plain text, so nothing in the heading is read as markup.
    m_heading->setTextFormat(Qt::PlainText);
    layout->addWidget(m_heading);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    m_table = new QTableWidget(splitter);
    m_table->setObjectName(QStringLiteral("BatchRows"));
    m_table->setAccessibleName(QStringLiteral("Besuchte Seiten"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the buttons; the arrows move between the rows.
    m_table->setTabKeyNavigation(false);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->setColumnCount(ColumnCount);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Gipfel"), QStringLiteral("Weg"), QStringLiteral("Schlüssel"),
                                        QStringLiteral("Ergebnis"), QStringLiteral("Neu")});
    // Fixed widths: sizing columns to their contents would measure every row. A cut text shows
    // whole on hover and in the detail below. The widths are drawn at 96 dots per inch.
    const DesignScale px(*m_table);
    m_table->setColumnWidth(SummitColumn, px(190));
    m_table->setColumnWidth(RouteColumn, px(160));
    m_table->setColumnWidth(KeyColumn, px(100));
    m_table->setColumnWidth(NewCountColumn, px(45));
    // The outcome column takes whatever width the fixed columns leave.
    m_table->horizontalHeader()->setSectionResizeMode(OutcomeColumn, QHeaderView::Stretch);
    // Lets eventFilter take Space and Enter before the table does.
    m_table->installEventFilter(this);

    auto *lower = new QWidget(splitter);
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    // A long outcome (a failure's reason and the logbook's own text) scrolls rather than being cut
    // where the splitter leaves the lower part little room.
    auto *detailArea = new QScrollArea(lower);
    detailArea->setObjectName(QStringLiteral("BatchDetailArea"));
    detailArea->setWidgetResizable(true);
    detailArea->setFrameShape(QFrame::NoFrame);
    // Without a horizontal bar, the label wraps at the area's width instead of growing sideways.
    detailArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No parent here: setWidget hands the label to the scroll area.
    m_detail = new QLabel;
    m_detail->setObjectName(QStringLiteral("BatchDetail"));
    m_detail->setAccessibleName(QStringLiteral("Ergebnis der gewählten Zeile"));
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The outcome can be selected and copied but not changed.
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    detailArea->setWidget(m_detail);
    lowerLayout->addWidget(detailArea, 1);
    m_newComments = new QPlainTextEdit(lower);
    m_newComments->setObjectName(QStringLiteral("BatchNewComments"));
    m_newComments->setAccessibleName(QStringLiteral("Neue Einträge der gewählten Zeile"));
    m_newComments->setReadOnly(true);
    m_newComments->setPlaceholderText(QStringLiteral("Neue Einträge des gewählten Weges"));
    // The new entries get twice the height of the outcome above them.
    lowerLayout->addWidget(m_newComments, 2);
    // The table starts at three times the height of the part below it.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto *buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(QStringLiteral("&Ausgewählte speichern"), QDialogButtonBox::ActionRole);
    m_save->setObjectName(QStringLiteral("BatchSave"));
    m_save->setAccessibleName(QStringLiteral("Ausgewählte speichern"));
    // No button becomes the default, so Enter in the table reaches eventFilter.
    m_save->setAutoDefault(false);
    QPushButton *close = buttons->addButton(QStringLiteral("Schl&ießen"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("BatchClose"));
    close->setAccessibleName(QStringLiteral("Schließen"));
    close->setAutoDefault(false);
    layout->addWidget(buttons);
    // Filled before the signals are connected, so filling calls none of the handlers below.
    fillTable();

    connect(m_save, &QPushButton::clicked, this, [this] { runGuarded(m_reports, [this] { saveTicked(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_table, &QTableWidget::itemSelectionChanged, this,
            [this] { runGuarded(m_reports, [this] { showSelectedRow(); }); });
    // A user's click on a tick box changes the summit item, and the heading's count follows.
    // Changes the code makes under a QSignalBlocker do not arrive here, so those places update the
    // heading themselves.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == SummitColumn)
            updateHeading();
    });
    connect(m_table, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { runGuarded(m_reports, [this, row] { openRow(row); }); });
    m_table->setFocus();
}

void BatchReviewDialog::fillTable()
{
    // Blocks itemChanged, which would recount the heading for every item set; the count is made
    // once at the end.
    const QSignalBlocker blocker(m_table);
    m_table->setUpdatesEnabled(false);
    m_table->setRowCount(int(m_pages.size()));
    for (int row = 0; row < m_pages.size(); ++row) {
        // All five items exist before the row is drawn, since showRow and setCellText use each of
        // them without a null check.
        for (int column = 0; column < ColumnCount; ++column)
            m_table->setItem(row, column, cell());
        const BatchPage &page = m_pages.at(row);
        // A known route with new comments comes ticked; a new route is the user's to tick.
        if (savableInBatch(page)) {
            QTableWidgetItem *first = m_table->item(row, SummitColumn);
            first->setFlags(first->flags() | Qt::ItemIsUserCheckable);
            // Any other savable outcome, a new route among them, starts unticked.
            first->setCheckState(page.outcome == BatchOutcome::NewComments ? Qt::Checked : Qt::Unchecked);
        }
        if (page.outcome == BatchOutcome::Candidates)
            offerCandidates(row);
        showRow(row);
    }
    m_table->setUpdatesEnabled(true);
    updateHeading();
}

QList<QWidget *> BatchReviewDialog::tabChain() const
{
    // Reading order: the table and the lists in its rows, the selected row's text, the buttons.
    QList<QWidget *> chain{m_table};
    // Lists come in row order; a row whose list was removed after its save is skipped.
    for (int row = 0; row < m_table->rowCount(); ++row)
        if (QComboBox *list = candidateList(row))
            chain << list;
    // Found by object name, as neither widget is kept in a member.
    chain << findChild<QWidget *>(QStringLiteral("BatchDetailArea")) << m_newComments << m_save
          << findChild<QWidget *>(QStringLiteral("BatchClose"));
    return chain;
}

bool BatchReviewDialog::focusNextPrevChild(bool next)
{
    // Falls back to QDialog's own order when moveFocusAlong gives false.
    return moveFocusAlong(tabChain(), next) || QDialog::focusNextPrevChild(next);
}

// Puts a list in the outcome cell of a page with several candidates. Each stored route's item data
// is its index in page.candidates; the last item's is NewRouteItem.
void BatchReviewDialog::offerCandidates(int row)
{
    const BatchPage &page = m_pages.at(row);
    auto *list = new QComboBox;
    list->setObjectName(QStringLiteral("BatchCandidates"));
    list->setPlaceholderText(QStringLiteral("mehrere Kandidaten: Weg wählen …"));
    list->setAccessibleName(QStringLiteral("Weg im Steigheft für %1").arg(page.route));
    list->setToolTip(QStringLiteral("Der Weg im Steigheft, zu dem die Seite „%1“ gehört").arg(page.route));
    QStringList names;
    for (const RouteRow &candidate : page.candidates)
        names << candidate.name;
    for (int index = 0; index < page.candidates.size(); ++index) {
        // Two candidates named Nordweg show with their keys in brackets; a name that occurs once
        // shows alone.
        const RouteRow &candidate = page.candidates.at(index);
        // Two stored routes of one name are told apart by their keys.
        list->addItem(names.count(candidate.name) > 1 ? QStringLiteral("%1 (%2)").arg(candidate.name, candidate.reg)
                                                      : candidate.name,
                      index);
    }
    // Below the stored routes, as the main window's box beside its list: the page is a route the
    // logbook does not hold yet.
    list->insertSeparator(list->count());
    // The separator before this item carries no data, so candidateChosen ignores it.
    list->addItem(QStringLiteral("Neuer Weg"), NewRouteItem);
    list->setItemData(list->count() - 1,
                      QStringLiteral("„%1“ als neuen Weg am Gipfel %2 speichern").arg(page.route, page.summit),
                      Qt::ToolTipRole);
    // Nothing is chosen at first and the placeholder shows; activated fires only on a user's
    // choice, so this sets off nothing.
    list->setCurrentIndex(-1);
    connect(list, &QComboBox::activated, this,
            [this, row](int index) { runGuarded(m_reports, [this, row, index] { candidateChosen(row, index); }); });
    // The list covers the cell's item, which still holds the outcome text and tip that showRow and
    // showSelectedRow use.
    m_table->setCellWidget(row, OutcomeColumn, list);
    // After the table's own filter on the list, which would keep Tab to itself: this one comes first.
    list->installEventFilter(this);
}

QComboBox *BatchReviewDialog::candidateList(int row) const
{
    return qobject_cast<QComboBox *>(m_table->cellWidget(row, OutcomeColumn));
}

void BatchReviewDialog::candidateChosen(int row, int index)
{
    // No choice is taken while saving runs, for a row out of range, or for a row already saved or
    // stored.
    if (m_saving || row < 0 || row >= m_pages.size())
        return;
    const std::optional<BatchSave> &save = m_saves.at(row);
    if (save && savedOrStored(*save))
        return;
    QComboBox *list = candidateList(row);
    const QVariant item = list ? list->itemData(index) : QVariant();
    // An index with no data, such as the separator's, is ignored.
    if (!item.isValid())
        return;
    BatchPage &page = m_pages[row];
    // Both change m_pages[row] itself, which savableInBatch and showRow then read.
    if (item.toInt() == NewRouteItem)
        chooseNewRoute(page);
    else
        chooseCandidate(m_logbook, page, item.toInt());
    // A row not stored (its grade dialog cancelled, its save failed) is decided anew: what its
    // last save said no longer holds.
    m_saves[row].reset();
    QTableWidgetItem *first = m_table->item(row, SummitColumn);
    {
        // Blocked so itemChanged does not fire; the heading is updated below.
        const QSignalBlocker blocker(m_table);
        if (savableInBatch(page)) {
            // A row that can now be saved comes ticked, since the choice was the user's; otherwise
            // its tick box goes.
            first->setFlags(first->flags() | Qt::ItemIsUserCheckable);
            first->setCheckState(Qt::Checked);
        } else {
            first->setFlags(first->flags() & ~Qt::ItemIsUserCheckable);
            first->setData(Qt::CheckStateRole, QVariant());
        }
    }
    showRow(row);
    updateHeading();
    // selectRow emits no change when the row is already selected, so the detail is shown
    // explicitly.
    m_table->selectRow(row);
    showSelectedRow();
}

void BatchReviewDialog::showRow(int row)
{
    // Setting the summit text would emit itemChanged and recount the heading for every row drawn.
    const QSignalBlocker blocker(m_table);
    const BatchPage &page = m_pages.at(row);
    const std::optional<BatchSave> &save = m_saves.at(row);

    const QString address = page.url.toDisplayString();
    // Where showsAddress holds, the address stands in for the summit; otherwise the summit shows
    // and its tip adds the address below.
    setCellText(m_table->item(row, SummitColumn), showsAddress(page) ? address : page.summit,
                showsAddress(page) ? address : page.summit + u'\n' + address);
    // The page's name; the route chosen for it shows in its list.
    QString routeTip = page.route;
    if (newRouteChosen(page))
        routeTip = QStringLiteral("%1 (als neuer Weg)").arg(page.route);
    else if (!page.chosenRoute.isEmpty())
        routeTip = QStringLiteral("%1 (im Steigheft: %2)").arg(page.route, page.chosenRoute);
    setCellText(m_table->item(row, RouteColumn), page.route, routeTip);
    // A key returned by the save wins over the page's own.
    setCellText(m_table->item(row, KeyColumn), save && !save->reg.isEmpty() ? save->reg : page.reg);

    const bool done = save && savedOrStored(*save);
    QString outcome;
    QString detail;
    // A save's text replaces the page's outcome. A row with candidates shows its outcome without
    // detail; otherwise a chosen route is named before the outcome.
    if (save) {
        outcome = saveText(*save);
        detail = save->detail;
    } else if (page.outcome == BatchOutcome::Candidates) {
        outcome = outcomeText(page);
    } else {
        outcome = page.chosenRoute.isEmpty() ? outcomeText(page)
                                             : QStringLiteral("%1 gewählt: %2").arg(page.chosenRoute, outcomeText(page));
        detail = page.detail;
    }
    if (const QString moved = movedText(page); !moved.isEmpty())
        outcome += QStringLiteral(" – ") + moved;
    setCellText(m_table->item(row, OutcomeColumn), outcome, outcomeWithDetail(outcome, detail));
    // A new route stores every entry of its page: its count shows also when it is none.
    const bool counted = !done && (page.newCount > 0 || page.outcome == BatchOutcome::NewRoute);
    // A new route with no entries shows 0, while any other outcome with none shows an empty cell.
    setCellText(m_table->item(row, NewCountColumn), counted ? QString::number(page.newCount) : QString());

    // A saved row is done: its outcome takes the place of the candidates.
    if (done) {
        if (candidateList(row))
            m_table->removeCellWidget(row, OutcomeColumn);
        QTableWidgetItem *first = m_table->item(row, SummitColumn);
        first->setFlags(first->flags() & ~Qt::ItemIsUserCheckable);
        first->setData(Qt::CheckStateRole, QVariant());
    } else if (QComboBox *list = candidateList(row)) {
        // The list covers the cell, so it carries the cell's tip itself.
        list->setToolTip(outcomeWithDetail(outcome, detail));
    }
}

bool BatchReviewDialog::isTicked(int row) const
{
    const QTableWidgetItem *item = m_table->item(row, SummitColumn);
    // A row without a tick box counts as unticked, whatever check state its item kept.
    return item && (item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked;
}

void BatchReviewDialog::setTicked(int row, bool ticked)
{
    QTableWidgetItem *item = m_table->item(row, SummitColumn);
    // Not blocked: the itemChanged this emits updates the heading.
    if (item && (item->flags() & Qt::ItemIsUserCheckable))
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void BatchReviewDialog::updateHeading()
{
    int ticked = 0;
    int saved = 0;
    for (int row = 0; row < m_pages.size(); ++row) {
        ticked += isTicked(row) ? 1 : 0;
        const std::optional<BatchSave> &save = m_saves.at(row);
        // A save that found nothing new is done but not counted as saved.
        saved += save && savedOrStored(*save) && save->outcome != BatchSave::Outcome::NothingNew ? 1 : 0;
    }
    m_heading->setText(reviewHeading(int(m_pages.size()), m_linkCount, saved, ticked));
    // Disabled while a save is running, even with ticks.
    m_save->setEnabled(ticked > 0 && !m_saving);
}

void BatchReviewDialog::showSelectedRow()
{
    const QList<QTableWidgetItem *> selected = m_table->selectedItems();
    if (selected.isEmpty()) {
        m_detail->clear();
        m_newComments->clear();
        return;
    }
    // With single selection, the first selected item's row is the selected row.
    const int row = selected.first()->row();
    const BatchPage &page = m_pages.at(row);
    // A moved page's new address is in its outcome; below it, the address it moved from.
    const QString address = page.movedFrom.isEmpty()
                                ? page.url.toDisplayString()
                                : QStringLiteral("bisherige Adresse: ") + page.movedFrom.toDisplayString();
    // The outcome cell's tip holds the outcome and its detail; the address goes below it.
    m_detail->setText(m_table->item(row, OutcomeColumn)->toolTip() + u'\n' + address);
    // A saved or stored row shows no new entries.
    const std::optional<BatchSave> &save = m_saves.at(row);
    // A new route: the very text its save stores.
    m_newComments->setPlainText(save && savedOrStored(*save)             ? QString()
                                : page.outcome == BatchOutcome::NewRoute ? newRouteComments(page).text
                                                                         : page.newLines.join(u'\n'));
}

void BatchReviewDialog::openRow(int row)
{
    // Only a row in range asks for its page to be opened.
    if (row >= 0 && row < m_pages.size())
        emit openRequested(m_pages.at(row).url);
}

bool BatchReviewDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses are handled here.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_table && key->modifiers() == Qt::NoModifier) {
        const int row = m_table->currentRow();
        // With no current row, the table handles the key.
        if (row < 0)
            return false;
        switch (key->key()) {
        case Qt::Key_Space:
            // Space toggles the tick. On a row without a tick box it changes nothing but is still
            // taken.
            setTicked(row, !isTicked(row));
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A row with candidates opens its list first; Enter there chooses.
            if (QComboBox *list = candidateList(row); list && list->currentIndex() < 0) {
                list->setFocus();
                list->showPopup();
            } else {
                runGuarded(m_reports, [this, row] { openRow(row); });
            }
            return true;
        default:
            return false;
        }
    }
    // Escape in a row's list goes back to the table; Tab goes on along the window.
    if (qobject_cast<QComboBox *>(watched) && key->key() == Qt::Key_Escape) {
        m_table->setFocus();
        return true;
    }
    // Tab and Shift+Tab, which arrives as Backtab, in a list follow tabChain; with Ctrl or Alt
    // they are left to the list.
    if (qobject_cast<QComboBox *>(watched) && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return focusNextPrevChild(key->key() == Qt::Key_Tab);
    return QDialog::eventFilter(watched, event);
}

// A missing dialog and a refused key each end as a save with its problem; a cancelled dialog ends
// as skipped.
BatchSave BatchReviewDialog::saveNewRouteRow(const BatchPage &page)
{
    // m_gradeDialog hands out the dialog; when it is unset or returns null, the row cannot be
    // saved.
    GradeDialog *dialog = m_gradeDialog ? m_gradeDialog() : nullptr;
    if (!dialog) {
        BatchSave save;
        save.problem = QStringLiteral("Der Dialog für fehlende Grade ist nicht vorhanden");
        return save;
    }
    BatchSave refusal;
    const std::optional<QString> key = keyForNewRoute(m_logbook, page, refusal);
    if (!key)
        return refusal;
    dialog->showRoute(page.summit, page.route, *key);
    // Modal: the dialog runs its own event loop until it closes, which is why saveTicked guards
    // against a second run.
    dialog->showModal();
    // Cleared after closing, so the dialog does not keep this route's names.
    dialog->showRoute(QString(), QString(), QString());
    if (dialog->result() != QDialog::Accepted) {
        // Skipped: the next new route starts with empty inputs.
        dialog->reset();
        return skippedSave();
    }
    const BatchSave save = saveNewRoute(m_logbook, page, *key, *dialog, m_listener);
    // Inputs are reset only after a successful save; after a failed one they stay for the next
    // attempt.
    if (save.outcome == BatchSave::Outcome::NewRouteSaved)
        dialog->reset();
    return save;
}

BatchSave BatchReviewDialog::saveRow(int row)
{
    const BatchPage &page = m_pages.at(row);
    if (page.outcome == BatchOutcome::NewRoute)
        return saveNewRouteRow(page);
    // Any other ticked outcome saves its new comments.
    return saveNewComments(m_logbook, page, m_listener);
}

void BatchReviewDialog::saveTicked()
{
    // The modal grade dialog runs events while a save goes on, so a second click must not start
    // another round; candidateChosen checks the same flag.
    if (m_saving)
        return;
    QList<int> rows;
    // The ticked rows are collected first, since drawing a saved row again removes its tick box.
    for (int row = 0; row < m_pages.size(); ++row) {
        if (isTicked(row))
            rows << row;
    }
    if (rows.isEmpty())
        return;

    m_saving = true;
    m_save->setEnabled(false);
    for (int row : std::as_const(rows)) {
        BatchSave save;
        try {
            save = saveRow(row);
        } catch (...) {
            // Each row is saved on its own: a failure outside the logbook stops no other row.
            save.problem = currentFailureMessage();
        }
        // Each row saved gets its result, which showRow and showSummary read.
        m_saves[row] = save;
        // A row not stored stays ticked, ready to be saved again.
        showRow(row);
    }
    m_saving = false;
    updateHeading();
    showSelectedRow();
    // Only the rows of this round are summed up.
    showSummary(rows);
}

void BatchReviewDialog::showSummary(const QList<int> &rows)
{
    QList<std::pair<BatchPage, BatchSave>> saves;
    bool failed = false;
    for (int row : rows) {
        // Each row given here got its save in saveTicked just before, so the optional is set.
        saves.append({m_pages.at(row), *m_saves.at(row)});
        failed = failed || m_saves.at(row)->outcome == BatchSave::Outcome::Failed;
    }
    // A single failed row turns the message into a warning.
    MessageBoxes::show(this, QStringLiteral("Information"), failed ? QMessageBox::Warning : QMessageBox::Information,
                       saveSummary(saves));
}
