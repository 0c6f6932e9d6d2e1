#include "ReadoutLabel.h"

#include <QVBoxLayout>
#include <QtTest>

namespace {

const QString Initial = QStringLiteral("Average: 0.0 V");
const QStringList Widest = {QStringLiteral("Average: -8.8888 V")};

// Counts the requests to lay a widget out again.
class LayoutRequests : public QObject {
public:
    explicit LayoutRequests(QWidget* watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            ++count;
        }
        return false;
    }
};

// A shown window with the label in a column, as the instrument windows place it, laid out.
struct Column {
    explicit Column(const QStringList& widest = Widest) {
        auto* layout = new QVBoxLayout(&window);
        label = new ReadoutLabel(Initial, widest);
        layout->addWidget(label, 0, Qt::AlignLeft);
        layout->addStretch();
        window.resize(400, 200);
        window.show();
        settled = QTest::qWaitForWindowExposed(&window);
        QCoreApplication::processEvents();
    }

    // The width the label's text needs, as a plain label would ask for it.
    static int naturalWidth(const QString& text) {
        QLabel plain(text);
        return plain.sizeHint().width();
    }

    QWidget window;
    ReadoutLabel* label = nullptr;
    bool settled = false;
};

} // namespace

class TestReadoutLabel : public QObject {
    Q_OBJECT

private slots:
    void readingsKeepTheSize_data();
    void readingsKeepTheSize();
    void longerReadingGrowsTheLabelOnce();
    void fontChangeMeasuresAgain();
};

void TestReadoutLabel::readingsKeepTheSize_data() {
    QTest::addColumn<QStringList>("readings");

    QTest::newRow("values of one width")
        << QStringList{"Average:  1.6500 V", "Average:  0.0000 V", "Average:  3.2992 V"};
    QTest::newRow("narrower and wider values")
        << QStringList{"Average:  1.1111 V", "Average: -3.3000 V", "Average: 0.0 V"};
    QTest::newRow("the widest expected") << QStringList{"Average: -8.8888 V"};
}

// A new reading repaints the label; it must not ask for the window to be laid out again, nor
// change the size it asks for, and it still shows in full.
void TestReadoutLabel::readingsKeepTheSize() {
    QFETCH(QStringList, readings);
    Column column;
    QVERIFY(column.settled);
    const QSize size = column.label->size();
    const QSize hint = column.label->sizeHint();
    QVERIFY(size.width() >= Column::naturalWidth(Widest.first()));
    LayoutRequests requests(&column.window);

    for (const QString& reading : readings) {
        column.label->setReading(reading);
        QCoreApplication::processEvents();

        QCOMPARE(column.label->text(), reading);
        QCOMPARE(column.label->sizeHint(), hint);
        QCOMPARE(column.label->size(), size);
        QVERIFY(column.label->width() >= Column::naturalWidth(reading));
    }
    QCOMPARE(requests.count, 0);
    // Placed at the left as a label that fills its row shows its text.
    QCOMPARE(column.label->x(), column.window.layout()->contentsRect().x());
}

void TestReadoutLabel::longerReadingGrowsTheLabelOnce() {
    Column column;
    QVERIFY(column.settled);
    const QString longer = QStringLiteral("Average: -12345.6789 V");

    column.label->setReading(longer);
    QCoreApplication::processEvents();
    QVERIFY(column.label->width() >= Column::naturalWidth(longer));
    const QSize grown = column.label->size();

    LayoutRequests requests(&column.window);
    column.label->setReading(QStringLiteral("Average:  1.6500 V"));
    column.label->setReading(longer);
    QCoreApplication::processEvents();
    QCOMPARE(column.label->size(), grown);
    QCOMPARE(requests.count, 0);
}

void TestReadoutLabel::fontChangeMeasuresAgain() {
    Column column;
    QVERIFY(column.settled);
    const QSize before = column.label->size();
    QFont larger = column.label->font();
    larger.setPointSizeF(larger.pointSizeF() * 2);

    column.label->setFont(larger);
    QCoreApplication::processEvents();

    QLabel plain(Widest.first());
    plain.setFont(larger);
    QVERIFY(column.label->width() >= plain.sizeHint().width());
    QVERIFY(column.label->width() > before.width());
    QCOMPARE(column.label->text(), Initial);
}

QTEST_MAIN(TestReadoutLabel)
#include "tst_readoutlabel.moc"
