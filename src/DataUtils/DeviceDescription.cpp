#include "DeviceDescription.h"

DeviceDescription::DeviceDescription() = default;

bool DeviceDescription::hasCapability(Capabilities c) const {
    return (quint32(capabilities) >> int(c)) & 1U;
}

void DeviceDescription::clear() {
    targetName.clear();
    configurationName.clear();
}
