#ifndef EXTENDEDPLOT_H
#define EXTENDEDPLOT_H

#include "ChannelBands.h"
#include "ChannelMarkers.h"
#include "FrameComposer.h"
#include "PlotExport.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <qcustomplot.h>

#include <functional>

class CsvWriter;
class DataSet;
class FramePacer;
class QAction;
class QMenu;
class QRubberBand;

// The plot of every instrument window. On top of QCustomPlot it keeps a home view that follows
// new data until the user zooms or pans himself (lazy zoom), zooms to a rectangle drawn with the
// right mouse button, carries measuring cursors dragged with the left button, marks the samples
// on request, saves the values of its first graph to a text file and the picture it shows to an
// image file.
class ExtendedPlot : public QCustomPlot {
    Q_OBJECT
public:
    class CursorSpace;

    // A vertical (X) or horizontal (Y) measuring line with a label showing its position.
    // QCustomPlot owns it like any other item.
    class Cursor : public QCPItemLine {
    public:
        enum Type { X = 0, Y = 1 };

        Cursor(double initialValue, Type cursorType, ExtendedPlot* plot);

        // Places the cursor and rewrites its label and the label of its pair; no replot.
        void move(double newValue, ExtendedPlot* plot);
        // Shows or hides the line together with its label.
        virtual void setVisible(bool visible);
        // Takes the label and then the cursor itself off the plot, which deletes both.
        void remove(ExtendedPlot* plot);

        Type type;
        double value;
        QCPItemText* label;
        CursorSpace* spaceAsSecond = nullptr;
        CursorSpace* spaceAsFirst = nullptr;
    };

    // Two cursors of one type measured against each other: a bracket between them and a label
    // with their distance (and for X cursors the frequency of that period). Owned by the plot.
    class CursorSpace {
    public:
        CursorSpace(ExtendedPlot* plot, Cursor* firstCursor, Cursor* secondCursor);
        virtual ~CursorSpace() = default;
        CursorSpace(const CursorSpace&) = delete;
        CursorSpace& operator=(const CursorSpace&) = delete;

        void update(ExtendedPlot* plot);
        void setVisible(bool visible);
        void remove(ExtendedPlot* plot);

        QCPItemText* label;
        QCPItemBracket* bracket;
        Cursor* first;
        Cursor* second;
    };

    enum MouseState { Idle = 0, Selecting = 1, DraggingCursors = 2 };

    explicit ExtendedPlot(QWidget* parent = nullptr);
    ~ExtendedPlot() override;
    ExtendedPlot(const ExtendedPlot&) = delete;
    ExtendedPlot& operator=(const ExtendedPlot&) = delete;

    void lazyZoomX(double lower, double upper);
    void lazyZoomY(double lower, double upper);
    void resetZoom(double x1, double y1, double x2, double y2);
    void resetZoom();
    void setShowPoints(bool show);
    // Adds a graph as QCustomPlot does, of the kind that draws dense traces cheaply. Hides
    // QCustomPlot's own, so that every graph of the plot is one.
    QCPGraph* addGraph(QCPAxis* keyAxis = nullptr, QCPAxis* valueAxis = nullptr);
    // Redraws with the next frame of the screen rather than at once: data that arrives faster
    // than the screen shows frames is drawn once per frame, as it stands then. A replot in the
    // meantime draws that frame.
    void replotAtNextFrame();
    // Gives a graph that the owner adds the markers that "Show points" asks for at the moment.
    void applyPointStyle(QCPGraph* graph);
    // One graph per analog stream and eight per digital stream; graphs are reused. No replot.
    // With the channels stacked, a Y cursor reads the volts of the channel in whose band it
    // lies, without the channel's offset, and names the channel.
    // Each channel's trace is named by a tag at the left edge on its zero level.
    void setDataSet(DataSet* dataSet);
    const ChannelMarkers& channelMarkers() const;
    QMenu* getContextMenu();
    // Adds an entry to the plot's own additions to its menu, which follow every other entry
    // behind a separator, also entries that an owner appends later.
    void addExtraEntry(QAction* action);
    // Offers "Store all channels…" among those additions: writeTable fills the file that the
    // user picks with every channel of the owner and its time axis.
    void enableStoreAllChannels(std::function<void(CsvWriter&)> writeTable);
    // Number of x-axis units per second; a negative multiplier is stored as 0.
    void setFrequencyMultiplier(double multiplier);
    void updateCursorLabels(double (*mapX)(double), double (*mapY)(double));

