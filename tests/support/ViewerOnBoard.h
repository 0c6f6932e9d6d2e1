#ifndef VIEWERONBOARD_H
#define VIEWERONBOARD_H

#include "BoardProgram.h"

#include <memory>

class Application;
class ScopeWidget;

// The main window against the standalone board program on a pseudo-terminal, through the real
// serial port, for the length of a test: start it in init(), stop it in cleanup(). The steps
// fail the calling test (wrap them in STEP).
class ViewerOnBoard {
public:
    // How long the board may take to answer; a slow sanitized run stays well inside it.
    static constexpr int AnswerTimeoutMs = 20000;

    ViewerOnBoard();
    ~ViewerOnBoard();
    ViewerOnBoard(const ViewerOnBoard&) = delete;
    ViewerOnBoard& operator=(const ViewerOnBoard&) = delete;

    // Starts the board program and shows a new main window.
    void start();
    // Selects the board's terminal in the port list and presses Connect.
    void connect();
    // Opens the oscilloscope from the main window and waits until the board has said who it is,
    // which the window shows as its input impedance.
    void openScope();
    // Closes the window, then ends the board program.
    void stop();

    Application* window() const { return mainWindow.get(); }
    ScopeWidget* scope() const { return scopeWindow; }
    BoardProgram& board() { return program; }

private:
    BoardProgram program;
    std::unique_ptr<Application> mainWindow;
    ScopeWidget* scopeWindow = nullptr;
};

#endif // VIEWERONBOARD_H
