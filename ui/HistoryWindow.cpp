/*
 * Shows the history's entries in a table: HistoryModel holds the rows, and HistoryFilter narrows
 * them by a search text. A text pane below, in a splitter, shows what a single selected entry
 * stored. reload marks undos found in the logbook, refills the model for the open logbook or for
 * every logbook, and selects the top row. undoSelected asks, undoes the selected entries that are
 * not undone yet, then reloads. Sizes come from font metrics, and fitText grows the text pane when
 * the window shows and on each single selection.
 */
#include "ui/HistoryWindow.h"

#include "history/History.h"
#include "history/HistoryTexts.h"
#include "history/UndoSaves.h"
#include "import/CountText.h"
#include "logbook/Logbook.h"
#include "ui/MessageBoxes.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <iterator>

namespace {

// The lines of an ordinary entry's text: a new route with a few lines of comments.
constexpr int OrdinaryEntryLines = 20;

// The height of the list showing `rows` rows under its header.
int listHeight(const QTableView &list, int rows)
{
    // Header height plus one default row height per row, plus the frame above and below.
    return list.horizontalHeader()->sizeHint().height() + rows * list.verticalHeader()->defaultSectionSize()
        + 2 * list.frameWidth();
}

// The height of the text pane showing `lines` lines.
int textHeight(const QPlainTextEdit &text, qsizetype lines)
{
    const int margin = qCeil(text.document()->documentMargin());
    // With spacing 16, margin 4 and frame 1, 20 lines need 320 + 8 + 2 + 2 = 332 pixels; the last
    // 2 are slack.
    return int(lines) * text.fontMetrics().lineSpacing() + 2 * margin + 2 * text.frameWidth() + 2;
}

// The lines `text` takes when its lines are wrapped at `width` pixels (a word wrap may take a
// little more room than the text's width: a line is counted as wrapped a little early).
qsizetype wrappedLines(const QFontMetrics &metrics, QString text, int width)
{
    // CRLF is replaced before a lone CR; the other order would count each CRLF as two breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    // Eight average characters are taken off as slack for word wrapping; the floor of 1 keeps the
    // division below from dividing by zero.
    const int room = std::max(1, width - metrics.averageCharWidth() * 8);
    qsizetype lines = 0;
    for (const QString &line : text.split(u'\n'))
        lines += std::max(1, (metrics.horizontalAdvance(line) + room - 1) / room);
    return lines;
}

} // namespace

// The entries as rows, as the history lists them (without what they stored). A cell's text is
// made when it is shown, so that ten thousand entries cost no text that nobody sees.
class HistoryModel : public QAbstractTableModel
{
public:
    // ColumnCount stays last, so it counts the columns (7).
    enum Column { Time, Kind, Summit, Route, Key, State, LogbookName, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void setEntries(QList<HistoryEntry> entries)
    {
        // A full reset, so views drop their selection and re-read every row.
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
    }

    const HistoryEntry &entry(int row) const { return m_entries.at(row); }

    // A flat table: only the invisible root has rows.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_entries.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const HistoryEntry &entry = m_entries.at(index.row());
        // Checked before the role filter, so an undone entry is grey in every column.
        if (role == Qt::ForegroundRole && entry.undoneAt)
            return QBrush(Qt::gray);
        // Tooltips carry the same text, so an elided cell can still be read whole.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        switch (index.column()) {
        case Time:
            return HistoryTexts::time(entry.savedAt);
        case Kind:
            return HistoryTexts::kind(entry.kind);
        case Summit:
            return entry.summitName;
        case Route:
            return entry.routeName;
        case Key:
            return entry.reg;
        case State:
            // Empty while the entry is not undone.
            return entry.undoneAt ? HistoryTexts::time(*entry.undoneAt) : QString();
        case LogbookName:
            return entry.logbook;
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        // In the order of Column; value() gives an empty string for a section out of range.
        static const QStringList names = {QStringLiteral("Gespeichert am"), QStringLiteral("Art"), QStringLiteral("Gipfel"),
                                          QStringLiteral("Weg"),            QStringLiteral("Wegschlüssel"),
                                          QStringLiteral("Rückgängig gemacht am"), QStringLiteral("Logbuch")};
        return names.value(section);
    }

private:
    QList<HistoryEntry> m_entries;
};

