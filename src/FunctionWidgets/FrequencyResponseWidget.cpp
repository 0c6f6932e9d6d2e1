/*
 * Drives a frequency sweep from a panel of controls and draws gain and phase against frequency as
 * the points arrive. The sweeper does the measuring: startSweep() hands it a request read from the
 * controls, and its started, pointMeasured and finished signals move the widget from one state to
 * the next. The lists of points, frequencies, gains and phases are cleared together and grow
 * together, so one index means the same point in all four; the analysis and the table export rely
 * on that. A timer refreshes the progress display between points, and the end of a sweep has the
 * peak and the cut-offs marked on the plots.
 */
#include "FrequencyResponseWidget.h"

#include "ButtonShortcut.h"
#include "CsvWriter.h"
#include "DataConverter.h"
#include "ExtendedPlot.h"
#include "FrequencyControl.h"
#include "Protocol.h"
#include "ProtocolCodes.h"
#include "RunningIcon.h"
#include "SettingRanges.h"
#include "SliderControl.h"
#include "SweepAnalysis.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

namespace Ranges = SettingRanges::FrequencyResponse;
constexpr int ChannelCount = 4;
// The stimulus on channel 1 and the response on channel 2, as the simulated board wires its
// RC low-pass.
constexpr int DefaultReference = 0;
constexpr int DefaultResponse = 1;
// The light stays green while points come at least this often; the slowest point of a sweep
// that starts at 1 Hz takes a few seconds.
constexpr int LightTimeoutMs = 10000;
// Short enough that the elapsed time keeps moving while a slow point is still being measured.
constexpr int ClockTickMs = 250;
constexpr double MsPerSecond = 1000.0;
// The home view of an empty plot.
constexpr double LowestGainDb = -40.0;
constexpr double HighestGainDb = 5.0;
constexpr double LowestPhase = -180.0;
constexpr double HighestPhase = 180.0;
// Room kept between a measured value and the edge of the view, so that an extreme point is not
// drawn on the border.
constexpr double ViewMarginDb = 3.0;
constexpr double ViewMarginDegrees = 10.0;
constexpr int FrequencyDecimals = 3;
constexpr int PeakMarkSize = 9;
constexpr double PeakLabelDistance = 6.0;
constexpr int GainDecimals = 4;
constexpr int PhaseDecimals = 3;

// The converter writes the scaled number through the pointer, so it has to be called before the
// text is put together. If it scales 1591.549 to 1.591549 with the prefix k, the result for Hz is
// "1.592 kHz".
QString withPrefix(double value, const QString& unit) {
    double scaled = 0.0;
    const char* prefix = DataConverter::getUnitPrefix(value, &scaled);
    return QStringLiteral("%1 %2%3").arg(scaled, 0, 'f', FrequencyDecimals).arg(prefix, unit);
}

// The divisor is a double, so the fraction of a second survives: 1230 ms gives "1.2".
QString seconds(qint64 ms) {
    return QString::number(ms / MsPerSecond, 'f', 1);
}

} // namespace

