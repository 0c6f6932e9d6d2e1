#include "ButtonHit.h"
#include "CapturePayload.h"
#include "ChannelControl.h"
#include "ChannelMarkers.h"
#include "DataConverter.h"
#include "ExtendedPlot.h"
#include "MemoryDevice.h"
#include "Protocol.h"
#include "ScopeWidget.h"
#include "WireFrames.h"

#include <QAction>
#include <QCheckBox>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

constexpr int ScopeId = FunctionId::Scope;
constexpr int SamplesPerCapture = 16;
const QColor DigitalColour(Qt::black);

// A scope window on a protocol whose port is a memory device; captures are fed as the board
// would send them.
struct MarkerBench {
    MarkerBench() {
        protocol.setDevice(&device);
        scope = std::make_unique<ScopeWidget>(&protocol, ScopeId, &converter);
    }

    ExtendedPlot* plot() const { return scope->findChild<ExtendedPlot*>("plot"); }
    const ChannelMarkers& markers() const { return plot()->channelMarkers(); }
    QCheckBox* channelBox(int channel) const {
        const auto boxes = scope->findChild<ChannelControl*>()->findChildren<QCheckBox*>();
        for (QCheckBox* box : boxes) {
            if (box->text() == QStringLiteral("Channel %1").arg(channel))
                return box;
        }
        qFatal("no box for channel %d", channel);
        return nullptr;
    }
    QAction* offsetAction() const {
        const auto actions = scope->findChildren<QAction*>();
        for (QAction* action : actions) {
            if (action->text() == QStringLiteral("Offset channels"))
                return action;
        }
        qFatal("no offset action");
        return nullptr;
    }
    void toggleChannel(int channel) { clickButton(channelBox(channel)); }
    // One analog buffer holding as many channels as are switched on.
    void captureAnalog() {
        const int channels =
            qPopulationCount(scope->findChild<ChannelControl*>()->getActiveChannelMask());
        QByteArray payload(1, char(1));
        payload.append(CapturePayload::descriptor(channels, 2, 0));
        payload += CapturePayload::analogFrames(
            QVector<QVector<int>>(channels, QVector<int>(SamplesPerCapture, 2048)));
        receive(payload);
    }
    // An analog buffer of one channel and a digital buffer of one channel.
    void captureAnalogAndDigital() {
        QByteArray payload(1, char(2));
        payload.append(CapturePayload::descriptor(1, 2, 0));
        payload.append(CapturePayload::descriptor(1, 1, 1));
        payload += CapturePayload::analogFrames({QVector<int>(SamplesPerCapture, 2048)});
        payload += QByteArray(SamplesPerCapture, char(0x55));
        receive(payload);
    }
    void receive(const QByteArray& payload) {
        device.feed(WireFrames::transferFrame(ScopeId, payload));
        protocol.processData();
    }

    QStringList texts() const {
        QStringList shown;
        for (int i = 0; i < markers().shown(); ++i)
            shown.append(markers().tag(i)->text());
        return shown;
    }
    QVector<double> levels() const {
        QVector<double> shown;
        for (int i = 0; i < markers().shown(); ++i)
            shown.append(markers().tag(i)->position->coords().y());
        return shown;
    }
    QVector<QColor> colours() const {
        QVector<QColor> shown;
        for (int i = 0; i < markers().shown(); ++i)
            shown.append(markers().tag(i)->brush().color());
        return shown;
    }
    int visibleTags() const {
        int visible = 0;
        for (int i = 0; i < plot()->itemCount(); ++i) {
            auto* text = qobject_cast<QCPItemText*>(plot()->item(i));
            if (text && text->visible() && text->text().startsWith(QLatin1String("CH")))
                ++visible;
        }
        return visible;
    }

    MemoryDevice device;
    Protocol protocol{1024};
    DataConverter converter{0, 4096, 0.0f, 3.3f};
    std::unique_ptr<ScopeWidget> scope;
};

QColor traceColour(int streamIndex) {
    return ExtendedPlot::graph_colors[streamIndex];
}

// The tag's rectangle on the screen, as the plot lays it out.
QRectF tagRect(const QCPItemText* tag) {
    return QRectF(tag->topLeft->pixelPosition(), tag->bottomRight->pixelPosition());
}

} // namespace

Q_DECLARE_METATYPE(QVector<QColor>)

