/*
 * Builds a fixed-size modal dialog whose widgets sit at absolute places drawn at 96 dots per inch
 * and scaled by DesignScale. Three non-editable boxes share one grade list, a line edit takes a
 * further grade, and an editable box takes a typed or listed jump value. The GradeInput getters
 * read the boxes, reporting no choice as nullopt. showModal runs a static test answer, when one is
 * set, from inside the dialog's own modal loop.
 */
#include "ui/GradeDialog.h"

#include "ui/DesignScale.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

// One answer for the whole process, built on first use, shared by every dialog.
GradeDialog::TestAnswer &testAnswer()
{
    static GradeDialog::TestAnswer answer;
    return answer;
}

// Labels are plain text, so no text is taken as markup. Only the place is given, and adjustSize
// then fits the label to its text.
QLabel *makeLabel(QWidget *parent, const char *name, QPoint place, const QString &text,
                  bool maroon = false)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->move(place);
    if (maroon) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(128, 0, 0));
        label->setPalette(palette);
    }
    label->adjustSize();
    return label;
}

// Index -1 means nothing chosen. A chosen item whose text is empty still gives an empty string,
// not nullopt.
std::optional<QString> chosenValue(const QComboBox *box)
{
    if (box->currentIndex() < 0)
        return std::nullopt;
    return box->currentText();
}

} // namespace

GradeDialog::GradeDialog(const QStringList &grades, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("OKRightDlgGRD"));
    buildLayout(grades);
}

