#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTest>

// The window icon is the hand-drawn SVG compiled in as a resource. Qt draws it only through its
// SVG icon plugin; without the plugin, or with a drawing it cannot read, the window shows no icon
// and nothing complains.
class TestWindowIcon : public QObject
{
    Q_OBJECT

private slots:
    void drawsAtTheDesktopsSizes_data();
    void drawsAtTheDesktopsSizes();
};

void TestWindowIcon::drawsAtTheDesktopsSizes_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("title bar, 16") << 16;
    QTest::newRow("task bar, 32") << 32;
    QTest::newRow("menu, 48") << 48;
    QTest::newRow("software centre, 256") << 256;
}

void TestWindowIcon::drawsAtTheDesktopsSizes()
{
    QFETCH(int, size);

    const QIcon icon(QStringLiteral(":/icons/zackenwelt-import.svg"));
    const QImage image = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(size, size));
    // The sky fills the middle; the rounded corners stay clear.
    QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
}

QTEST_MAIN(TestWindowIcon)
#include "tst_window_icon.moc"