class TestChannelMarkers : public QObject {
    Q_OBJECT
private slots:
    void markersNameTheChannelsOn_data();
    void markersNameTheChannelsOn();
    void markersFollowTheOffsetSwitch();
    void overlaidMarkersStandSideBySide();
    void fewerChannelsHideTheSpareTags();
    void digitalChannelIsNamedInBlack();
    void triggerLinesStandApartFromTheFourthTrace();
    void newTagIsDrawnWhileTheViewStands();
};

void TestChannelMarkers::markersNameTheChannelsOn_data() {
    QTest::addColumn<QVector<int>>("switchedOn");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QVector<double>>("levels");
    QTest::addColumn<QVector<QColor>>("colours");

    QTest::newRow("first channel only") << QVector<int>{} << QStringList{"CH1"}
                                        << QVector<double>{0.0} << QVector<QColor>{traceColour(0)};
    QTest::newRow("first and fourth")
        << QVector<int>{4} << QStringList{"CH1", "CH4"} << QVector<double>{0.0, 4.0}
        << QVector<QColor>{traceColour(0), traceColour(1)};
    QTest::newRow("all four") << QVector<int>{2, 3, 4} << QStringList{"CH1", "CH2", "CH3", "CH4"}
                              << QVector<double>{0.0, 4.0, 8.0, 12.0}
                              << QVector<QColor>{traceColour(0), traceColour(1), traceColour(2),
                                                 traceColour(3)};
    QTest::newRow("second and third without the first")
        << QVector<int>{1, 2, 3} << QStringList{"CH2", "CH3"} << QVector<double>{0.0, 4.0}
        << QVector<QColor>{traceColour(0), traceColour(1)};
}

// A marker per trace, in the trace's colour, at the foot of the channel's band.
void TestChannelMarkers::markersNameTheChannelsOn() {
    QFETCH(QVector<int>, switchedOn);
    MarkerBench bench;
    QCOMPARE(bench.markers().shown(), 0);
    for (int channel : switchedOn)
        bench.toggleChannel(channel);
    bench.captureAnalog();

    QTEST(bench.texts(), "texts");
    QTEST(bench.levels(), "levels");
    QTEST(bench.colours(), "colours");
    QCOMPARE(bench.visibleTags(), bench.markers().shown());
    for (int i = 0; i < bench.markers().shown(); ++i)
        QCOMPARE(bench.markers().tag(i)->brush().color(), bench.plot()->graph(i)->pen().color());
}

// The offset switch moves the markers with the traces at once, without waiting for a capture.
void TestChannelMarkers::markersFollowTheOffsetSwitch() {
    MarkerBench bench;
    bench.toggleChannel(2);
    bench.toggleChannel(3);
    bench.captureAnalog();
    QCOMPARE(bench.levels(), (QVector<double>{0.0, 4.0, 8.0}));

    bench.offsetAction()->trigger();
    QCOMPARE(bench.levels(), (QVector<double>{0.0, 0.0, 0.0}));
    QCOMPARE(bench.texts(), (QStringList{"CH1", "CH2", "CH3"}));
    bench.captureAnalog();
    QCOMPARE(bench.levels(), (QVector<double>{0.0, 0.0, 0.0}));

    bench.offsetAction()->trigger();
    QCOMPARE(bench.levels(), (QVector<double>{0.0, 4.0, 8.0}));
}

// Traces drawn on their own volts share the zero level: their markers line up along it, from the
// left edge, without covering each other; stacked, each starts at the left edge.
void TestChannelMarkers::overlaidMarkersStandSideBySide() {
    MarkerBench bench;
    bench.scope->resize(1000, 700);
    bench.scope->show();
    QVERIFY(QTest::qWaitForWindowExposed(bench.scope.get()));
    for (int channel : {2, 3, 4})
        bench.toggleChannel(channel);
    bench.captureAnalog();
    bench.offsetAction()->trigger();
    bench.plot()->replot();

    const double leftEdge = bench.plot()->axisRect()->left();
    QCOMPARE(tagRect(bench.markers().tag(0)).left(), leftEdge);
    for (int i = 1; i < bench.markers().shown(); ++i) {
        const QRectF before = tagRect(bench.markers().tag(i - 1));
        const QRectF tag = tagRect(bench.markers().tag(i));
        QVERIFY2(tag.left() > before.right(), qPrintable(bench.markers().tag(i)->text()));
        QCOMPARE(tag.bottom(), before.bottom());
    }

    bench.offsetAction()->trigger();
    bench.plot()->replot();
    // The stacked view's taller range has wider tick labels, which move the edge.
    const double stackedLeftEdge = bench.plot()->axisRect()->left();
    for (int i = 0; i < bench.markers().shown(); ++i)
        QCOMPARE(tagRect(bench.markers().tag(i)).left(), stackedLeftEdge);
}

