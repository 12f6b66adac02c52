/*
 * Builds and runs the dialog in which the user picks a logbook: an SQLite file or Paradox folder
 * picked with a file dialog, a PostgreSQL server given by its fields, or the demo logbook.
 * trySetUp turns the checked way into a Request and passes it to the attempt callback. If that
 * callback throws, the message is shown as the problem and inputAtFault picks the control that
 * gets the focus. Only an attempt that returns without a problem message accepts the dialog.
 * showProblem and showEvent both call fitToContents, so wrapped notes get the height they need.
 * Two function-local statics hold test hooks: one replaces the desktop file dialog, the other
 * drives the modal loop.
 */
#include "ui/LogbookSetupDialog.h"

#include "logbook/Failure.h"
#include "logbook/LoginFailed.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

// Category for the info message logged when an attempt fails, which carries the problem text.
Q_LOGGING_CATEGORY(lcLogbookSetup, "zackenwelt.ui.logbooksetup")

namespace {

// A function-local static, so the hook outlives any single dialog and exists before the first one
// is made. An empty function means the real file dialog is used.
LogbookSetupDialog::PathChooser &testPathChooser()
{
    static LogbookSetupDialog::PathChooser chooser;
    return chooser;
}

// The same pattern for the hook that run() starts inside the modal loop; empty means nothing is
// driven.
LogbookSetupDialog::TestAnswer &testAnswer()
{
    static LogbookSetupDialog::TestAnswer answer;
    return answer;
}

// Creates a line edit owned by parent with the given object name; the placeholder defaults to
// none.
QLineEdit *makeEdit(QWidget *parent, const char *name, const QString &placeholder = {})
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    return edit;
}

// A plain-text, wrapping label drawn in the palette's disabled text colour, so it reads as a note
// beside the inputs.
QLabel *makeNote(QWidget *parent, const QString &text)
{
    auto *note = new QLabel(text, parent);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Disabled, QPalette::WindowText));
    note->setPalette(palette);
    return note;
}

} // namespace

// The title depends only on whether currentLogbook holds a value, not on whether that value is
// empty. updateEnabled is called after buildLayout because the default radio button is checked
// before its toggled signal is connected, so no slot has set the enabled states yet.
LogbookSetupDialog::LogbookSetupDialog(const Setting &setting, Attempt attempt, QWidget *parent)
    : QDialog(parent)
    , m_attempt(std::move(attempt))
{
    setObjectName(QStringLiteral("LogbookSetupDialog"));
    setWindowTitle(setting.currentLogbook ? QStringLiteral("Logbuch wechseln") : QStringLiteral("Logbuch einrichten"));
    buildLayout(setting);
    updateEnabled();
}