// The sweeper and the timer belong to the widget and go with it. Plots and controls have to be
// built before the rest of the body runs: clearResult() places its marks on the gain plot and
// empties the result label, and the connections need both buttons.
FrequencyResponseWidget::FrequencyResponseWidget(Protocol* sharedProtocol, ScopeWidget* scope,
                                                 GeneratorWidget* generator)
    : sweeper(new FrequencySweep(sharedProtocol, scope, generator, this)),
      clockTimer(new QTimer(this)) {
    auto* layout = new QHBoxLayout(this);
    auto* plots = new QSplitter(Qt::Vertical);
    gainPlot = buildPlot(tr("Gain (dB)"), QStringLiteral("dB"));
    gainPlot->setObjectName("gainPlot");
    phasePlot = buildPlot(tr("Phase (°)"), QStringLiteral("°"));
    phasePlot->setObjectName("phasePlot");
    plots->addWidget(gainPlot);
    plots->addWidget(phasePlot);
    layout->addWidget(plots, 1);
    layout->addWidget(buildControls(), 0);
    // The axes' own ranges changed with their scale: they are no view the user chose.
    gainPlot->resetZoom(Ranges::InitialStart, LowestGainDb, Ranges::InitialStop, HighestGainDb);
    phasePlot->resetZoom(Ranges::InitialStart, LowestPhase, Ranges::InitialStop, HighestPhase);
    clearResult();

    // The signal is pressed, not clicked, so the sweep is requested as the button goes down,
    // without waiting for its release.
    connect(startButton, &QPushButton::pressed, this, &FrequencyResponseWidget::startSweep);
    connect(stopButton, &QPushButton::pressed, this, &FrequencyResponseWidget::stopSweep);
    new ButtonShortcut(ButtonShortcut::Start, startButton, this);
    new ButtonShortcut(ButtonShortcut::Stop, stopButton, this);
    connect(sweeper, &FrequencySweep::started, this, &FrequencyResponseWidget::sweepStarted);
    connect(sweeper, &FrequencySweep::pointMeasured, this, &FrequencyResponseWidget::pointMeasured);
    connect(sweeper, &FrequencySweep::finished, this, &FrequencyResponseWidget::sweepFinished);
    clockTimer->setInterval(ClockTickMs);
    connect(clockTimer, &QTimer::timeout, this, &FrequencyResponseWidget::showProgress);
}

const QVector<int>& FrequencyResponseWidget::neededFunctions() {
    // Static because the caller gets a reference, which has to outlive the call.
    static const QVector<int> functions = {FunctionId::Scope, FunctionId::Generator};
    return functions;
}

ExtendedPlot* FrequencyResponseWidget::buildPlot(const QString& yLabel, const QString& yUnit) {
    auto* plot = new ExtendedPlot(this);
    plot->xAxis->setLabel(tr("Frequency (Hz)"));
    plot->yAxis->setLabel(yLabel);
    // The scale type alone changes how coordinates are mapped; the logarithmic ticker is needed as
    // well to put the ticks at powers of ten.
    plot->xAxis->setScaleType(QCPAxis::stLogarithmic);
    plot->xAxis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Two of these plots stand one above the other, so each asks for half of the usual minimum
    // height.
    plot->setMinimumSize(ExtendedPlot::MinimumWidth, ExtendedPlot::MinimumHeight / 2);
    plot->setFrequencyMultiplier(1.0);
    plot->xCursorFormat = QStringLiteral("%{x'} %{u}Hz");
    plot->xSpaceFormat = QStringLiteral("Δf = %{x'} %{u}Hz");
    plot->yCursorFormat = QStringLiteral("%{y} ") + yUnit;
    plot->ySpaceFormat = QStringLiteral("Δ = %{y} ") + yUnit;
    QCPGraph* graph = plot->addGraph();
    graph->setPen(QPen(ExtendedPlot::graph_colors[0]));
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 5));
    // Either plot exports the whole table, gain and phase together. The lambda reads the widget's
    // lists when it is called, so it writes the points held at that moment.
    plot->enableStoreAllChannels([this](CsvWriter& csv) { writeTable(csv); });
    return plot;
}

