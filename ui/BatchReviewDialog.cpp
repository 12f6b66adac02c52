#include "ui/BatchReviewDialog.h"

#include "import/BatchSave.h"
#include "import/FailureGuard.h"
#include "ui/MessageBoxes.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

bool needsDecision(const BatchPage &page)
{
    return page.outcome == BatchOutcome::Candidates || page.outcome == BatchOutcome::NewRoute;
}

QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

QString countedRoutes(int count)
{
    return count == 1 ? QStringLiteral("1 Weg") : QStringLiteral("%1 Wege").arg(count);
}

} // namespace

BatchReviewDialog::BatchReviewDialog(QList<BatchPage> pages, Logbook &logbook, ImportDisplays &reports,
                                     QWidget *parent)
    : QDialog(parent)
    , m_pages(std::move(pages))
    , m_logbook(logbook)
    , m_reports(reports)
{
    setObjectName(QStringLiteral("BatchReviewDialog"));
    setWindowTitle(QStringLiteral("Alle Wege dieser Seite"));
    resize(760, 520);

    auto *layout = new QVBoxLayout(this);
    m_heading = new QLabel(this);
    m_heading->setWordWrap(true);
    layout->addWidget(m_heading);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    m_table = new QTableWidget(splitter);
    m_table->setObjectName(QStringLiteral("BatchRows"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->setColumnCount(ColumnCount);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Gipfel"), QStringLiteral("Weg"), QStringLiteral("Schlüssel"),
                                        QStringLiteral("Ergebnis"), QStringLiteral("Neu")});
    // Fixed widths: sizing columns to their contents would measure every row.
    m_table->setColumnWidth(SummitColumn, 190);
    m_table->setColumnWidth(RouteColumn, 170);
    m_table->setColumnWidth(KeyColumn, 95);
    m_table->setColumnWidth(NewCountColumn, 40);
    m_table->horizontalHeader()->setSectionResizeMode(OutcomeColumn, QHeaderView::Stretch);

    m_newComments = new QPlainTextEdit(splitter);
    m_newComments->setObjectName(QStringLiteral("BatchNewComments"));
    m_newComments->setReadOnly(true);
    m_newComments->setPlaceholderText(QStringLiteral("Neue Einträge des gewählten Weges"));
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto *buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(QStringLiteral("Ausgewählte speichern"), QDialogButtonBox::ActionRole);
    m_save->setObjectName(QStringLiteral("BatchSave"));
    QPushButton *close = buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("BatchClose"));
    layout->addWidget(buttons);

    fillTable();

    connect(m_save, &QPushButton::clicked, this, [this] { runGuarded(m_reports, [this] { saveTicked(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_table, &QTableWidget::itemSelectionChanged, this,
            [this] { runGuarded(m_reports, [this] { showNewComments(); }); });
    connect(m_table, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { runGuarded(m_reports, [this, row] { rowDoubleClicked(row); }); });
}

void BatchReviewDialog::fillTable()
{
    int ticked = 0;
    m_table->setUpdatesEnabled(false);
    m_table->setRowCount(int(m_pages.size()));
    for (int row = 0; row < m_pages.size(); ++row) {
        const BatchPage &page = m_pages.at(row);
        const QString summit = page.outcome == BatchOutcome::NotARoutePage || page.outcome == BatchOutcome::NotLoaded
                                   ? page.url.toDisplayString()
                                   : page.summit;
        QTableWidgetItem *first = cell(summit);
        first->setToolTip(page.url.toDisplayString());
        if (savableInBatch(page)) {
            first->setFlags(first->flags() | Qt::ItemIsUserCheckable);
            first->setCheckState(Qt::Checked);
            ++ticked;
        }
        m_table->setItem(row, SummitColumn, first);
        m_table->setItem(row, RouteColumn, cell(page.route));
        m_table->setItem(row, KeyColumn, cell(page.reg));
        QTableWidgetItem *outcome = cell(outcomeText(page));
        if (needsDecision(page))
            outcome->setToolTip(QStringLiteral("Doppelklick öffnet die Seite im unteren Browser"));
        m_table->setItem(row, OutcomeColumn, outcome);
        m_table->setItem(row, NewCountColumn, cell(page.newCount > 0 ? QString::number(page.newCount) : QString()));
    }
    m_table->setUpdatesEnabled(true);
    m_heading->setText(QStringLiteral("%1 Seiten besucht; %2 mit neuen Einträgen zu bekannten Wegen sind angehakt. "
                                      "Doppelklick auf einen Weg, der eine Entscheidung braucht, öffnet ihn im "
                                      "unteren Browser.")
                           .arg(m_pages.size())
                           .arg(ticked));
}

bool BatchReviewDialog::isTicked(int row) const
{
    const QTableWidgetItem *item = m_table->item(row, SummitColumn);
    return item && (item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked;
}

void BatchReviewDialog::setTicked(int row, bool ticked)
{
    QTableWidgetItem *item = m_table->item(row, SummitColumn);
    if (item && (item->flags() & Qt::ItemIsUserCheckable))
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void BatchReviewDialog::showNewComments()
{
    const QList<QTableWidgetItem *> selected = m_table->selectedItems();
    if (selected.isEmpty()) {
        m_newComments->clear();
        return;
    }
    const BatchPage &page = m_pages.at(selected.first()->row());
    m_newComments->setPlainText(page.newLines.isEmpty() ? QString() : page.newLines.join(u'\n'));
}

void BatchReviewDialog::rowDoubleClicked(int row)
{
    if (row >= 0 && row < m_pages.size() && needsDecision(m_pages.at(row)))
        emit openRequested(m_pages.at(row).url);
}

void BatchReviewDialog::saveTicked()
{
    int saved = 0;
    int nothingNew = 0;
    QStringList failures;
    for (int row = 0; row < m_pages.size(); ++row) {
        if (!isTicked(row))
            continue;
        const BatchPage &page = m_pages.at(row);
        const BatchSave save = saveNewComments(m_logbook, page);
        m_table->item(row, OutcomeColumn)->setText(saveText(save));
        switch (save.outcome) {
        case BatchSave::Outcome::Saved:
        case BatchSave::Outcome::SavedNewer:
            ++saved;
            break;
        case BatchSave::Outcome::NothingNew:
            ++nothingNew;
            break;
        case BatchSave::Outcome::Failed:
            failures << QStringLiteral("%1, %2 (%3): %4").arg(page.summit, page.route, page.reg, save.problem);
            // A failed row stays ticked, ready to be saved again.
            continue;
        }
        // Stored or found stored: the row is done.
        QTableWidgetItem *first = m_table->item(row, SummitColumn);
        first->setCheckState(Qt::Unchecked);
        first->setFlags(first->flags() & ~Qt::ItemIsUserCheckable);
        first->setData(Qt::CheckStateRole, QVariant());
    }

    QString summary = QStringLiteral("Gespeichert: %1\rNichts Neues: %2\rFehlgeschlagen: %3")
                          .arg(countedRoutes(saved), countedRoutes(nothingNew), countedRoutes(int(failures.size())));
    for (const QString &failure : failures)
        summary += u'\r' + failure;
    MessageBoxes::show(this, QStringLiteral("Information"),
                       failures.isEmpty() ? QMessageBox::Information : QMessageBox::Warning, summary);
}
