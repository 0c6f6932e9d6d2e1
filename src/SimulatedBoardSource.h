#ifndef SIMULATEDBOARDSOURCE_H
#define SIMULATEDBOARDSOURCE_H

#include "PortSource.h"

enum class LinkSpeed;

// One entry, "Simulated board": a board simulated in-process and used like a port, its link
// running at the speed the source was given.
class SimulatedBoardSource : public PortSource {
    Q_OBJECT
public:
    // At full speed, the speed of today's boards.
    explicit SimulatedBoardSource(QObject* parent = nullptr);
    explicit SimulatedBoardSource(LinkSpeed speed, QObject* parent = nullptr);

    QStringList portNames() const override;
    PortOpening open(const QString& name) override;

private:
    LinkSpeed linkSpeed;
};

#endif // SIMULATEDBOARDSOURCE_H
