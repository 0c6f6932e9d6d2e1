#ifndef BOARDPROGRAM_H
#define BOARDPROGRAM_H

#include <QProcess>
#include <QString>

// The standalone simulated board serving a pseudo-terminal, for the length of a test.
class BoardProgram {
public:
    BoardProgram() = default;
    ~BoardProgram();
    BoardProgram(const BoardProgram&) = delete;
    BoardProgram& operator=(const BoardProgram&) = delete;

    // Starts the program and reads the path of its terminal; fails the calling test otherwise
    // (wrap the call in STEP).
    void start();
    // Ends the program, if it runs: it stops serving and closes its terminal, which hangs up the
    // line.
    void stop();
    // Kills the program at once, as a board that loses its power.
    void kill();
    // Halts the program with its terminal open, as a board whose firmware hangs, until
    // resume() or stop().
    void pause();
    void resume();
    QString portPath() const { return path; }

private:
    QProcess program;
    QString path;
};

#endif // BOARDPROGRAM_H
