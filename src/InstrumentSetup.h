#ifndef INSTRUMENTSETUP_H
#define INSTRUMENTSETUP_H

#include "Setup.h"

class InstrumentSet;

// The one place that knows which control of which window holds each setting of a saved setup.
// It reads the settings from the controls, and applies a setup through the same controls as
// the user sets them, typed, clicked or chosen, so that the board gets the commands it gets
// from the user. Settings that a setup does not hold are left as they are.
class InstrumentSetup {
public:
    explicit InstrumentSetup(const InstrumentSet& instruments);

    Setup read() const;
    void apply(const Setup& setup) const;

private:
    const InstrumentSet& instruments;
};

#endif // INSTRUMENTSETUP_H
