#ifndef DATACONVERTER_H
#define DATACONVERTER_H

#include <QObject>
#include <QVector>

class BinaryTransfer;

// Device codes <-> volts for one converter range. All conversion arithmetic is single precision,
// so that the volts shown match the board's own scaling to the last float.
class DataConverter : public QObject {
    Q_OBJECT
public:
    DataConverter(int lowestCode, int highestCode, float lowestVolts, float highestVolts);

    float getDestMax() const;
    unsigned int toDevice(float volts);
    float fromDevice(int code);

    // Converts the first 16-bit code of every stride-th byte position of data. Reuses out when
    // given (the caller keeps owning it), otherwise returns a new vector owned by the caller.
    QVector<double>* fromDevice16BitStream(QVector<double>* out, const unsigned char* data,
                                           int length, int stride);
    // The same with offset added to every value in the same pass (a trace's display offset).
    QVector<double>* fromDevice16BitStream(QVector<double>* out, const unsigned char* data,
                                           int length, int stride, double offset);
    // Converts a whole payload of consecutive signed 16-bit codes; the caller owns the result.
    QVector<double>* fromDevice16BitStream(BinaryTransfer* transfer);

    static unsigned short convertSampleRate(float hertz);
    static const char* getUnitPrefix(double value, double* scaled);

public slots:
    void setDestMax(double value);

private:
    float codeToVolts(int code) const;

    int deviceMin;
    int deviceMax;
    float destMin;
    float destMax;
    float destRange;
};

#endif // DATACONVERTER_H