void GradeDialog::buildLayout(const QStringList &grades)
{
    setWindowTitle(QStringLiteral("Dialog"));
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    // Places and sizes drawn at 96 dots per inch.
    const DesignScale px(*this);
    // 380 by 176 at 96 DPI; at 120 DPI the factor is 1.25, giving 475 by 220.
    setFixedSize(px(QSize(380, 176)));
    setModal(true);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(px(QRect(300, 8, 75, 25)));
    // Enter accepts the dialog.
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    CancelBtn = new QPushButton(QStringLiteral("&Abbrechen"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(px(QRect(300, 38, 75, 25)));
    // Not auto-default, so Cancel holding focus does not take Enter from OK.
    CancelBtn->setAutoDefault(false);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(px(QRect(8, 8, 281, 161)));
    // The frame stays beneath the labels and inputs it surrounds.
    Bevel1->lower();

    Label1 = makeLabel(this, "Label1", QPoint(px(28), px(20)), QStringLiteral("Fehlende Daten zum Weg."));
    LabelWegDaten = new QLabel(this);
    LabelWegDaten->setObjectName(QStringLiteral("LabelWegDaten"));
    LabelWegDaten->setTextFormat(Qt::PlainText);
    LabelWegDaten->setWordWrap(true);
    LabelWegDaten->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelWegDaten->setGeometry(px(QRect(28, 36, 255, 30)));
    // Hidden until showRoute is given a route.
    LabelWegDaten->hide();
    Label9 = makeLabel(this, "Label9", QPoint(px(28), px(68)), QStringLiteral("&Grad"), true);
    Label13 = makeLabel(this, "Label13", QPoint(px(60), px(68)), QStringLiteral("af"), true);
    Label11 = makeLabel(this, "Label11", QPoint(px(100), px(68)), QStringLiteral("(   )"));
    Label12 = makeLabel(this, "Label12", QPoint(px(156), px(68)), QStringLiteral("&RP"));
    LabelGRDO = makeLabel(this, "LabelGRDO", QPoint(px(200), px(68)), QStringLiteral("&original Grad"));

    // The three lookup boxes stand 60 design pixels apart on the same row, all filled from the
    // same list.
    Box_NeuerWeg_GRD = makeLookupBox("Box_NeuerWeg_GRD", 28, QStringLiteral("Schwierigkeit (sächsisch af)"), grades);
    Box_NeuerWeg_GRDOU = makeLookupBox("Box_NeuerWeg_GRDOU", 88,
                                       QStringLiteral("Schwierigkeit (sächsisch ohne Unterstützung)"), grades);
    Box_NeuerWeg_GRDRP = makeLookupBox("Box_NeuerWeg_GRDRP", 148, QStringLiteral("Schwierigkeit (sächsisch Rotpunkt)"),
                                       grades);

    Edit_GrdO = new QLineEdit(this);
    Edit_GrdO->setObjectName(QStringLiteral("Edit_GrdO"));
    Edit_GrdO->setGeometry(px(QRect(208, 84, 41, 21)));

    Label10 = makeLabel(this, "Label10", QPoint(px(28), px(112)), QStringLiteral("&Sprung"));

    Box_NeuerWeg_GRDSprung = new QComboBox(this);
    Box_NeuerWeg_GRDSprung->setObjectName(QStringLiteral("Box_NeuerWeg_GRDSprung"));
    Box_NeuerWeg_GRDSprung->setGeometry(px(QRect(28, 128, 57, 21)));
    Box_NeuerWeg_GRDSprung->setEditable(true);
    // Typed text is the value; it is never added to the list.
    Box_NeuerWeg_GRDSprung->setInsertPolicy(QComboBox::NoInsert);
    // The empty first item lets a listed choice be taken back to empty.
    Box_NeuerWeg_GRDSprung->addItems({QString(), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                      QStringLiteral("4"), QStringLiteral("5")});
    // Both the index and the edit text are cleared so the box starts blank; reset does the same.
    Box_NeuerWeg_GRDSprung->setCurrentIndex(-1);
    Box_NeuerWeg_GRDSprung->setEditText(QString());

    // Each input is reached by its heading's mnemonic too, and read out by its name.
    Label9->setBuddy(Box_NeuerWeg_GRD);
    Label12->setBuddy(Box_NeuerWeg_GRDRP);
    LabelGRDO->setBuddy(Edit_GrdO);
    Label10->setBuddy(Box_NeuerWeg_GRDSprung);
    Edit_GrdO->setAccessibleName(QStringLiteral("Original-Grad"));
    Box_NeuerWeg_GRDSprung->setAccessibleName(QStringLiteral("Sprung"));

    // Tab runs from the buttons through the inputs in their order across the dialog.
    QWidget::setTabOrder(OKBtn, CancelBtn);
    QWidget::setTabOrder(CancelBtn, Box_NeuerWeg_GRD);
    QWidget::setTabOrder(Box_NeuerWeg_GRD, Box_NeuerWeg_GRDOU);
    QWidget::setTabOrder(Box_NeuerWeg_GRDOU, Box_NeuerWeg_GRDRP);
    QWidget::setTabOrder(Box_NeuerWeg_GRDRP, Edit_GrdO);
    QWidget::setTabOrder(Edit_GrdO, Box_NeuerWeg_GRDSprung);
    // OK starts with focus, so Enter accepts at once.
    OKBtn->setFocus();
}

QComboBox *GradeDialog::makeLookupBox(const char *name, int left, const QString &hint, const QStringList &grades)
{
    auto *box = new QComboBox(this);
    box->setObjectName(QLatin1String(name));
    // Each box is 57 by 21 at design top 84; only the left edge differs.
    box->setGeometry(DesignScale(*this)(QRect(left, 84, 57, 21)));
    // Only listed grades can be chosen.
    box->setEditable(false);
    box->addItems(grades);
    box->setCurrentIndex(-1);
    box->setToolTip(hint);
    box->setAccessibleName(hint);
    return box;
}

void GradeDialog::showModal()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    if (testAnswer()) {
        // A zero-delay timer fires only once exec has started its loop, so the answer's accept or
        // reject really closes the dialog. The timer is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, this, [this] { testAnswer()(*this); });
    }
    exec();
}

std::optional<QString> GradeDialog::grade() const
{
    return chosenValue(Box_NeuerWeg_GRD);
}

std::optional<QString> GradeDialog::gradeWithoutSupport() const
{
    return chosenValue(Box_NeuerWeg_GRDOU);
}

std::optional<QString> GradeDialog::redPointGrade() const
{
    return chosenValue(Box_NeuerWeg_GRDRP);
}

QString GradeDialog::jumpGrade() const
{
    // Gives the typed or chosen text, or an empty string when there is none; there is no nullopt
    // here.
    return Box_NeuerWeg_GRDSprung->currentText();
}

void GradeDialog::reset()
{
    // Every input goes back to no choice; the route line is left as it is.
    Box_NeuerWeg_GRD->setCurrentIndex(-1);
    Box_NeuerWeg_GRDOU->setCurrentIndex(-1);
    Box_NeuerWeg_GRDRP->setCurrentIndex(-1);
    Edit_GrdO->clear();
    Box_NeuerWeg_GRDSprung->setCurrentIndex(-1);
    Box_NeuerWeg_GRDSprung->setEditText(QString());
}

void GradeDialog::showRoute(const QString &summit, const QString &route, const QString &key)
{
    // The line hides only when all three texts are empty; any one of them shows it.
    if (summit.isEmpty() && route.isEmpty() && key.isEmpty()) {
        LabelWegDaten->clear();
        LabelWegDaten->setToolTip(QString());
        LabelWegDaten->hide();
        return;
    }
    // With only a key K1 the line reads ", : Schlüssel K1". The three-argument arg fills %1 to %3
    // in one pass, so a percent sign in a name is never substituted again.
    const QString text = QStringLiteral("%1, %2: Schlüssel %3").arg(summit, route, key);
    LabelWegDaten->setText(text);
    // The tooltip shows the whole text when the two-line label cuts it off.
    LabelWegDaten->setToolTip(text);
    LabelWegDaten->setAccessibleName(text);
    LabelWegDaten->show();
}

void GradeDialog::setTestAnswer(TestAnswer answer)
{
    // An empty function clears the hook, because showModal tests it for being set.
    testAnswer() = std::move(answer);
}