    // Pens of the analog traces, by stream index modulo 4.
    static const QColor graph_colors[4];
    // The least room that the windows give their plot.
    static constexpr int MinimumWidth = 400;
    static constexpr int MinimumHeight = 300;

    double frequencyMultiplier = 1000.0;
    QString xCursorFormat = QStringLiteral("%{x'} %{u}s");
    QString yCursorFormat = QStringLiteral("%{y} V");
    QString xSpaceFormat = QStringLiteral("f = %{f'} %{uf}Hz\nΔt = %{x'} %{u}s");
    QString ySpaceFormat = QStringLiteral("ΔV = %{y'} %{u}V");

public slots:
    void resetZoomAndReplot();
    void showPointsCallback(bool show);
    void addXCursor();
    void addYCursor();
    void showHideCursors();
    void removeAllCursors();
    void updateCursorLabels();
    void saveData();
    // Saves what the plot shows as PNG (at the plot's size, or at twice it for print), PDF or
    // JPEG; the file name's suffix or else the chosen file type decides.
    void saveImage();
    // Writes the owner's channels as a CSV file; see enableStoreAllChannels().
    void storeAllChannels();

protected slots:
    void userZoomChanged(QCPRange range);
    void selectZoomStart(QMouseEvent* event);
    void selectZoomMove(QMouseEvent* event);
    void selectZoomStop(QMouseEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildContextMenu();
    void applyPointStyle(QCPGraph* graph, bool show);
    void applyPointStyleToAll(bool show);
    void pickCursorsAt(const QPoint& position);
    void finishSelection(const QPoint& releasePosition);
    void addCursor(Cursor::Type type, Cursor*& pending);
    QString yCursorText(double y) const;
    void takeChannelBands(DataSet* dataSet);
    void takeChannelMarkers(DataSet* dataSet);
    void placeExtraEntries();
    int frameMilliseconds() const;
    void frameStarted();
    void antialiasSparseTracesOnly();
    void bufferTracesApart();
    void noteDrawnView();
    bool viewAsDrawn();
    void drawFrame();
    bool composable() const;
    QRegion areaAboveTraces() const;

    ChannelBands channelBands;
    ChannelMarkers markers{this};

    MouseState mouseState = Idle;
    QList<Cursor*> cursors;
    QList<CursorSpace*> cursorSpaces;
    Cursor* pendingXCursor = nullptr;
    Cursor* pendingYCursor = nullptr;
    bool cursorsVisible = true;
    bool userZoomed = false;
    bool lazyZoomActive = false;
    QCPRange homeX;
    QCPRange homeY;
    QRubberBand* rubberBand;
    Cursor* draggedXCursor = nullptr;
    Cursor* draggedYCursor = nullptr;
    QPoint zoomStart;
    QPoint menuPosition;
    QMenu* contextMenu;
    QAction* resetZoomAction;
    QAction* showPointsAction;
    QAction* storeDataAction;
    QAction* addXCursorAction;
    QAction* addYCursorAction;
    QAction* addXYCursorsAction;
    QAction* hideCursorsAction;
    QAction* removeAllCursorsAction;
    QAction* extraSeparator;
    QList<QAction*> extraEntries;
    QAction* saveImageAction;
    QAction* storeAllChannelsAction = nullptr;
    FramePacer* framePacer;
    QCPRange drawnX;
    QCPRange drawnY;
    QString drawnXLabel;
    QString drawnYLabel;
    QSharedPointer<FrameComposer> composer;
    bool drawingTracesOnly = false;
    PlotExport exporter{this};
};

#endif // EXTENDEDPLOT_H