// Keeps the rows whose summit or route holds the searched text, without regard to case.
class HistoryFilter : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setSearch(const QString &text)
    {
        // Surrounding spaces never narrow the list; invalidateFilter runs filterAcceptsRow again
        // for every row.
        m_search = text.trimmed();
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &) const override
    {
        if (m_search.isEmpty())
            return true;
        // The source model is always the HistoryModel set in buildLayout, and row is a source row.
        const auto *model = static_cast<const HistoryModel *>(sourceModel());
        const HistoryEntry &entry = model->entry(row);
        return entry.summitName.contains(m_search, Qt::CaseInsensitive) || entry.routeName.contains(m_search, Qt::CaseInsensitive);
    }

private:
    QString m_search;
};

HistoryWindow::HistoryWindow(History &history, Logbook &logbook, QWidget *parent)
    : QDialog(parent)
    , m_history(history)
    , m_logbook(logbook)
{
    setObjectName(QStringLiteral("Verlauf"));
    setWindowTitle(QStringLiteral("Verlauf"));
    buildLayout();
    // reload needs the widgets, so it runs after buildLayout.
    reload();
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::buildLayout()
{
    auto *layout = new QVBoxLayout(this);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("HistoryNotice"));
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::PlainText);
    layout->addWidget(m_notice);

    auto *searchLine = new QHBoxLayout;
    auto *searchLabel = new QLabel(QStringLiteral("&Suchen:"), this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("HistorySearch"));
    m_search->setPlaceholderText(QStringLiteral("Gipfel oder Weg"));
    m_search->setClearButtonEnabled(true);
    searchLabel->setBuddy(m_search);
    m_allLogbooks = new QCheckBox(QStringLiteral("&Alle Logbücher"), this);
    m_allLogbooks->setObjectName(QStringLiteral("HistoryAllLogbooks"));
    m_allLogbooks->setToolTip(QStringLiteral("Auch die Speicherungen in anderen Logbüchern zeigen"));
    searchLine->addWidget(searchLabel);
    searchLine->addWidget(m_search, 1);
    searchLine->addWidget(m_allLogbooks);
    layout->addLayout(searchLine);

    m_model = new HistoryModel(this);
    m_filter = new HistoryFilter(this);
    m_filter->setSourceModel(m_model);

    auto *splitter = m_splitter = new QSplitter(Qt::Vertical, this);
    m_list = new QTableView(splitter);
    m_list->setObjectName(QStringLiteral("HistoryList"));
    m_list->setAccessibleName(QStringLiteral("Speicherungen"));
    m_list->setAccessibleDescription(QStringLiteral("Die Speicherungen ins Logbuch, die neueste zuerst"));
    m_list->setModel(m_filter);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the next widget instead of moving between cells.
    m_list->setTabKeyNavigation(false);
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->verticalHeader()->hide();
    // Fixed row heights and column widths: no row is measured, however many there are.
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The font's height plus 6 pixels, one height for every row.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    // The columns of fixed texts are as wide as their longest text or header; names share the rest.
    QHeaderView *header = m_list->horizontalHeader();
    QFont bold = header->font();
    bold.setBold(true);
    // A column is as wide as its longest text in the list font or its title in bold, whichever is
    // wider, plus 20 pixels.
    const auto fixedWidth = [&](int column, const QString &longest) {
        const int text = m_list->fontMetrics().horizontalAdvance(longest);
        const int title = QFontMetrics(bold).horizontalAdvance(m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        m_list->setColumnWidth(column, std::max(text, title) + 20);
    };
    fixedWidth(HistoryModel::Time, QStringLiteral("00.00.0000 00:00"));
    fixedWidth(HistoryModel::Kind, HistoryTexts::kind(SavedRoute::Kind::CommentsAppended));
    fixedWidth(HistoryModel::Key, QStringLiteral("SSWW000000"));
    fixedWidth(HistoryModel::State, QStringLiteral("00.00.0000 00:00"));
    for (int column : {int(HistoryModel::Summit), int(HistoryModel::Route), int(HistoryModel::LogbookName)})
        header->setSectionResizeMode(column, QHeaderView::Stretch);
    m_text = new QPlainTextEdit(splitter);
    m_text->setObjectName(QStringLiteral("HistoryText"));
    m_text->setAccessibleName(QStringLiteral("Gespeichert"));
    m_text->setAccessibleDescription(QStringLiteral("Was die ausgewählte Speicherung gespeichert hat"));
    m_text->setReadOnly(true);
    m_text->setTabChangesFocus(true);
    m_text->setPlaceholderText(QStringLiteral("Eine Speicherung auswählen, um zu sehen, was gespeichert wurde."));
    splitter->addWidget(m_list);
    splitter->addWidget(m_text);
    // Space the window gains or loses is shared 3 to 2 between the list and the text.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    auto *buttons = new QDialogButtonBox(this);
    m_undo = buttons->addButton(QStringLiteral("&Rückgängig …"), QDialogButtonBox::ActionRole);
    m_undo->setObjectName(QStringLiteral("HistoryUndo"));
    m_undo->setToolTip(QStringLiteral("Die ausgewählten Speicherungen im geöffneten Logbuch rückgängig machen"));
    m_undo->setAutoDefault(false);
    m_close = buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("HistoryClose"));
    m_close->setAutoDefault(false);
    layout->addWidget(buttons);

    setTabOrder(m_search, m_allLogbooks);
    setTabOrder(m_allLogbooks, m_list);
    setTabOrder(m_list, m_text);
    setTabOrder(m_text, m_undo);
    setTabOrder(m_undo, m_close);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_filter->setSearch(text); });
    // The history is asked again, since it lists per logbook.
    connect(m_allLogbooks, &QCheckBox::toggled, this, [this] { reload(); });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { showSelected(); });
    connect(m_undo, &QPushButton::clicked, this, [this] { undoSelected(); });
    // Close has the reject role, so it and Escape both close through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Wide enough for the columns and an address, high enough for a few rows and the whole text of
    // an ordinary entry, in the font's measure; never beyond the screen.
    const int others = layout->sizeHint().height() - splitter->sizeHint().height();
    // At least 900 pixels, or 110 average characters when that is wider.
    QSize size(std::max(900, 110 * m_text->fontMetrics().averageCharWidth()),
               others + listHeight(*m_list, 8) + splitter->handleWidth() + textHeight(*m_text, OrdinaryEntryLines));
    if (const QScreen *shownOn = screen())
        size = size.boundedTo(shownOn->availableGeometry().size() - QSize(40, 60));
    resize(size);
    // The list gets eight rows and the text an ordinary entry's 20 lines.
    splitter->setSizes({listHeight(*m_list, 8), textHeight(*m_text, OrdinaryEntryLines)});
}

void HistoryWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The viewport's width is only known once shown; before that fitText returns early.
    fitText();
}

void HistoryWindow::fitText()
{
    QList<int> sizes = m_splitter->sizes();
    if (sizes.size() != 2 || !isVisible())
        return;
    // The placeholder is measured when the pane is empty, so it is not cut off either.
    const QString text = m_text->toPlainText().isEmpty() ? m_text->placeholderText() : m_text->toPlainText();
    const int margin = qCeil(m_text->document()->documentMargin());
    const int needed = textHeight(*m_text, wrappedLines(m_text->fontMetrics(), text, m_text->viewport()->width() - 2 * margin));
    if (sizes[1] >= needed)
        return;
    // The pane grows, the list keeps a few rows; it never shrinks, so the list does not jump about.
    const int total = sizes[0] + sizes[1];
    // With a total of 600, a three-row list of 90 and a pane of 300, a need of 700 gives max(300,
    // min(700, 510)) = 510; a need below 300 returns early.
    sizes[1] = std::max(sizes[1], std::min(needed, total - listHeight(*m_list, 3)));
    sizes[0] = total - sizes[1];
    m_splitter->setSizes(sizes);
}

void HistoryWindow::reload()
{
    const bool all = m_allLogbooks->isChecked();
    const QString location = m_logbook.location();
    // The logbook column only shows when every logbook is listed.
    m_list->setColumnHidden(HistoryModel::LogbookName, !all);
    QString notice = m_history.notice();
    // An undo whose mark in the history was lost is found undone in the logbook.
    const QList<UndoResult> found = reconcileUndone(m_logbook, m_history, QDateTime::currentDateTimeUtc());
    try {
        // A failed listing empties the list, and its message replaces the history's notice.
        m_model->setEntries(m_history.listed(all ? std::nullopt : std::optional<QString>(location)));
    } catch (const Failure &failure) {
        m_model->setEntries({});
        notice = failure.message();
    }
    // The default text is used only when there is neither a history notice nor a failure.
    if (notice.isEmpty())
        notice = all ? QStringLiteral("Speicherungen in allen Logbüchern, die neueste zuerst.")
                     : QStringLiteral("Speicherungen im Logbuch %1, die neueste zuerst.").arg(location);
    if (!found.isEmpty())
        notice = HistoryTexts::foundUndone(found) + u'\n' + notice;
    m_notice->setText(notice);
    if (m_filter->rowCount() > 0)
        m_list->selectRow(0);
    // Called even when no row is selected, so the text pane and the undo button match the list
    // after a reset.
    showSelected();
}

