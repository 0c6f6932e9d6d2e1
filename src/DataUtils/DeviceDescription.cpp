/*
 * Answers whether the board offers a function by testing that function's bit in the capability
 * flags.
 */
#include "DeviceDescription.h"

DeviceDescription::DeviceDescription() = default;

bool DeviceDescription::hasCapability(Capabilities c) const {
    constexpr int FlagCount = 32;
    const int bit = int(c);
    return bit >= 0 && bit < FlagCount && ((quint32(capabilities) >> bit) & 1U);
}

void DeviceDescription::clear() {
    targetName.clear();
    configurationName.clear();
}
