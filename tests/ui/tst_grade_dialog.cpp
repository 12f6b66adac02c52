/*
 * Checks the grade dialog as a user meets it: its fixed size and the placement of its controls,
 * label texts and colours, tooltips, the three non-editable lookup boxes filled from the grade
 * list handed to the constructor, the editable jump box, each way of closing, and reset. Each test
 * gets a new dialog from init and loses it in cleanup, which also clears the static test answer so
 * a hook set by one test does not carry into the next. Controls are found by object name through
 * control. The modal path is driven by a setTestAnswer callback that acts on the open dialog
 * inside showModal, before showModal returns.
 */
#include "UiTestSupport.h"

#include "ui/GradeDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

// Registers the closing-action type with Qt's meta-type system, so that QTest data rows can carry
// a lambda in eitherWayOfClosingKeepsTheInputs_data.
Q_DECLARE_METATYPE(std::function<void(GradeDialog &)>)

class TestGradeDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hasItsFixedLayout_data();
    void hasItsFixedLayout();
    void labelsHeadTheInputs();
    void onlyTheLookupBoxesShowHints();
    void lookupBoxesOfferTheGradeTableInItsOrder();
    void jumpGradeTakesAnItemOrTypedText();
    void eitherWayOfClosingKeepsTheInputs_data();
    void eitherWayOfClosingKeepsTheInputs();
    void resetEmptiesEveryInput();

private:
    // Looks a child up by object name and casts it to Widget; the QWidget default serves checks
    // that need only generic properties such as geometry or tooltip.
    template<typename Widget = QWidget>
    Widget *control(const char *name) const
    {
        return findControl<Widget>(*m_dialog, name);
    }

    // Owned dialog, rebuilt in init and destroyed in cleanup, so every test starts with empty
    // inputs.
    std::unique_ptr<GradeDialog> m_dialog;
};

void TestGradeDialog::init()
{
    // A grade list out of the usual order shows that the boxes keep the list's order.
    m_dialog = std::make_unique<GradeDialog>(QStringList{"VIIc", "I", "VIIa", "Xa"});
}

void TestGradeDialog::cleanup()
{
    // The static answer hook is cleared before the dialog is destroyed, so a callback that
    // captured this test's locals by reference is not run by a later showModal.
    GradeDialog::setTestAnswer({});
    m_dialog.reset();
}

void TestGradeDialog::hasItsFixedLayout_data()
{
    // One row per control: its object name and the exact rectangle, in pixels, that it must occupy
    // within the dialog.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Bevel1") << "Bevel1" << QRect(8, 8, 281, 161);
    QTest::newRow("Box_NeuerWeg_GRD") << "Box_NeuerWeg_GRD" << QRect(28, 84, 57, 21);
    QTest::newRow("Box_NeuerWeg_GRDOU") << "Box_NeuerWeg_GRDOU" << QRect(88, 84, 57, 21);
    QTest::newRow("Box_NeuerWeg_GRDRP") << "Box_NeuerWeg_GRDRP" << QRect(148, 84, 57, 21);
    QTest::newRow("Edit_GrdO") << "Edit_GrdO" << QRect(208, 84, 41, 21);
    QTest::newRow("Box_NeuerWeg_GRDSprung") << "Box_NeuerWeg_GRDSprung" << QRect(28, 128, 57, 21);
    QTest::newRow("OKBtn") << "OKBtn" << QRect(300, 8, 75, 25);
    QTest::newRow("CancelBtn") << "CancelBtn" << QRect(300, 38, 75, 25);
}