QList<HistoryEntry> HistoryWindow::selectedEntries(bool whole) const
{
    QList<HistoryEntry> entries;
    for (const QModelIndex &index : m_list->selectionModel()->selectedRows()) {
        const HistoryEntry &listed = m_model->entry(m_filter->mapToSource(index).row());
        if (!whole) {
            entries.append(listed);
        } else if (const std::optional<HistoryEntry> entry = m_history.entry(listed.id)) {
            entries.append(*entry);
        }
    }
    return entries;
}

void HistoryWindow::showSelected()
{
    const QList<HistoryEntry> entries = selectedEntries(false);
    // An entry undone already is not undone again: it alone leaves nothing to undo.
    const bool standing = std::any_of(entries.begin(), entries.end(), [](const HistoryEntry &entry) { return !entry.undoneAt; });
    // Undo needs at least one selected entry not undone yet, and a writable history.
    m_undo->setEnabled(standing && m_history.isWritable());
    if (entries.size() == 1) {
        try {
            const QList<HistoryEntry> whole = selectedEntries(true);
            // An entry gone from the history leaves the pane empty.
            m_text->setPlainText(whole.isEmpty() ? QString() : HistoryTexts::details(whole.first()));
            fitText();
        } catch (const Failure &failure) {
            // A failed fetch shows its message in the pane instead of the details.
            m_text->setPlainText(failure.message());
        }
    } else if (entries.isEmpty())
        m_text->clear();
    else
        m_text->setPlainText(countText(entries.size(), QStringLiteral("%n Speicherung ausgewählt."),
                                       QStringLiteral("%n Speicherungen ausgewählt.")));
}

void HistoryWindow::undoSelected()
{
    QList<HistoryEntry> entries;
    try {
        // Entries are fetched whole for the undo; a failure is shown and nothing is undone.
        entries = selectedEntries(true);
    } catch (const Failure &failure) {
        MessageBoxes::show(this, QStringLiteral("Rückgängig machen"), QMessageBox::Critical, failure.message());
        return;
    }
    // The question names the entries undone already apart; only the others are undone.
    QList<HistoryEntry> standing;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(standing),
                 [](const HistoryEntry &entry) { return !entry.undoneAt; });
    // Every selected entry is undone already, so nothing is asked or undone.
    if (standing.isEmpty()) {
        // Undone meanwhile, from another window or program: the list shows it now.
        reload();
        return;
    }
    // The question gets every selected entry; declining undoes nothing.
    if (!MessageBoxes::ask(this, QStringLiteral("Rückgängig machen"), HistoryTexts::undoQuestion(entries)))
        return;
    const QList<UndoResult> results = undoSaves(m_logbook, m_history, standing, QDateTime::currentDateTimeUtc());
    // An entry found undone already counts as done only when the result carries no detail;
    // anything else turns the report into a warning.
    const bool allUndone = std::all_of(results.begin(), results.end(),
                                       [](const UndoResult &result) {
                                           return result.outcome == UndoOutcome::Undone
                                               || (result.outcome == UndoOutcome::FoundUndone && result.detail.isEmpty());
                                       });
    // Reloading before the report lets the list behind the message box show the new marks.
    reload();
    MessageBoxes::show(this, QStringLiteral("Rückgängig machen"), allUndone ? QMessageBox::Information : QMessageBox::Warning,
                       HistoryTexts::outcomes(results));
}
