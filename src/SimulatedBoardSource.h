#ifndef SIMULATEDBOARDSOURCE_H
#define SIMULATEDBOARDSOURCE_H

#include "PortSource.h"

// One entry, "Simulated board": a board simulated in-process and used like a port.
class SimulatedBoardSource : public PortSource {
    Q_OBJECT
public:
    using PortSource::PortSource;

    QStringList portNames() const override;
    PortOpening open(const QString& name) override;
};

#endif // SIMULATEDBOARDSOURCE_H
