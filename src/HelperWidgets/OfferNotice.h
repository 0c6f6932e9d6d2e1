#ifndef OFFERNOTICE_H
#define OFFERNOTICE_H

#include <QLabel>

class DeviceDescription;

// A line in an instrument window that tells when the connected board does not offer the
// instrument; hidden while it does, or while no board has said what it offers.
class OfferNotice : public QLabel {
    Q_OBJECT
public:
    // Made with its window as parent, so that showing it never opens a window of its own.
    OfferNotice(const DeviceDescription* description, int functionId, QWidget* window);

private slots:
    void follow();

private:
    const DeviceDescription* deviceDescription;
    const int function;
};

#endif // OFFERNOTICE_H
