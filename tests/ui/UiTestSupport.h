#pragma once

#include "app/ProgramStart.h"
#include "stores/OpenLogbook.h"
#include "ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QStringList>
#include <QTest>

// The control of that objectName below root; a missing control ends the test binary at once.
template<typename Widget = QWidget>
Widget *findControl(const QObject &root, const char *name)
{
    auto *widget = root.findChild<Widget *>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// A message text as its box shows it: "\r" breaks the line.
inline QString shown(QString text)
{
    return text.replace(u'\r', u'\n');
}

// Records every message box the program builds and answers it at once.
class MessageRecorder
{
public:
    struct Message
    {
        QString caption;
        QMessageBox::Icon icon;
        QString text;
        QStringList buttons;
    };

    MessageRecorder()
    {
        MessageBoxes::setTestHook([this](QMessageBox &box) {
            QStringList buttons;
            for (QAbstractButton *button : box.buttons())
                buttons << button->text();
            messages.append(Message{box.windowTitle(), box.icon(), box.text(), buttons});
        });
    }
    ~MessageRecorder() { MessageBoxes::setTestHook({}); }
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    QStringList texts() const
    {
        QStringList result;
        for (const Message &message : messages)
            result << message.text;
        return result;
    }

    QList<Message> messages;
};

// One QApplication per test binary, named like the program, ready for Qt WebEngine.
#define ZW_UI_TEST_MAIN(TestClass)                                                                 \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                \
        QApplication application(argc, argv);                                                      \
        nameApplication();                                                                         \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