// Creates the widgets without a parent; the layout hands them to the panel as they are added. The
// members set here are read by request() and by the handlers of the sweep's signals.
QWidget* FrequencyResponseWidget::buildControls() {
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);

    startControl = new FrequencyControl(tr("Start frequency:"), Ranges::InitialStart, false);
    startControl->setObjectName("startControl");
    stopControl = new FrequencyControl(tr("Stop frequency:"), Ranges::InitialStop, false);
    stopControl->setObjectName("stopControl");
    pointsControl = new SliderControl(tr("Points per decade: %1"), Ranges::PointsPerDecade);
    pointsControl->setObjectName("pointsControl");
    totalPointsControl =
        new SliderControl(tr("Total points: %1 (0: per decade)"), Ranges::TotalPoints);
    totalPointsControl->setObjectName("totalPointsControl");
    amplitudeControl = new SliderControl(tr("Amplitude: %1 %"), Ranges::Amplitude);
    amplitudeControl->setObjectName("amplitudeControl");
    offsetControl = new SliderControl(tr("Offset: %1 %"), Ranges::Offset);
    offsetControl->setObjectName("offsetControl");
    settleControl = new SliderControl(tr("Settle time: %1 ms"), Ranges::SettleMs);
    settleControl->setObjectName("settleControl");
    // The casts give the braced list a single element type, which the loop needs because the
    // controls are of different classes.
    for (QWidget* control :
         {static_cast<QWidget*>(startControl), static_cast<QWidget*>(stopControl),
          static_cast<QWidget*>(pointsControl), static_cast<QWidget*>(totalPointsControl),
          static_cast<QWidget*>(amplitudeControl), static_cast<QWidget*>(offsetControl),
          static_cast<QWidget*>(settleControl)})
        column->addWidget(control);

    auto* channels = new QGridLayout;
    referenceBox = new QComboBox;
    referenceBox->setObjectName("referenceBox");
    responseBox = new QComboBox;
    responseBox->setObjectName("responseBox");
    // Labels count from 1 but the box indices from 0, so CH1 is index 0. The default constants and
    // request() use the index.
    for (int channel = 1; channel <= ChannelCount; ++channel) {
        referenceBox->addItem(tr("CH%1").arg(channel));
        responseBox->addItem(tr("CH%1").arg(channel));
    }
    referenceBox->setCurrentIndex(DefaultReference);
    responseBox->setCurrentIndex(DefaultResponse);
    channels->addWidget(new QLabel(tr("Reference (stimulus):")), 0, 0);
    channels->addWidget(referenceBox, 0, 1);
    channels->addWidget(new QLabel(tr("Response:")), 1, 0);
    channels->addWidget(responseBox, 1, 1);
    column->addLayout(channels);

    startButton = new QPushButton(tr("Start"));
    stopButton = new QPushButton(tr("Stop"));
    // Stop becomes available in sweepStarted() and is disabled again in sweepFinished().
    stopButton->setEnabled(false);
    light = new RunningIcon(LightTimeoutMs);
    light->setParent(panel);
    column->addWidget(startButton);
    column->addWidget(stopButton);
    column->addWidget(light);

    progressBar = new QProgressBar;
    progressBar->setObjectName("progressBar");
    progressLabel = new QLabel;
    progressLabel->setObjectName("progressLabel");
    timeLabel = new QLabel;
    timeLabel->setObjectName("timeLabel");
    resultLabel = new QLabel;
    resultLabel->setObjectName("resultLabel");
    // Plain text keeps the label from taking a message for rich text, where the line breaks
    // between the result lines would be lost.
    resultLabel->setTextFormat(Qt::PlainText);
    resultLabel->setWordWrap(true);
    for (QWidget* widget :
         {static_cast<QWidget*>(progressBar), static_cast<QWidget*>(progressLabel),
          static_cast<QWidget*>(timeLabel), static_cast<QWidget*>(resultLabel)})
        column->addWidget(widget);
    column->addStretch();
    return panel;
}

// Takes a snapshot of the controls in the units the sweep expects: a settle time of 50 ms becomes
// 0.05 s, and the channels go out as indices from 0.
FrequencySweep::Request FrequencyResponseWidget::request() const {
    SweepSettings sweep;
    sweep.startHertz = startControl->getValue();
    sweep.stopHertz = stopControl->getValue();
    sweep.pointsPerDecade = int(pointsControl->getValue());
    sweep.totalPoints = int(totalPointsControl->getValue());
    sweep.settleSeconds = settleControl->getValue() / MsPerSecond;
    return {sweep, amplitudeControl->getValue(), offsetControl->getValue(),
            referenceBox->currentIndex(), responseBox->currentIndex()};
}

