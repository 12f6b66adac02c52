#pragma once

#include "import/ImportWorkflow.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The missing-grade dialog: the grades of a new route, chosen from the logbook's grade list.
// Built once at start-up, given the grade values in the grade table's order.
class GradeDialog : public QDialog, public GradeInput
{
    Q_OBJECT

public:
    explicit GradeDialog(const QStringList &grades, QWidget *parent = nullptr);

    void showModal() override;
    std::optional<QString> grade() const override;
    std::optional<QString> gradeWithoutSupport() const override;
    std::optional<QString> redPointGrade() const override;
    QString jumpGrade() const override;
    void reset() override;

    // The route the grades are for, shown above the inputs while the batch asks for them (the
    // single save shows it in the window); empty texts hide the line.
    void showRoute(const QString &summit, const QString &route, const QString &key);

    // For tests: while set, each showing runs the answer inside the dialog's modal loop; the answer
    // fills the inputs and closes the dialog (accept, reject or a key press).
    using TestAnswer = std::function<void(GradeDialog &dialog)>;
    static void setTestAnswer(TestAnswer answer);

private:
    void buildLayout(const QStringList &grades);
    QComboBox *makeLookupBox(const char *name, int left, const QString &hint, const QStringList &grades);

    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QFrame *Bevel1 = nullptr;
    QComboBox *Box_NeuerWeg_GRD = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *Label13 = nullptr;
    QComboBox *Box_NeuerWeg_GRDOU = nullptr;
    QLabel *Label11 = nullptr;
    QComboBox *Box_NeuerWeg_GRDRP = nullptr;
    QLabel *Label12 = nullptr;
    QLineEdit *Edit_GrdO = nullptr;
    QLabel *LabelGRDO = nullptr;
    QComboBox *Box_NeuerWeg_GRDSprung = nullptr;
    QLabel *Label10 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *LabelWegDaten = nullptr;
};