void TestGradeDialog::hasItsFixedLayout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    // The dialog-level checks repeat in every row. Equal minimum and maximum sizes fix the dialog
    // at 380 by 176, and it offers no minimise or maximise button.
    QCOMPARE(m_dialog->objectName(), QStringLiteral("OKRightDlgGRD"));
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(m_dialog->minimumSize(), QSize(380, 176));
    QCOMPARE(m_dialog->maximumSize(), QSize(380, 176));
    QVERIFY(!(m_dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // A freshly built dialog must stay hidden until showModal is called.
    QVERIFY(!m_dialog->isVisible());
    // The name from the data column is converted to Latin-1 because control takes a C string.
    QCOMPARE(control(name.toLatin1().constData())->geometry(), geometry);
}

void TestGradeDialog::labelsHeadTheInputs()
{
    // Maroon is compared by exact RGB 128, 0, 0 against the label's WindowText palette colour, so
    // any other colour counts as not maroon.
    const QColor maroon(128, 0, 0);
    // Each entry gives the label's top-left position rather than its full geometry, its exact text
    // including the ampersand mnemonic markers, and whether it is drawn maroon; only the two
    // labels of the af grade are.
    const struct
    {
        const char *name;
        QPoint place;
        QString text;
        bool isMaroon;
    } labels[] = {
        {"Label1", {28, 20}, QStringLiteral("Fehlende Daten zum Weg."), false},
        {"Label9", {28, 68}, QStringLiteral("&Grad"), true},
        {"Label13", {60, 68}, QStringLiteral("af"), true},
        {"Label11", {100, 68}, QStringLiteral("(   )"), false},
        {"Label12", {156, 68}, QStringLiteral("&RP"), false},
        {"LabelGRDO", {200, 68}, QStringLiteral("&original Grad"), false},
        {"Label10", {28, 112}, QStringLiteral("&Sprung"), false},
    };
    for (const auto &expected : labels) {
        auto *label = control<QLabel>(expected.name);
        QCOMPARE(label->pos(), expected.place);
        QCOMPARE(label->text(), expected.text);
        QCOMPARE(label->palette().color(QPalette::WindowText) == maroon, expected.isMaroon);
    }
    // The OK button carries no mnemonic, while Abbrechen carries one.
    QCOMPARE(control<QPushButton>("OKBtn")->text(), QStringLiteral("OK"));
    QCOMPARE(control<QPushButton>("CancelBtn")->text(), QStringLiteral("&Abbrechen"));
}

void TestGradeDialog::onlyTheLookupBoxesShowHints()
{
    QCOMPARE(control("Box_NeuerWeg_GRD")->toolTip(), QStringLiteral("Schwierigkeit (sächsisch af)"));
    QCOMPARE(control("Box_NeuerWeg_GRDOU")->toolTip(), QStringLiteral("Schwierigkeit (sächsisch ohne Unterstützung)"));
    QCOMPARE(control("Box_NeuerWeg_GRDRP")->toolTip(), QStringLiteral("Schwierigkeit (sächsisch Rotpunkt)"));
    // findChildren searches recursively, so every descendant widget except the three lookup boxes
    // must have an empty tooltip; a failure prints the offending object name.
    const QStringList hinted{"Box_NeuerWeg_GRD", "Box_NeuerWeg_GRDOU", "Box_NeuerWeg_GRDRP"};
    for (QWidget *widget : m_dialog->findChildren<QWidget *>()) {
        if (!hinted.contains(widget->objectName()))
            QVERIFY2(widget->toolTip().isEmpty(), qPrintable(widget->objectName()));
    }
}

void TestGradeDialog::lookupBoxesOfferTheGradeTableInItsOrder()
{
    // This is the unsorted order given in init, so a box that sorted its items would fail here.
    const QStringList tableOrder{"VIIc", "I", "VIIa", "Xa"};
    for (const char *name : {"Box_NeuerWeg_GRD", "Box_NeuerWeg_GRDOU", "Box_NeuerWeg_GRDRP"}) {
        auto *box = control<QComboBox>(name);
        QStringList offered;
        for (int i = 0; i < box->count(); ++i)
            offered << box->itemText(i);
        QCOMPARE(offered, tableOrder);
        // No item is preselected (index -1), and the boxes are not editable, so the user can only
        // pick from the list.
        QCOMPARE(box->currentIndex(), -1);
        QVERIFY2(!box->isEditable(), name);
    }
    // With nothing selected, each getter reports no value rather than an empty string.
    QCOMPARE(m_dialog->grade(), std::nullopt);
    QCOMPARE(m_dialog->gradeWithoutSupport(), std::nullopt);
    QCOMPARE(m_dialog->redPointGrade(), std::nullopt);

    // Picking index 2, which is VIIa in the list from init, fills only the without-support value
    // while the af grade stays unset, showing that each getter reads its own box.
    control<QComboBox>("Box_NeuerWeg_GRDOU")->setCurrentIndex(2);
    QCOMPARE(m_dialog->gradeWithoutSupport(), std::optional<QString>(QStringLiteral("VIIa")));
    QCOMPARE(m_dialog->grade(), std::nullopt);
}

void TestGradeDialog::jumpGradeTakesAnItemOrTypedText()
{
    // The jump box is editable and offers an empty first entry followed by 1 to 5; jumpGrade
    // returns its current text, which starts out empty.
    auto *box = control<QComboBox>("Box_NeuerWeg_GRDSprung");
    QVERIFY(box->isEditable());
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    QCOMPARE(items, (QStringList{QString(), "1", "2", "3", "4", "5"}));
    QCOMPARE(m_dialog->jumpGrade(), QString());

    // Index 3 yields "3", and index 0 returns to the empty first item.
    box->setCurrentIndex(3);
    QCOMPARE(m_dialog->jumpGrade(), QStringLiteral("3"));
    box->setCurrentIndex(0);
    QCOMPARE(m_dialog->jumpGrade(), QString());

    // The existing text is selected so that the typed 7 replaces it. Return in an editable
    // QComboBox inserts the text as an item by default, so the count that stays at 6 shows the
    // text was not added.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("7"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QCOMPARE(m_dialog->jumpGrade(), QStringLiteral("7"));
    QCOMPARE(box->count(), 6); // typed text never joins the list
}

void TestGradeDialog::eitherWayOfClosingKeepsTheInputs_data()
{
    using Close = std::function<void(GradeDialog &)>;
    // Five ways to close: a click on OK, Return on the dialog, a click on Abbrechen, Escape, and
    // close(). Accepting and rejecting routes alike must leave the inputs as they were set.
    QTest::addColumn<Close>("close");
    QTest::newRow("OK") << Close([](GradeDialog &dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("OKBtn")), Qt::LeftButton);
    });
    QTest::newRow("Enter") << Close([](GradeDialog &dialog) { QTest::keyClick(&dialog, Qt::Key_Return); });
    QTest::newRow("Abbrechen") << Close([](GradeDialog &dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("CancelBtn")), Qt::LeftButton);
    });
    QTest::newRow("Escape") << Close([](GradeDialog &dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    QTest::newRow("close box") << Close([](GradeDialog &dialog) { dialog.close(); });
}

void TestGradeDialog::eitherWayOfClosingKeepsTheInputs()
{
    using Close = std::function<void(GradeDialog &)>;
    QFETCH(Close, close);
    QWidget *focusOnOpening = nullptr;
    bool wasModal = false;
    // The hook runs while showModal has the dialog open. It records the focused widget and whether
    // the dialog is visibly modal, sets Grad to index 1 ("I") and the jump text to "2", and then
    // closes the dialog by the row's route. The locals are captured by reference and are read only
    // after showModal has returned.
    GradeDialog::setTestAnswer([&](GradeDialog &dialog) {
        focusOnOpening = dialog.focusWidget();
        wasModal = dialog.isVisible() && dialog.isModal();
        dialog.findChild<QComboBox *>(QStringLiteral("Box_NeuerWeg_GRD"))->setCurrentIndex(1);
        dialog.findChild<QComboBox *>(QStringLiteral("Box_NeuerWeg_GRDSprung"))->setEditText(QStringLiteral("2"));
        close(dialog);
    });

    // Returns once the hook has closed the dialog, so the checks below see the final state.
    m_dialog->showModal();

    QVERIFY(wasModal);
    // The OK button must hold the focus when the dialog opens.
    QCOMPARE(focusOnOpening, control("OKBtn"));
    QVERIFY(!m_dialog->isVisible());
    // Index 1 of the list from init is "I". The value survives Abbrechen, Escape and close() as
    // well, so no close path empties the boxes.
    QCOMPARE(m_dialog->grade(), std::optional<QString>(QStringLiteral("I")));
    QCOMPARE(m_dialog->jumpGrade(), QStringLiteral("2"));
}

void TestGradeDialog::resetEmptiesEveryInput()
{
    // All five inputs are filled, including the free-text original grade field, so reset has to
    // clear each one of them.
    control<QComboBox>("Box_NeuerWeg_GRD")->setCurrentIndex(0);
    control<QComboBox>("Box_NeuerWeg_GRDOU")->setCurrentIndex(1);
    control<QComboBox>("Box_NeuerWeg_GRDRP")->setCurrentIndex(2);
    control<QLineEdit>("Edit_GrdO")->setText(QStringLiteral("VIIb"));
    control<QComboBox>("Box_NeuerWeg_GRDSprung")->setEditText(QStringLiteral("4"));

    m_dialog->reset();

    QCOMPARE(m_dialog->grade(), std::nullopt);
    QCOMPARE(m_dialog->gradeWithoutSupport(), std::nullopt);
    QCOMPARE(m_dialog->redPointGrade(), std::nullopt);
    QCOMPARE(m_dialog->jumpGrade(), QString());
    // The original grade field is read straight from the widget, because no getter for it is used
    // here.
    QCOMPARE(control<QLineEdit>("Edit_GrdO")->text(), QString());
}

// The generated moc file is included after this line because the Q_OBJECT test class is declared
// in this source file.
ZW_UI_TEST_MAIN(TestGradeDialog)
#include "tst_grade_dialog.moc"