// The tags are made once and reused: switching channels off hides the spare ones, switching them
// on again shows them, and the plot gains no items.
void TestChannelMarkers::fewerChannelsHideTheSpareTags() {
    MarkerBench bench;
    for (int channel : {2, 3, 4})
        bench.toggleChannel(channel);
    bench.captureAnalog();
    const int items = bench.plot()->itemCount();
    const QCPItemText* fourth = bench.markers().tag(3);

    bench.toggleChannel(2);
    bench.toggleChannel(4);
    bench.captureAnalog();
    QCOMPARE(bench.texts(), (QStringList{"CH1", "CH3"}));
    QCOMPARE(bench.visibleTags(), 2);

    bench.toggleChannel(2);
    bench.toggleChannel(4);
    bench.captureAnalog();
    bench.captureAnalog();
    QCOMPARE(bench.texts(), (QStringList{"CH1", "CH2", "CH3", "CH4"}));
    QCOMPARE(bench.visibleTags(), 4);
    QCOMPARE(bench.plot()->itemCount(), items);
    QCOMPARE(bench.markers().tag(3), fourth);
}

// A digital channel's traces are black, and so is its marker, at the foot of its logic lines.
void TestChannelMarkers::digitalChannelIsNamedInBlack() {
    MarkerBench bench;
    bench.toggleChannel(2);
    bench.captureAnalogAndDigital();
    QCOMPARE(bench.texts(), (QStringList{"CH1", "CH2"}));
    QCOMPARE(bench.colours(), (QVector<QColor>{traceColour(0), DigitalColour}));
    QCOMPARE(bench.levels(), (QVector<double>{0.0, 4.0}));
}

// The fourth trace is dark red: the red trigger lines are dashed, the trace is drawn solid.
void TestChannelMarkers::triggerLinesStandApartFromTheFourthTrace() {
    MarkerBench bench;
    for (int channel : {2, 3, 4})
        bench.toggleChannel(channel);
    bench.captureAnalog();
    const QPen trace = bench.plot()->graph(3)->pen();
    for (int i = 0; i < 2; ++i) {
        auto* line = qobject_cast<QCPItemLine*>(bench.plot()->item(i));
        QVERIFY(line);
        QCOMPARE(line->pen().color(), QColor(Qt::red));
        QVERIFY(line->pen().style() != trace.style());
    }
}

// With the traces overlaid, the third channel in place of the second leaves the view and the
// graphs as they were, so a frame would redraw only the traces: the tag must show the new name
// all the same, as a drawing of the whole plot shows it.
void TestChannelMarkers::newTagIsDrawnWhileTheViewStands() {
    MarkerBench bench;
    bench.scope->resize(1000, 700);
    bench.scope->show();
    QVERIFY(QTest::qWaitForWindowExposed(bench.scope.get()));
    ExtendedPlot* plot = bench.plot();
    QSignalSpy drawn(plot, &QCustomPlot::afterReplot);
    bench.offsetAction()->trigger();
    bench.toggleChannel(2);
    drawn.clear();
    bench.captureAnalog();
    QVERIFY(drawn.count() > 0 || drawn.wait());
    const QCPRange view = plot->yAxis->range();

    bench.toggleChannel(2);
    bench.toggleChannel(3);
    drawn.clear();
    bench.captureAnalog();
    QVERIFY(drawn.count() > 0 || drawn.wait());
    QCOMPARE(plot->yAxis->range(), view);
    QCOMPARE(bench.texts(), (QStringList{"CH1", "CH3"}));

    const QRect area = tagRect(bench.markers().tag(1)).toAlignedRect();
    const QImage shown = plot->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage whole = plot->toPixmap(plot->width(), plot->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown, whole.copy(area));
}

QTEST_MAIN(TestChannelMarkers)
#include "tst_channelmarkers.moc"