// A reason that is not empty makes startSweep() show it instead of starting; an empty one lifts
// the refusal. A sweep already running is not touched.
void FrequencyResponseWidget::setStartRefusal(const QString& reason) {
    startRefusal = reason;
}

// Changes no button and no plot itself: that happens in sweepStarted(), once the sweeper reports
// the start. When the start is refused or gives no point, the method replaces just the result
// text.
void FrequencyResponseWidget::startSweep() {
    if (!startRefusal.isEmpty()) {
        resultLabel->setText(startRefusal);
        return;
    }
    if (!sweeper->start(request()))
        resultLabel->setText(tr("No sweep: the frequencies give no point."));
}

// The buttons and the result follow from the sweeper's finished signal, so a stopped sweep ends
// along the same path as a completed one.
void FrequencyResponseWidget::stopSweep() {
    sweeper->stop();
}

// Brings the widget into its running state. The planned count and the emptied lists have to be in
// place before showProgress() at the end reads them.
void FrequencyResponseWidget::sweepStarted(int points) {
    plannedPoints = points;
    measured.clear();
    frequencies.clear();
    gains.clear();
    phases.clear();
    // The unwrapper carries state from point to point; without the reset the first phase of this
    // sweep would depend on the last one of the previous sweep.
    unwrapper.reset();
    clearResult();
    // The limits only widen during a sweep, so they go back to the home view here; otherwise the
    // extremes of an earlier sweep would stretch this one.
    lowestGain = LowestGainDb;
    highestGain = HighestGainDb;
    lowestPhase = LowestPhase;
    highestPhase = HighestPhase;
    // A new sweep is shown whole, whatever view the user took of the last one.
    const double low = std::min(startControl->getValue(), stopControl->getValue());
    // The start may be set above the stop: 10000 and 100 still give a view from 100 to 10000.
    const double high = std::max(startControl->getValue(), stopControl->getValue());
    gainPlot->graph(0)->data()->clear();
    phasePlot->graph(0)->data()->clear();
    gainPlot->resetZoom(low, lowestGain, high, highestGain);
    phasePlot->resetZoom(low, lowestPhase, high, highestPhase);
    gainPlot->replot();
    phasePlot->replot();
    progressBar->setRange(0, points);
    progressBar->setValue(0);
    startButton->setEnabled(false);
    stopButton->setEnabled(true);
    light->start();
    clockTimer->start();
    // Shows point 0 of the new total at once instead of waiting for the first tick of the timer.
    showProgress();
}

// The index that comes with the signal is not used: points are kept in the order of arrival. A
// point that is not valid is appended as well, which keeps the lists aligned.
void FrequencyResponseWidget::pointMeasured(int, const ResponsePoint& point) {
    measured.append(point);
    frequencies.append(point.frequency);
    gains.append(point.gainDb);
    // The stored phase is the unwrapper's and may differ from the one in the point. Plot, view
    // limits and table all use the stored value.
    phases.append(unwrapper.next(point.phaseDegrees));
    gainPlot->graph(0)->setData(frequencies, gains, true);
    phasePlot->graph(0)->setData(frequencies, phases, true);
    // Only a valid point may move the limits. Starting from -40 to 5 dB, a point at -50 dB lowers
    // the bottom to -53, and one at 4 dB raises the top to 7.
    if (point.isValid()) {
        lowestGain = std::min(lowestGain, point.gainDb - ViewMarginDb);
        highestGain = std::max(highestGain, point.gainDb + ViewMarginDb);
        lowestPhase = std::min(lowestPhase, phases.last() - ViewMarginDegrees);
        highestPhase = std::max(highestPhase, phases.last() + ViewMarginDegrees);
    }
    gainPlot->lazyZoomY(lowestGain, highestGain);
    phasePlot->lazyZoomY(lowestPhase, highestPhase);
    gainPlot->replotAtNextFrame();
    phasePlot->replotAtNextFrame();
    light->ping();
    showProgress();
}