void LogbookSetupDialog::buildLayout(const Setting &setting)
{
    // A present but empty currentLogbook still counts as switching; it only changes the wording of
    // the label below.
    const bool switching = setting.currentLogbook.has_value();
    auto *layout = new QVBoxLayout(this);
    if (switching) {
        auto *current = new QLabel(setting.currentLogbook->isEmpty()
                                       ? QStringLiteral("Jetzt ist kein Logbuch geöffnet: Das eingetragene ließ sich nicht öffnen.")
                                       : QStringLiteral("Jetzt geöffnet: %1").arg(*setting.currentLogbook),
                                   this);
        current->setObjectName(QStringLiteral("CurrentLogbook"));
        current->setTextFormat(Qt::PlainText);
        current->setWordWrap(true);
        current->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(current);
        // Half a text line of space separates the current logbook from the question.
        layout->addSpacing(current->fontMetrics().height() / 2);
    }
    auto *intro = new QLabel(switching ? QStringLiteral("Mit welchem Logbuch soll Zackenwelt Import ab jetzt arbeiten?")
                                       : QStringLiteral("Mit welchem Logbuch soll Zackenwelt Import arbeiten?"),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_existing = new QRadioButton(QStringLiteral("&Vorhandenes Logbuch auf diesem Rechner"), this);
    m_existing->setObjectName(QStringLiteral("WayExisting"));
    layout->addWidget(m_existing);
    auto *existingRow = new QHBoxLayout;
    existingRow->setContentsMargins(24, 0, 0, 0);
    // The path field is read-only, so its text only ever comes from choosePath.
    m_path = makeEdit(this, "LogbookPath", switching ? QStringLiteral("noch kein anderes gewählt") : QStringLiteral("noch nichts gewählt"));
    m_path->setReadOnly(true);
    m_path->setAccessibleName(QStringLiteral("Gewähltes Logbuch"));
    existingRow->addWidget(m_path, 1);
    m_chooseFile = new QToolButton(this);
    m_chooseFile->setObjectName(QStringLiteral("ChooseFile"));
    m_chooseFile->setText(QStringLiteral("Da&tei (SQLite) …"));
    m_chooseFile->setAccessibleName(QStringLiteral("Logbuch-Datei (SQLite) wählen"));
    existingRow->addWidget(m_chooseFile);
    m_chooseFolder = new QToolButton(this);
    m_chooseFolder->setObjectName(QStringLiteral("ChooseFolder"));
    m_chooseFolder->setText(QStringLiteral("&Ordner (Paradox) …"));
    m_chooseFolder->setAccessibleName(QStringLiteral("Ordner mit Paradox-Tabellen wählen"));
    existingRow->addWidget(m_chooseFolder);
    layout->addLayout(existingRow);
    // Tool buttons take no focus from the tab key by default; here they are the only way to choose.
    for (QToolButton *choose : {m_chooseFile, m_chooseFolder})
        choose->setFocusPolicy(Qt::StrongFocus);

    m_server = new QRadioButton(QStringLiteral("Logbuch auf einem &Server (PostgreSQL)"), this);
    m_server->setObjectName(QStringLiteral("WayServer"));
    layout->addWidget(m_server);
    auto *serverForm = new QFormLayout;
    serverForm->setContentsMargins(24, 0, 0, 0);
    serverForm->setRowWrapPolicy(QFormLayout::DontWrapRows);
    serverForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_host = makeEdit(this, "ServerHost", QStringLiteral("z. B. db.example.org"));
    m_port = makeEdit(this, "ServerPort");
    m_port->setText(QStringLiteral("5432"));
    // The validator limits typed values to 1–65535 but still allows an empty field; trySetUp
    // rejects that case, and the port stays a string in the Request.
    m_port->setValidator(new QIntValidator(1, 65535, m_port));
    m_database = makeEdit(this, "ServerDatabase", QStringLiteral("z. B. logbuch"));
    m_user = makeEdit(this, "ServerUser");
    m_password = makeEdit(this, "ServerPassword");
    m_password->setEchoMode(QLineEdit::Password);
    // Each caption is the buddy of its edit, so the caption's mnemonic moves the focus into the
    // field.
    const auto addRow = [&](const QString &label, QLineEdit *edit, const QString &name) {
        auto *caption = new QLabel(label, this);
        caption->setBuddy(edit);
        edit->setAccessibleName(name);
        serverForm->addRow(caption, edit);
    };
    addRow(QStringLiteral("Se&rver:"), m_host, QStringLiteral("Server"));
    addRow(QStringLiteral("&Port:"), m_port, QStringLiteral("Port"));
    addRow(QStringLiteral("Date&nbank:"), m_database, QStringLiteral("Datenbank"));
    addRow(QStringLiteral("&Benutzer:"), m_user, QStringLiteral("Benutzer"));
    addRow(QStringLiteral("Pass&wort:"), m_password, QStringLiteral("Passwort"));
    QString passwordFile = QDir::toNativeSeparators(setting.passwordFile);
    // The trailing separator keeps a sibling folder from matching. With a home of /home/u/, the
    // file /home/u/.config/pw is shown as ~/.config/pw, while /home/u2/pw stays unchanged.
    const QString home = QDir::toNativeSeparators(QDir::homePath() + u'/');
    if (passwordFile.startsWith(home))
        passwordFile = QStringLiteral("~/") + passwordFile.mid(home.size());
    auto *passwordNote = makeNote(this, QStringLiteral("Das Passwort kommt in die Passwortdatei %1, die nur Sie lesen "
                                                       "können, nie in die Konfiguration.").arg(passwordFile));
    passwordNote->setObjectName(QStringLiteral("PasswordNote"));
    serverForm->addRow(passwordNote);
    layout->addLayout(serverForm);

    m_demo = new QRadioButton(QStringLiteral("&Demo-Logbuch zum Ausprobieren"), this);
    m_demo->setObjectName(QStringLiteral("WayDemo"));
    layout->addWidget(m_demo);
    auto *demoNote = makeNote(this, QStringLiteral("Erfundene Gipfel und Wege, angelegt in %1").arg(QDir::toNativeSeparators(setting.demoPath)));
    demoNote->setContentsMargins(24, 0, 0, 0);
    layout->addWidget(demoNote);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("SetupProblem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    // The server's own words may be wanted for a question to its administrator.
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The problem text is dark red and stays hidden until showProblem gets a non-empty text.
    QPalette palette = m_problem->palette();
    palette.setColor(QPalette::WindowText, QColor(128, 0, 0));
    m_problem->setPalette(palette);
    m_problem->hide();
    layout->addWidget(m_problem);
    layout->addStretch(1);

    auto *buttons = new QDialogButtonBox(this);
    m_setUp = buttons->addButton(switching ? QStringLiteral("&Logbuch wechseln") : QStringLiteral("&Einrichten"),
                                 QDialogButtonBox::AcceptRole);
    m_setUp->setObjectName(QStringLiteral("SetUpButton"));
    m_setUp->setDefault(true);
    m_cancel = buttons->addButton(QStringLiteral("&Abbrechen"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    layout->addWidget(buttons);

    // This is checked before the toggled connections below, so no slot runs for it here.
    m_existing->setChecked(true);
    // Wide enough for the path field beside its two buttons at a large font too.
    setMinimumWidth(std::max(600, fontMetrics().averageCharWidth() * 80));

    // One switch fires toggled for both the button turned off and the one turned on. updateEnabled
    // reads only the current states, so both calls give the same result.
    for (QRadioButton *way : {m_existing, m_server, m_demo})
        connect(way, &QRadioButton::toggled, this, &LogbookSetupDialog::updateEnabled);
    connect(m_chooseFile, &QToolButton::clicked, this, [this] { choosePath(PathKind::File); });
    connect(m_chooseFolder, &QToolButton::clicked, this, [this] { choosePath(PathKind::Folder); });
    connect(m_setUp, &QPushButton::clicked, this, &LogbookSetupDialog::trySetUp);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool LogbookSetupDialog::run()
{
    // The zero-delay timer queues the answer so that it runs once exec's event loop is running,
    // inside the modal loop. Called directly, it would run before the dialog is shown.
    if (testAnswer())
        QTimer::singleShot(0, this, [this] { testAnswer()(*this); });
    // Accepted only comes from accept() in trySetUp after an attempt without a problem; Abbrechen
    // and closing the window reject.
    return exec() == QDialog::Accepted;
}

void LogbookSetupDialog::setTestPathChooser(PathChooser chooser)
{
    testPathChooser() = std::move(chooser);
}

void LogbookSetupDialog::setTestAnswer(TestAnswer answer)
{
    testAnswer() = std::move(answer);
}

QString LogbookSetupDialog::problem() const
{
    // showProblem hides the label exactly when its text is empty, so the hidden state stands for
    // "no problem".
    return m_problem->isHidden() ? QString() : m_problem->text();
}

// A set test chooser answers for both kinds. An empty path is a cancelled choice and leaves the
// field, the recorded kind and any problem untouched. Otherwise it records the kind, shows the
// path, checks the existing-logbook way (even if the server or demo way was checked), and clears
// an old problem.
void LogbookSetupDialog::choosePath(PathKind kind)
{
    QString path;
    if (testPathChooser()) {
        path = testPathChooser()(kind);
    } else if (kind == PathKind::File) {
        path = QFileDialog::getOpenFileName(this, QStringLiteral("Logbuch-Datei wählen"), QDir::homePath(),
                                            QStringLiteral("SQLite-Logbuch (*.sqlite *.sqlite3 *.db);;Alle Dateien (*)"));
    } else {
        path = QFileDialog::getExistingDirectory(this, QStringLiteral("Ordner mit den Paradox-Tabellen wählen"),
                                                 QDir::homePath());
    }
    if (path.isEmpty())
        return;
    // m_chosenKind is set only here, so the Request's way always matches the last path picked.
    m_chosenKind = kind == PathKind::File ? Request::Way::SqliteFile : Request::Way::ParadoxFolder;
    m_path->setText(QDir::toNativeSeparators(path));
    // The tooltip shows the whole path where the field is too narrow for it.
    m_path->setToolTip(m_path->text());
    m_existing->setChecked(true);
    showProblem(QString());
}

void LogbookSetupDialog::updateEnabled()
{
    const bool server = m_server->isChecked();
    for (QLineEdit *edit : {m_host, m_port, m_database, m_user, m_password})
        edit->setEnabled(server);
    m_path->setEnabled(m_existing->isChecked());
}

// Input is checked before the attempt runs. The needed fields are tested in form order, so the
// first blank one gets the focus: a host of only spaces, for instance, trims to empty and selects
// the host field. The password is neither trimmed nor required.
void LogbookSetupDialog::trySetUp()
{
    Request request;
    if (m_existing->isChecked()) {
        if (m_path->text().isEmpty()) {
            showProblem(QStringLiteral("Bitte zuerst mit „Datei (SQLite) …“ oder „Ordner (Paradox) …“ das Logbuch wählen."),
                        m_chooseFile);
            return;
        }
        request.way = m_chosenKind;
        // The path is stored with forward slashes again; only the display uses native separators.
        request.path = QDir::fromNativeSeparators(m_path->text());
    } else if (m_server->isChecked()) {
        request.way = Request::Way::Server;
        request.host = m_host->text().trimmed();
        request.port = m_port->text().trimmed();
        request.database = m_database->text().trimmed();
        request.user = m_user->text().trimmed();
        request.password = m_password->text();
        for (QLineEdit *needed : {m_host, m_port, m_database, m_user}) {
            if (needed->text().trimmed().isEmpty()) {
                showProblem(QStringLiteral("Bitte Server, Port, Datenbank und Benutzer angeben."), needed);
                return;
            }
        }
    } else {
        request.way = Request::Way::Demo;
    }

    // The old problem is hidden before the attempt, which may block under the wait cursor.
    showProblem(QString());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString problem;
    QWidget *atFault = nullptr;
    // A Failure carries what the dialog needs to pick an input at fault. Any other std::exception
    // leaves atFault null, so the focus stays where it is, and its what() text is decoded as local
    // 8-bit.
    try {
        m_attempt(request);
    } catch (const Failure &failure) {
        problem = failure.message();
        atFault = inputAtFault(failure);
    } catch (const std::exception &error) {
        problem = QString::fromLocal8Bit(error.what());
    }
    QApplication::restoreOverrideCursor();
    // A problem message keeps the dialog open, shown and logged; otherwise the dialog is accepted.
    if (!problem.isEmpty()) {
        qCInfo(lcLogbookSetup) << "logbook not set up:" << problem;
        showProblem(problem, atFault);
        return;
    }
    accept();
}

// The target is chosen by the checked way. For an existing logbook it is the button of the last
// chosen kind, for example the folder button after a Paradox pick. For the demo it is the demo
// radio button. For a server it depends on the kind of failure, handled below.
QWidget *LogbookSetupDialog::inputAtFault(const Failure &failure) const
{
    if (m_existing->isChecked())
        return m_chosenKind == Request::Way::ParadoxFolder ? m_chooseFolder : m_chooseFile;
    if (!m_server->isChecked())
        return m_demo;
    // Only a LoginFailed tells which login step failed; any other Failure for a server points at
    // the database field.
    const auto *login = dynamic_cast<const LoginFailed *>(&failure);
    if (!login)
        return m_database; // the server was reached, the logbook in it is not usable
    switch (login->problem()) {
    case LoginProblem::WrongPassword:
    case LoginProblem::NoPassword:
        return m_password;
    case LoginProblem::UnknownUser:
        return m_user;
    case LoginProblem::UnknownDatabase:
        return m_database;
    // Connection problems, and any enum value not listed, fall through to the host field.
    case LoginProblem::TlsRequired:
    case LoginProblem::HostNotAllowed:
    case LoginProblem::NotReachable:
        break;
    }
    return m_host;
}

// An empty text hides the label. The layout is fitted before the focus moves. A line edit at fault
// also gets its text selected, so typing replaces it; a null atFault leaves the focus unchanged.
void LogbookSetupDialog::showProblem(const QString &text, QWidget *atFault)
{
    m_problem->setText(text);
    m_problem->setVisible(!text.isEmpty());
    fitToContents();
    if (!atFault)
        return;
    atFault->setFocus(Qt::OtherFocusReason);
    if (auto *edit = qobject_cast<QLineEdit *>(atFault))
        edit->selectAll();
}

void LogbookSetupDialog::fitToContents()
{
    // Word-wrapped texts need more height the narrower the dialog is; a top-level layout does
    // not grow its window for them by itself.
    QLayout *top = layout();
    // activate() makes the layout take in the current texts before its sizes are read. Example: a
    // minimum of 380 and a height-for-width of 420 give 420, so a dialog 400 high grows to 420,
    // while one 450 high keeps its height.
    top->activate();
    int needed = top->totalMinimumSize().height();
    if (top->hasHeightForWidth())
        needed = std::max(needed, top->totalHeightForWidth(width()));
    setMinimumHeight(needed);
    if (height() < needed)
        resize(width(), needed);
}

// Heights are fitted again once shown, because wrapped heights depend on the width the dialog has
// at that point.
void LogbookSetupDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fitToContents();
}
