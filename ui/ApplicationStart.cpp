#include "ui/ApplicationStart.h"

#include "import/FailureGuard.h"
#include "logbook/Failure.h"
#include "ui/ExitAfterShow.h"
#include "ui/MessageBoxes.h"
#include "ui/TForm1.h"
#include "ui/TOKRightDlgGRD.h"

#include <QApplication>
#include <QScreen>

#include <exception>
#include <memory>

#ifndef ZW_VERSION
#error "ZW_VERSION must name the program's version"
#endif

void nameApplication()
{
    // The application name, not a display name: Qt would append a display name to every caption.
    QApplication::setApplicationName(QStringLiteral("Zackenwelt Import"));
    QApplication::setApplicationVersion(QStringLiteral(ZW_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("zackenwelt-import"));
}

namespace {

void reportApplicationError(const QString &message)
{
    MessageBoxes::show(nullptr, QStringLiteral("Anwendungsfehler"), QMessageBox::Critical, message);
}

} // namespace

int runApplication()
{
    TForm1 Form1;

    // A failure while the dialog is built ends the program before the window is shown.
    std::unique_ptr<TOKRightDlgGRD> OKRightDlgGRD;
    try {
        OKRightDlgGRD = std::make_unique<TOKRightDlgGRD>(&Form1);
    } catch (const Failure &failure) {
        reportApplicationError(failure.message());
        return 1;
    } catch (const std::exception &error) {
        reportApplicationError(QString::fromLocal8Bit(error.what()));
        return 1;
    }
    Form1.setGradeInput(*OKRightDlgGRD);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        Form1.move(screen->availableGeometry().center() - Form1.rect().center());
    ExitAfterShow::installIfRequested(Form1, [&Form1] {
        runGuarded(Form1.displays(), [&Form1] { Form1.workflow().BitBtn1Click(); });
    });
    Form1.show();
    return QApplication::exec();
}