void FrequencyResponseWidget::showProgress() {
    const int done = measured.size();
    progressBar->setValue(done);
    progressLabel->setText(tr("Point %1 of %2").arg(done).arg(plannedPoints));
    const qint64 elapsed = sweeper->elapsedMs();
    // Until the first point is in there is no pace to judge by, so the text stays "?". After that
    // the mean time per point is carried forward, multiplying before the integer division: 4 of 10
    // points in 3000 ms leave 3000 * 6 / 4 = 4500 ms. Once the sweeper no longer runs the
    // remainder is 0, even if points were left out.
    QString remaining = tr("?");
    if (!sweeper->isRunning())
        remaining = seconds(0);
    else if (done > 0)
        remaining = seconds(elapsed * (plannedPoints - done) / done);
    timeLabel->setText(tr("Elapsed: %1 s, remaining: %2 s").arg(seconds(elapsed), remaining));
}

void FrequencyResponseWidget::sweepFinished(FrequencySweep::Outcome outcome) {
    clockTimer->stop();
    startButton->setEnabled(true);
    stopButton->setEnabled(false);
    // No data is to come: the light goes out at once rather than at its time-out.
    light->halt();
    showProgress();
    // Runs for an interrupted sweep too, on the points it has. It rewrites the result label, so
    // the sentence about the ending has to be appended after it.
    markResult();
    QString ending;
    switch (outcome) {
    case FrequencySweep::Completed:
        break;
    case FrequencySweep::Stopped:
        ending = tr("Stopped after %1 of %2 points.").arg(measured.size()).arg(plannedPoints);
        break;
    case FrequencySweep::BoardGone:
        ending = tr("The board went away; the sweep ended after %1 of %2 points.")
                     .arg(measured.size())
                     .arg(plannedPoints);
        break;
    case FrequencySweep::BoardSilent:
        ending = tr("The board sent no capture; the sweep ended after %1 of %2 points.")
                     .arg(measured.size())
                     .arg(plannedPoints);
        break;
    }
    if (!ending.isEmpty())
        resultLabel->setText(resultLabel->text() + QLatin1Char('\n') + ending);
}

void FrequencyResponseWidget::clearResult() {
    cutoffs.clear();
    // The list mixes lines of both plots, so each is removed through the plot it belongs to.
    // Removing an item deletes it, which is why the list of pointers is emptied straight
    // afterwards.
    for (QCPItemStraightLine* line : qAsConst(cutoffLines))
        line->parentPlot()->removeItem(line);
    cutoffLines.clear();
    // The level line, the peak mark and its label are created once, on the first call, and from
    // then on are just hidden and shown; the number of cut-off lines varies, so those are made
    // anew for each result.
    if (cutoffLevelLine == nullptr) {
        cutoffLevelLine = new QCPItemStraightLine(gainPlot);
        cutoffLevelLine->setPen(QPen(Qt::red, 1, Qt::DashLine));
        peakMark = new QCPItemTracer(gainPlot);
        peakMark->setStyle(QCPItemTracer::tsCircle);
        peakMark->setPen(QPen(Qt::red));
        peakMark->setSize(PeakMarkSize);
        peakLabel = new QCPItemText(gainPlot);
        // Below and right of the mark: a peak at the top of the view leaves no room above.
        peakLabel->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
        // Anchored to the mark, the label's coordinates become pixel distances from it, with y
        // growing downwards, so the label keeps its place beside the peak when the view is zoomed
        // or dragged.
        peakLabel->position->setParentAnchor(peakMark->position);
        peakLabel->position->setCoords(PeakLabelDistance, PeakLabelDistance);
        peakLabel->setColor(Qt::red);
    }
    cutoffLevelLine->setVisible(false);
    peakMark->setVisible(false);
    peakLabel->setVisible(false);
    resultLabel->clear();
}

