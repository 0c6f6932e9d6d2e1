/*
 * Sends one instrument's Run command and keeps its light in step: start() and stop() send the
 * command first and then set the light. The kind fixed at construction decides which call a start
 * makes on the light. A reconnection halts the light without any command being sent.
 */
#include "RunControls.h"

#include "ButtonShortcut.h"
#include "OfferNotice.h"
#include "Protocol.h"
#include "ProtocolCodes.h"
#include "RunningIcon.h"

#include <QBoxLayout>
#include <QPushButton>

RunControls::RunControls(Protocol* sharedProtocol, int id, unsigned char runCommand, Kind runKind,
                         int lightTimeout, QWidget* window)
    : QObject(window), protocol(sharedProtocol), functionId(id), runCode(runCommand), kind(runKind),
      startPush(new QPushButton(tr("Start"), window)),
      stopPush(new QPushButton(tr("Stop"), window)), runningIcon(new RunningIcon(lightTimeout)),
      notice(new OfferNotice(protocol->getDeviceDescription(), functionId, window)) {
    // The light is built without a parent, so it gets one here; like the buttons, it then goes
    // with the window.
    runningIcon->setParent(window);
    new ButtonShortcut(ButtonShortcut::Start, startPush, window);
    new ButtonShortcut(ButtonShortcut::Stop, stopPush, window);
    connect(protocol, &Protocol::deviceReconnected, runningIcon, &RunningIcon::halt);
}

void RunControls::start(quint32 runValue) {
    protocol->command(runCode, functionId, runValue);
    if (kind == Output)
        runningIcon->run();
    else
        runningIcon->start();
}

void RunControls::stop() {
    protocol->command(runCode, functionId, Command::RunValue::Stop);
    runningIcon->stop();
}

void RunControls::placeIn(QBoxLayout* layout) const {
    layout->addWidget(startPush);
    layout->addWidget(stopPush);
    layout->addWidget(runningIcon);
    layout->addWidget(notice);
}
