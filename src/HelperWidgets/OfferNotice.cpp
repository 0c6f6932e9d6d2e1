/*
 * Shows or hides a fixed text by what the connected board offers, asking the description again at
 * each valuesChanged signal.
 */
#include "OfferNotice.h"

#include "DeviceDescription.h"

OfferNotice::OfferNotice(const DeviceDescription* description, int functionId, QWidget* window)
    : QLabel(tr("The connected board does not offer this instrument."), window),
      deviceDescription(description), function(functionId) {
    setObjectName("offerNotice");
    setWordWrap(true);
    connect(deviceDescription, &DeviceDescription::valuesChanged, this, &OfferNotice::follow);
    // The signal reports only later changes, so the first state is set here.
    follow();
}

void OfferNotice::follow() {
    const auto capability = DeviceDescription::Capabilities(function);
    setVisible(!deviceDescription->hasCapability(capability));
}
