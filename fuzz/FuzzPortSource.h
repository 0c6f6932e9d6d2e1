#ifndef FUZZPORTSOURCE_H
#define FUZZPORTSOURCE_H

#include "PortSource.h"

#include <QPointer>

class MemoryDevice;

// One port, "Fuzz input", whose device holds whatever the fuzzer makes the board send. The main
// window opens it like any port and owns the device; the source keeps a guarded pointer to the
// one opened last.
class FuzzPortSource : public PortSource {
    Q_OBJECT
public:
    static const char* const PortName;

    QStringList portNames() const override;
    PortOpening open(const QString& name) override;

    // The device opened last, while the main window keeps it; null otherwise.
    MemoryDevice* device() const;

private:
    QPointer<MemoryDevice> opened;
};

#endif // FUZZPORTSOURCE_H