// Starts from a cleared result, so the early returns leave no mark of an older one behind. A
// negative peak index means the analysis found no peak to mark.
void FrequencyResponseWidget::markResult() {
    clearResult();
    if (measured.isEmpty())
        return;
    const SweepAnalysis summary = SweepAnalysis::of(frequencies, gains);
    if (summary.peakIndex < 0)
        return;
    cutoffs = summary.cutoffFrequencies;
    // Ascending order makes the frequencies in the result text run from low to high.
    std::sort(cutoffs.begin(), cutoffs.end());
    // The level is taken down from the measured peak, not from 0 dB.
    const double level = summary.peakGainDb - SweepAnalysis::CutoffDropDb;
    // A straight line item runs on without end through its two points; equal heights make it
    // horizontal across the whole plot.
    cutoffLevelLine->point1->setCoords(startControl->getValue(), level);
    cutoffLevelLine->point2->setCoords(stopControl->getValue(), level);
    cutoffLevelLine->setVisible(true);
    // The tracer reads its height from the graph, so setting the frequency is enough to place the
    // mark on the curve.
    peakMark->setGraph(gainPlot->graph(0));
    peakMark->setGraphKey(summary.peakFrequency);
    peakMark->setVisible(true);
    peakLabel->setText(tr("Peak %1 dB").arg(summary.peakGainDb, 0, 'f', 2));
    peakLabel->setVisible(true);
    QStringList cutoffTexts;
    for (double cutoff : qAsConst(cutoffs)) {
        for (ExtendedPlot* plot : {gainPlot, phasePlot}) {
            auto* line = new QCPItemStraightLine(plot);
            line->setPen(QPen(Qt::red, 1, Qt::DashLine));
            // Equal frequencies make the line vertical; the heights 0 and 1 merely have to differ
            // to give it a direction.
            line->point1->setCoords(cutoff, 0.0);
            line->point2->setCoords(cutoff, 1.0);
            // The plot owns the line; the list is kept so that clearResult() can find it again.
            cutoffLines.append(line);
        }
        cutoffTexts.append(withPrefix(cutoff, tr("Hz")));
    }
    const QString cutoffText = cutoffTexts.isEmpty()
                                   ? tr("-3 dB: none in the sweep")
                                   : tr("-3 dB: %1").arg(cutoffTexts.join(QStringLiteral(", ")));
    resultLabel->setText(cutoffText + QLatin1Char('\n') +
                         tr("Peak: %1 dB at %2")
                             .arg(summary.peakGainDb, 0, 'f', 2)
                             .arg(withPrefix(summary.peakFrequency, tr("Hz"))));
    // The marks were placed after the last point was drawn, so both plots need drawing again.
    gainPlot->replot();
    phasePlot->replot();
}

// A point that could not be measured keeps its frequency and leaves its gain and phase empty.
void FrequencyResponseWidget::writeTable(CsvWriter& csv) const {
    csv.field(QStringLiteral("frequency_Hz"));
    csv.field(QStringLiteral("gain_dB"));
    csv.field(QStringLiteral("phase_deg"));
    csv.endRecord();
    for (int i = 0; i < measured.size(); ++i) {
        csv.field(frequencies.at(i), FrequencyDecimals);
        if (measured.at(i).isValid()) {
            csv.field(gains.at(i), GainDecimals);
            csv.field(phases.at(i), PhaseDecimals);
        } else {
            // Two empty fields keep the record at three columns. A 0 would read as a real
            // measurement, since 0 dB is a gain of one.
            csv.emptyField();
            csv.emptyField();
        }
        csv.endRecord();
    }
}
