/*
 * Runs the main window against a board program, in the order start(), connect(), openScope(),
 * stop(). A failed step returns early, so later steps check what they need.
 */
#include "ViewerOnBoard.h"

#include "Application.h"
#include "PortSelection.h"
#include "ScopeWidget.h"
#include "TestStep.h"
#include "WidgetFinder.h"

#include <QLabel>
#include <QtTest>

ViewerOnBoard::ViewerOnBoard() = default;

ViewerOnBoard::~ViewerOnBoard() {
    stop();
}

void ViewerOnBoard::start() {
    STEP(program.start());
    mainWindow = std::make_unique<Application>();
    mainWindow->show();
}

void ViewerOnBoard::connect() {
    QVERIFY(mainWindow);
    selectSerialPort(*mainWindow, program.portPath());
    STEP(WidgetFinder::press(WidgetFinder::button(mainWindow.get(), "Connect")));
}

void ViewerOnBoard::openScope() {
    // The scope window is looked up before the press, so it must already exist, hidden or not.
    scopeWindow = WidgetFinder::topLevel<ScopeWidget>();
    QVERIFY(scopeWindow != nullptr);
    STEP(WidgetFinder::press(WidgetFinder::button(mainWindow.get(), "Oscilloscope")));
    QVERIFY(scopeWindow->isVisible());
    const QLabel* impedance = WidgetFinder::labelStartingWith(scopeWindow, "Maximum input");
    QVERIFY(impedance != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!impedance->text().contains('?'), AnswerTimeoutMs);
}

void ViewerOnBoard::stop() {
    // The window goes before the program it talks to; the borrowed scope pointer is then cleared
    // so that scope() cannot return a stale one.
    mainWindow.reset();
    scopeWindow = nullptr;
    program.stop();
}
