#ifndef DEVICEDESCRIPTION_H
#define DEVICEDESCRIPTION_H

#include "ProtocolCodes.h"

#include <QObject>
#include <QString>

// Who the connected board is: filled by the identification exchange of Protocol.
class DeviceDescription : public QObject {
    Q_OBJECT
public:
    enum Capabilities {
        Scope = FunctionId::Scope,
        PWM = FunctionId::PWM,
        Voltmeter = FunctionId::Voltmeter,
        PWMInput = FunctionId::PWMInput,
        Generator = FunctionId::Generator,
        PulseCounter = FunctionId::PulseCounter
    };
    Q_ENUM(Capabilities)

    DeviceDescription();

    bool hasCapability(Capabilities c) const;
    void clear();

    QString targetName;
    QString configurationName;
    // Bit n offers function id n; all bits set until the board reports its own flags.
    qint32 capabilities = -1;

signals:
    void valuesChanged();
};

#endif // DEVICEDESCRIPTION_H
